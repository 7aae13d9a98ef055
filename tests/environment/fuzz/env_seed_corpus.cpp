// Writes the seed corpus of the loader's fuzz target: files saved by the
// program's own writer (flash.xml, the configuration and identification
// exports), with the defaults and with edited values.
#include <cstdio>
#include <string>

#include "environment/Environment.h"
#include "tests/environment/fuzz/EnvFuzzSupport.h"
#include "utils/Debug.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_DebugMsgOn = 0;
  const std::string folder = argv[1];
  cEnvironment environment;
  env_fuzz::build(environment);
  struct Seed {
    const char* name;
    ENV_SAVE selection;
  } seeds[] = {{"flash-defaults.xml", E_ENV_SAVE_ALL},
               {"configuration.xml", E_ENV_SAVE_CONFIG},
               {"identification.xml", E_ENV_SAVE_IDENT}};
  bool ok = true;
  for (const Seed& seed : seeds) ok = environment.saveEnvToXml(folder + "/" + seed.name, seed.selection) && ok;
  // Edited values of every format, as a device in use has them.
  ok = environment.setValue("DeviceName", "line 3 <camera> & co") && ok;
  ok = environment.setValue("ipaddr", "10.9.0.1") && ok;
  ok = environment.setValue("tcp_port", "32010") && ok;
  ok = environment.setValue("dhcp", "true") && ok;
  ok = environment.setValue("baudrate", "9600") && ok;
  ok = environment.setValue("ethaddr", "02:aa:bb:cc:dd:ee") && ok;
  ok = environment.setValue("ftp-passwd", "") && ok;
  ok = environment.saveEnvToXml(folder + "/flash-edited.xml", E_ENV_SAVE_ALL) && ok;
  return ok ? 0 : 1;
}
