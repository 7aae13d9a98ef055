/*
 * Wraps the browser half in callbacks, so the web thread reaches it only through these, and passes
 * them on with an address read once at start.
 */
#include "app/WebServer.h"

#include <string>

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "visualization/VisualizationARMImpl.h"
#include "web/WebServices.h"
#include "web/cThread_Webserver.h"

namespace {

// The lambdas hold a reference to the browser half itself, so they stay valid after this returns,
// but not beyond that object's life.
WebServices browserHalfServices(WebVisualization::VisualizationARMImpl& browserHalf) {
  WebServices s;
  s.processWebRequest = [&browserHalf](const std::vector<uint8_t>& body) {
    return browserHalf.processWebRequest(body);
  };
  s.tick = [&browserHalf] { browserHalf.tick(); };
  s.getProjectFileNames = [&browserHalf] { return browserHalf.getProjectFileNames(); };
  return s;
}

}  // namespace

void startWebServer(ThreadManager& threads, WebVisualization::VisualizationARMImpl& browserHalf,
                    Env& env) {
  std::string ip;
  {
    // The block ends the lock before the thread starts; `ip` keeps its own copy.
    EnvLockGuard lock(g_oEnvEntry);
    ip = g_oEnvEntry.getValueByName("ipaddr");
  }
  startWebServerThread(threads, ip, browserHalfServices(browserHalf), env);
}
