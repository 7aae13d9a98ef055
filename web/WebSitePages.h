#pragma once
// The dynamic pages of the web site: status values ("*.info"), settings and
// commands ("*.set", all behind the digest login while the password file
// exists), reboot readiness and the live camera image. Runs on the server's
// request threads, several at once; keeps no state.

struct WebServices;
struct mg_connection;

// 1 when the request was taken (and answered), 0 when the server shall serve it.
int webSiteHandler(mg_connection* conn, const WebServices& services);

// Ready for a reboot while it holds '1'; nothing in the program changes it.
extern char u8rebootready;
