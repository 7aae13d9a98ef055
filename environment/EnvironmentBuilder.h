#pragma once
// Builders that fill an environment with a platform's default variables. All are
// stateless; the caller has emptied the environment's name tables.

#include "environment/Environment.h"

struct PlatformTable;

class EnvironmentBuilder {
 public:
  virtual ~EnvironmentBuilder() = default;
  virtual void build(cEnvironment& environment) const REQUIRES(environment.mutex) = 0;
};

// Every variable of the base table, indexed in table order.
class VexaloEnvironmentBuider : public EnvironmentBuilder {
 public:
  void build(cEnvironment& environment) const override REQUIRES(environment.mutex);
};

// The base table reduced to a platform's variables, with its own defaults. The key
// index keeps all base keys, so saving follows the base order.
class PlatformEnvironmentBuilder : public EnvironmentBuilder {
 public:
  explicit PlatformEnvironmentBuilder(const PlatformTable& table) : table_(table) {}
  void build(cEnvironment& environment) const override REQUIRES(environment.mutex);

 private:
  const PlatformTable& table_;
};

// The application platform of the sensor.
class OmbrelEnvironmentBuider : public PlatformEnvironmentBuilder {
 public:
  OmbrelEnvironmentBuider();
};

// The PC-hosted platform.
class VelmarEnvironmentBuider : public PlatformEnvironmentBuilder {
 public:
  VelmarEnvironmentBuider();
};
