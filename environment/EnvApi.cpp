/*
 * Offers the environment as plain calls on text and numbers. A get or set looks the variable up by
 * key and works on it under the environment's lock; a set then saves the variable and sends the
 * display a notice. The Ethernet calls sit on top of that get and set and translate between three
 * numbers and one mode name. The notice channel is held weakly under a mutex of its own, so
 * notices are dropped until it is set and after it is gone.
 */
#include "environment/EnvApi.h"

#include <cstring>
#include <mutex>
#include <string>

#include "environment/EnvLockGuard.h"
#include "environment/PersistentEnvironment.h"
#include "MessageQueue/Channels/Channel.h"
#include "utils/Debug.h"
#include "utils/Mutex.h"

namespace {

struct EthernetMode {
  const char* name;
  short autonegotiation, speed, fullDuplex;
};

const EthernetMode kEthernetModes[] = {
    {"Autonegotiation", 1, 0, 0},    {"10Mbit_HalfDuplex", 0, 10, 0},
    {"10Mbit_FullDuplex", 0, 10, 1}, {"100Mbit_HalfDuplex", 0, 100, 0},
    {"100Mbit_FullDuplex", 0, 100, 1},
};

Mutex g_oNoticeMutex;
std::weak_ptr<Channel> g_oNoticeChannel GUARDED_BY(g_oNoticeMutex);

std::shared_ptr<Channel> noticeChannel() {
  // The mutex covers just the promotion to shared_ptr. It is free again before sendMessage runs,
  // while the returned pointer keeps the channel alive for the send.
  MutexLock lock(g_oNoticeMutex);
  return g_oNoticeChannel.lock();
}

// Tells the display that a setting changed. Nothing serves the display in this
// system, so the bus discards the notice.
void notifyDisplay() {
  std::shared_ptr<Channel> channel = noticeChannel();
  if (!channel) return;  // no command thread yet
  MessagePtr notice = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                    E_CMD_RESTART_DISPLAY_SE, {E_THREAD_DISPLAY});
  channel->sendMessage(notice);
}

}  // namespace

void vSetSettingsNoticeChannel(std::weak_ptr<Channel> channel) {
  MutexLock lock(g_oNoticeMutex);
  g_oNoticeChannel = std::move(channel);
}

char* sstrncpy(char* destination, const char* source, unsigned int size) {
  std::strncpy(destination, source, size);
  destination[size - 1] = '\0';
  return destination;
}

signed char s8GetEnvData(const char* key, char* buffer, unsigned int size) {
  if (!key || !buffer || size == 0) return 0;
  EnvLockGuard guard(g_oEnvEntry);
  const cSingleEnv* variable = g_oEnvEntry.getObjectByName(key);
  if (!variable) return 0;
  // The NUL needs a byte too: with size 8 a value of 7 characters fits and one of 8 is refused.
  if (variable->value.size() >= size) {
    buffer[0] = '\0';
    return 0;
  }
  sstrncpy(buffer, variable->value.c_str(), size);
  return 1;
}

signed char s8SetEnvData(const char* key, const char* value) {
  if (!key || !value) return 0;
  EnvLockGuard guard(g_oEnvEntry);
  cSingleEnv* variable = g_oEnvEntry.getObjectByName(key);
  if (!variable || !variable->setValue(value)) return 0;
  // The web pages change the password through here: it must survive a restart.
  if (!cPersistentEnvironment::Instance().syncSingleEntry(*variable)) {
    // A failed save is only logged; the value stays set in memory and the call still returns 1.
    debugPrintf("Error saving environment configuration (%s)", key);
  }
  notifyDisplay();
  return 1;
}

signed char s8GetEthernetSettings(short* autonegotiation, short* speed, short* fullDuplex) {
  if (!autonegotiation || !speed || !fullDuplex) return 0;
  // The longest table name has 18 characters. A value of 32 or more makes s8GetEnvData fail, and
  // the outputs stay untouched.
  char mode[32];
  if (!s8GetEnvData("ethernet_mode", mode, sizeof mode)) return 0;
  for (const EthernetMode& entry : kEthernetModes) {
    if (std::strcmp(mode, entry.name) != 0) continue;
    *autonegotiation = entry.autonegotiation;
    *speed = entry.speed;
    *fullDuplex = entry.fullDuplex;
    return 1;
  }
  return 0;
}

signed char s8SetEthernetSettings(int autonegotiation, int speed, int fullDuplex) {
  const char* mode = nullptr;
  // Autonegotiation wins over the other two numbers: (1, 100, 1) stores "Autonegotiation", which
  // reads back as 1, 0, 0.
  if (autonegotiation) {
    mode = "Autonegotiation";
  } else if (speed == 100) {
    mode = fullDuplex ? "100Mbit_FullDuplex" : "100Mbit_HalfDuplex";
  } else if (speed == 10) {
    mode = fullDuplex ? "10Mbit_FullDuplex" : "10Mbit_HalfDuplex";
  } else {
    return 0;
  }
  return s8SetEnvData("ethernet_mode", mode);
}
