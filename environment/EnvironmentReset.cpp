// The factory and network resets of cEnvironment.

#include "environment/Environment.h"
#include "environment/PersistentEnvironment.h"
#include "runtime/ProcessClose.h"
#include "utils/Debug.h"

// The flag is a member pointer, so both resets share this loop and differ only in which bool they
// test.
void cEnvironment::resetWhere(bool cSingleEnv::*flag) {
  // Identification values (serial number, MAC, ports) survive every reset.
  for (auto& [key, variable] : entries) {
    if (variable.type == E_ENV_TYPE_CONFIG && variable.*flag) variable.value = variable.defaultValue;
  }
  cPersistentEnvironment::Instance().syncEnvironment();
}

void cEnvironment::doFactoryReset(bool reboot) {
  resetWhere(&cSingleEnv::resetByFactoryReset);
  if (!reboot) return;
  // resetWhere has already called syncEnvironment, so the defaults are handed over for saving
  // before the process is asked to end.
  requestProcessClose("Info: Did a factory reset");
  debugPrintf("doFactoryReset");
}

void cEnvironment::doNetReset(bool reboot) {
  resetWhere(&cSingleEnv::resetByNetReset);
  if (!reboot) return;
  requestProcessClose("Info: Did a network reset");
  debugPrintf("doNetReset");
}
