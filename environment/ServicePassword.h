#pragma once
// The service password that guards the identification entries. It is a setting
// of the build (cmake -DOMBREL_DEFAULT_SERVICE_PASSWORD=...), never a value of the
// environment, so no command can read it back.

#include <string>

// Whether `given` is the service password; the time taken does not depend on
// where the two texts differ. Never logs either text.
bool bIsServicePassword(const std::string& given);
