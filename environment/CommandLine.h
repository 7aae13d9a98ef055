#pragma once
// The command line of the program. Long options are accepted after one dash too,
// so -di is --di and -netmask is --netmask.

#include <ostream>

#include "environment/OmbrelArguments.h"

enum class CommandLineResult { Run, Help, Error };

// Fills `arguments`; help and option errors are written to `out`.
CommandLineResult parseCommandLine(int argc, char** argv, OmbrelArguments& arguments,
                                   std::ostream& out);

// As parseCommandLine on stdout; ends the process with 0 after the help and with
// 1 after an option error.
void parseParameters(int argc, char** argv, OmbrelArguments& arguments);
