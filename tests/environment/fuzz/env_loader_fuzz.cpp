// Fuzzes the loader of flash.xml and of the exports: the bytes are written to a
// file and loaded with each selection and rule, as start-up and the
// configuration load do. Checked beyond the sanitizers:
// - a refused all-or-nothing load leaves every value as it was;
// - every value a load took is valid by its variable's own format and bound;
// - what was loaded saves and loads again to the same values.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <tinyxml2.h>

#include "environment/XmlWrap.h"
#include "tests/environment/fuzz/EnvFuzzSupport.h"
#include "utils/Debug.h"

namespace {

std::string g_file;

std::map<std::string, std::string> valuesOf(cEnvironment& environment) {
  std::map<std::string, std::string> values;
  for (const auto& [key, variable] : environment.getEntries()) values[key] = variable.value;
  return values;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "env_loader_fuzz: %s\n", what);
  std::abort();
}

void writeInput(const uint8_t* data, size_t size) {
  const int fd = ::open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "cannot open the input file");
  check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size), "short write");
  ::close(fd);
}

void roundTrip(cEnvironment& loaded) {
  std::unique_ptr<tinyxml2::XMLDocument> saved(loaded.poSaveEnvToXml(E_ENV_SAVE_ALL, false));
  const std::string text = XmlWrap::print(*saved);
  tinyxml2::XMLDocument again(true, tinyxml2::PRESERVE_WHITESPACE);
  check(again.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS, "saved text does not parse");
  cEnvironment reloaded;
  env_fuzz::build(reloaded);
  check(reloaded.loadEnvFromXml(&again, E_ENV_LOAD_ALL), "saved text does not load");
  check(valuesOf(reloaded) == valuesOf(loaded), "values changed through save and load");
}

void loadOnce(ENV_LOAD selection, EnvLoadRule rule) {
  cEnvironment environment;
  env_fuzz::build(environment);
  environment.setValue("DeviceName", "before-the-load");
  const auto before = valuesOf(environment);
  const bool loaded = environment.loadEnvFromXml(g_file, selection, rule);
  if (!loaded) {
    check(valuesOf(environment) == before, "a refused load changed values");
    return;
  }
  for (const auto& [key, variable] : environment.getEntries()) {
    if (variable.value == variable.defaultValue) continue;  // defaults are the table's
    check(variable.isValid(variable.value), "a loaded value is not valid");
  }
  roundTrip(environment);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_DebugMsgOn = 0;
  char folder[] = "/tmp/env_loader_fuzz.XXXXXX";
  check(::mkdtemp(folder) != nullptr, "no temporary folder");
  g_file = std::string(folder) + "/flash.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeInput(data, size);
  loadOnce(E_ENV_LOAD_ALL, EnvLoadRule::AllOrNothing);
  loadOnce(E_ENV_LOAD_ALL, EnvLoadRule::KeepValid);
  loadOnce(E_ENV_LOAD_CONFIG, EnvLoadRule::AllOrNothing);
  loadOnce(E_ENV_LOAD_IDENT, EnvLoadRule::AllOrNothing);
  return 0;
}
