#pragma once
// The digest password file that guards the protected pages and every request
// that changes the device: one htdigest line per login, for the server's realm.

#include <string>

#include "web/PasswordLogins.h"

// Copies `web-passwd` (at most 199 characters) into `buffer` of at least 200
// bytes; 0 when the variable exists, 1 when it does not.
int s32GetPassword(char* buffer);

// Rebuilds the file from `web-passwd` and the root password, or removes it when
// the password is "no_password". 1 when `web-passwd` does not exist (the file is
// left as it was), else 0. Serialised: request threads and the server thread may
// call it at once.
int s32WritePasswdFile();

// Stores a new `web-passwd` (the environment saves it to flash.xml) and only
// then rebuilds the file from it; false when the environment refuses it.
bool bStorePassword(const std::string& password);

// Whether the password file exists, i.e. whether logins are needed.
bool bPasswordFileExists();

// The logins of the file as the login check reads them.
PasswordLogins& passwordLogins();
