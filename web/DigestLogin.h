#pragma once
// The one login check of every request that changes the device or opens a
// protected page: while the password file exists, the request must carry valid
// digest credentials of the server's realm for this very request, on a nonce of
// the server's that has not been used with that request count before. The
// server library's own digest check is not used.

#include <string>

struct mg_connection;

// True when the request may go on; otherwise the digest challenge has been sent.
bool bLoginPassed(mg_connection* conn);
// Checks the credentials whether or not the file exists (a missing file fails);
// sends the challenge on failure.
bool bDigestCheckPassed(mg_connection* conn);

// `uri` with empty and "." segments dropped and ".." applied, so that
// "//a/./b.htm" and "/a/b.htm" compare equal.
std::string normalisedUri(const std::string& uri);
// Whether `uri` names one of the pages behind the digest login.
bool bIsProtectedPage(const std::string& uri);
