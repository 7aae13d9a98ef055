/*
 * Answers both identification queries with 0, leaving the text untouched.
 */
#include "environment/OrlaxaIPC.h"

int orlaxaIPC::getArticleNumber(std::string& /*text*/) { return 0; }
int orlaxaIPC::getSerialNumber(std::string& /*text*/) { return 0; }
