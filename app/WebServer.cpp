#include "app/WebServer.h"

#include <string>

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "visualization/VisualizationARMImpl.h"
#include "web/RequestApi.h"
#include "web/WebServices.h"
#include "web/cThread_Webserver.h"

namespace {

void connectWebServices(WebVisualization::VisualizationARMImpl& browserHalf) {
  WebServices& s = webServices();
  s.tick = [&browserHalf] { browserHalf.tick(); };
  s.getProjectFileNames = [] {
    std::vector<std::string> names;
    createProjectList(names);
    return names;
  };
}

}  // namespace

void startWebServer(ThreadManager& threads, WebVisualization::VisualizationARMImpl& browserHalf) {
  connectWebServices(browserHalf);
  std::string ip;
  {
    EnvLockGuard lock(g_oEnvEntry);
    ip = g_oEnvEntry.getValueByName("ipaddr");
  }
  startWebServerThread(threads, ip);
}
