#include "plugin/ISensor.h"

// Out of line, so that the interface's type information lives in the library.
ISensor::~ISensor() = default;
