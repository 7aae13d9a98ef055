/*
 * Holds the process's one WebServices, built on the first call.
 */
#include "web/WebServices.h"

WebServices& webServices() {
  static WebServices services;
  return services;
}
