#pragma once
// The device-name sanitiser offered to in-process components; nothing in the
// program calls it.

#include <string>

// Keeps digits, ASCII letters, '-' and '.'; drops '-' and '.' from both ends;
// an empty result becomes "Vexalo".
void validateAndCorrectDeviceName(std::string& name);
