#pragma once
// What the environment loader's fuzz target and its seed writer share.

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"

namespace env_fuzz {

// The application platform's environment with its defaults.
inline void build(cEnvironment& environment) {
  EnvironmentFactory().createEnvironment(EnvironmentFactory::getApplicationType(false), environment);
}

}  // namespace env_fuzz
