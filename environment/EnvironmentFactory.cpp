/*
 * Picks the builder for a platform type name and uses it to rebuild an environment from nothing:
 * clear, choose, build, then record the type.
 */
#include "environment/EnvironmentFactory.h"

#include <stdexcept>

std::string EnvironmentFactory::getApplicationType(bool /*localhost*/) { return smart_lumtrak(); }

std::unique_ptr<EnvironmentBuilder> EnvironmentFactory::getPlatformSpecificBuilder(
    const std::string& type) const {
  if (type == Velmar()) return std::make_unique<VelmarEnvironmentBuider>();
  if (type == Ombrel() || type == smart_lumtrak()) return std::make_unique<OmbrelEnvironmentBuider>();
  noBuilderAvailable();
}

bool EnvironmentFactory::clearEnvironment(cEnvironment& environment) const {
  environment.getFormats().clear();
  environment.getAccessModes().clear();
  environment.resetEnvMap();
  environment.resetIndexer();
  return true;
}

void EnvironmentFactory::createEnvironment(const std::string& type,
                                           cEnvironment& environment) const {
  // The base builder appends to the two name tables without clearing them, so this must come
  // first.
  clearEnvironment(environment);
  std::unique_ptr<EnvironmentBuilder> builder = getPlatformSpecificBuilder(type);
  builder->build(environment);
  // loadEnvFromXml reads this type to rebuild the same platform.
  environment.setOmbrelType(type);
}

void EnvironmentFactory::noBuilderAvailable() {
  throw std::logic_error("No platform builder available");
}
