#include "app/WebServer.h"

#include <string>

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "visualization/VisualizationARMImpl.h"
#include "web/RequestApi.h"
#include "web/WebServices.h"
#include "web/cThread_Webserver.h"

namespace {

constexpr EnumThreadID kCaller = E_THREAD_WEBSERVER;

void connectWebServices(WebVisualization::VisualizationARMImpl& browserHalf) {
  WebServices& s = webServices();
  s.tick = [&browserHalf] { browserHalf.tick(); };
  s.getProjectFileNames = [] {
    std::vector<std::string> names;
    createProjectList(names);
    return names;
  };
  s.getActualProjectName = [](char* buffer, unsigned len) {
    return s32system_GetActualProjectName(buffer, len, kCaller);
  };
  s.getCameraImage = [](MessagePtr& image) { return s32system_GetCameraImage(image, kCaller); };
  s.getSensorTypeInfo = [] { return s32system_GetSensorTypeInfo(kCaller); };
  s.reboot = [] { return s32system_Reboot(kCaller); };
  s.doNetworkReset = [] { return s32system_DoNetworkReset(kCaller); };
  s.loadConfiguration = [] { return s32system_LoadConfiguration(kCaller); };
  s.saveConfiguration = [] { return s32system_SaveConfiguration(kCaller); };
  s.loadProject = [](const char* file) { return s32system_LoadProject(file, kCaller); };
  s.globalTeachStart = [](uint32_t count) { return s32system_GlobalTeachStart(count, kCaller); };
  s.globalTeachCancel = [] { return s32system_GlobalTeachCancel(kCaller); };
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
