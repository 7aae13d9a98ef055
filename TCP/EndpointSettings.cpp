#include "TCP/EndpointSettings.h"

#include <mutex>

namespace {

std::mutex g_oReaderMutex;
EndpointSettingReader g_oReader;  // guarded by g_oReaderMutex

}  // namespace

void vSetEndpointSettingReader(EndpointSettingReader reader) {
  std::lock_guard<std::mutex> lock(g_oReaderMutex);
  g_oReader = std::move(reader);
}

std::string endpointSetting(const std::string& key) {
  EndpointSettingReader reader;
  {
    std::lock_guard<std::mutex> lock(g_oReaderMutex);
    reader = g_oReader;
  }
  return reader ? reader(key) : std::string();
}
