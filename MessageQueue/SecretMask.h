#pragma once
// Hides passwords in protocol text before it reaches a log: the value of every
// attribute whose name is "PWD" or contains "passw", and the "VALUE" of an element
// whose "NAME" names a password ("ftp-passwd", "web-passwd", "Display_Password").

#include <string>

std::string maskSecrets(std::string text);
