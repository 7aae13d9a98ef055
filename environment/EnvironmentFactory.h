#pragma once
// Maps a platform type name to its builder and (re)builds an environment.

#include <memory>
#include <string>

#include "environment/EnvironmentBuilder.h"

class EnvironmentFactory {
 public:
  static std::string Ombrel() { return "Ombrel"; }
  static std::string smart_lumtrak() { return "smart-lumtrak"; }
  static std::string Velmar() { return "Velmar"; }
  static std::string Vexalo() { return "Vexalo"; }

  // The platform the start-up builds: always the application platform.
  static std::string getApplicationType(bool localhost);

  // Throws std::logic_error "No platform builder available" for any other name
  // than Velmar, Ombrel and smart-lumtrak.
  std::unique_ptr<EnvironmentBuilder> getPlatformSpecificBuilder(const std::string& type) const;
  bool clearEnvironment(cEnvironment& environment) const REQUIRES(environment.mutex);
  // Clears, builds and records the type; an unknown type throws before anything
  // is built and leaves the environment empty.
  void createEnvironment(const std::string& type, cEnvironment& environment) const
      REQUIRES(environment.mutex);

 private:
  [[noreturn]] static void noBuilderAvailable();
};
