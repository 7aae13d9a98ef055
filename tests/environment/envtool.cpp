// Test tool: runs steps on an environment of a given platform type, so that its
// XML can be checked from a shell. Not installed.
//
//   envtool [-v] TYPE STEP...
//     dump                                   the reply text (every variable)
//     save PATH [ALL|CONFIG|IDENT]           the persistent variables, crash-safe
//     load PATH [ALL|CONFIG|IDENT] [keep-valid]
//     set KEY VALUE
//     get KEY
//
// -v keeps the program's log lines (on stdout). Exit 0 when every step succeeded,
// 1 when one failed (each failure is named on stderr), 2 for a usage error.

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "utils/Debug.h"

namespace {

const std::map<std::string, ENV_SAVE> kSaveSelections{
    {"ALL", E_ENV_SAVE_ALL}, {"CONFIG", E_ENV_SAVE_CONFIG}, {"IDENT", E_ENV_SAVE_IDENT}};
const std::map<std::string, ENV_LOAD> kLoadSelections{
    {"ALL", E_ENV_LOAD_ALL}, {"CONFIG", E_ENV_LOAD_CONFIG}, {"IDENT", E_ENV_LOAD_IDENT}};

int usage() {
  std::cerr << "usage: envtool [-v] TYPE STEP...\n"
               "  dump | save PATH [ALL|CONFIG|IDENT] | load PATH [ALL|CONFIG|IDENT] [keep-valid]\n"
               "  | set KEY VALUE | get KEY\n";
  return 2;
}

class Steps {
 public:
  Steps(cEnvironment& env, std::vector<std::string> words) : env_(env), words_(std::move(words)) {}

  // False on a usage error; `failed` tells whether a step failed.
  bool run(bool& failed) {
    failed = false;
    while (position_ < words_.size()) {
      const std::string step = words_[position_++];
      bool ok = true;
      if (step == "dump") {
        std::string text;
        env_.saveEnvToXmlString(text, E_ENV_SAVE_ALL);
        std::cout << text << std::flush;
      } else if (step == "save") {
        if (!has(1)) return false;
        const std::string path = next();
        ok = env_.saveEnvToXml(path, optional(kSaveSelections, E_ENV_SAVE_ALL));
      } else if (step == "load") {
        if (!has(1)) return false;
        const std::string path = next();
        const ENV_LOAD selection = optional(kLoadSelections, E_ENV_LOAD_ALL);
        const bool keepValid = position_ < words_.size() && words_[position_] == "keep-valid";
        if (keepValid) ++position_;
        ok = env_.loadEnvFromXml(path, selection,
                                 keepValid ? EnvLoadRule::KeepValid : EnvLoadRule::AllOrNothing);
      } else if (step == "set") {
        if (!has(2)) return false;
        const std::string key = next();
        ok = env_.setValue(key, next());
      } else if (step == "get") {
        if (!has(1)) return false;
        const cSingleEnv* variable = env_.getObjectByName(next());
        ok = variable != nullptr;
        if (ok) std::cout << variable->value << "\n" << std::flush;
      } else {
        return false;
      }
      if (!ok) std::cerr << "envtool: " << step << " failed\n";
      failed = failed || !ok;
    }
    return true;
  }

 private:
  bool has(size_t count) const { return position_ + count <= words_.size(); }
  const std::string& next() { return words_[position_++]; }
  template <typename T>
  T optional(const std::map<std::string, T>& names, T fallback) {
    if (position_ < words_.size()) {
      auto it = names.find(words_[position_]);
      if (it != names.end()) {
        ++position_;
        return it->second;
      }
    }
    return fallback;
  }

  cEnvironment& env_;
  std::vector<std::string> words_;
  size_t position_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  g_DebugMsgOn = 0;
  if (!words.empty() && words.front() == "-v") {
    g_DebugMsgOn = 1;
    words.erase(words.begin());
  }
  if (words.size() < 2) return usage();
  cEnvironment env;
  try {
    EnvironmentFactory().createEnvironment(words.front(), env);
  } catch (const std::logic_error& error) {
    std::cerr << "envtool: " << error.what() << "\n";
    return 2;
  }
  words.erase(words.begin());
  bool failed = false;
  if (!Steps(env, words).run(failed)) return usage();
  return failed ? 1 : 0;
}
