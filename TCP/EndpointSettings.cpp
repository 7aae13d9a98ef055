/*
 * Holds one process-wide settings reader behind a mutex; a lookup copies it under the lock and
 * calls the copy after releasing it, so a slow reader holds up no other thread.
 */
#include "TCP/EndpointSettings.h"

#include <mutex>
#include "utils/Mutex.h"

namespace {

Mutex g_oReaderMutex;
EndpointSettingReader g_oReader GUARDED_BY(g_oReaderMutex);

}  // namespace

void vSetEndpointSettingReader(EndpointSettingReader reader) {
  MutexLock lock(g_oReaderMutex);
  g_oReader = std::move(reader);
}

std::string endpointSetting(const std::string& key) {
  EndpointSettingReader reader;
  {
    MutexLock lock(g_oReaderMutex);
    reader = g_oReader;
  }
  return reader ? reader(key) : std::string();
}
