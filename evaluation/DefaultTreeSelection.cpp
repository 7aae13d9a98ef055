/*
 * Resolves an optional device kind to the default tree of a new project. A concrete kind is taken
 * as given, kind 200 is looked up by the environment's description, and 205 stands in for
 * everything unresolved. poNewProject resolves the kind first, logs the identifiers and then hands
 * both to HelpersIData.
 */
#include "evaluation/DefaultTreeSelection.h"

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "platform/idata/HelpersIData.h"
#include "utils/Debug.h"

namespace {

constexpr int kChooseByDescription = 200;

struct Choice {
  const char* description;
  int kind;
};
constexpr Choice kChoices[] = {
    {"Vexalo", 201}, {"Vexalo Vision", 202}, {"Vexalo Decode", 203}, {"Vexalo OCR", 204}};

}  // namespace

int getDefaultDevice() { return 205; }

int selectTreeBasedOnDevice(std::optional<int> kind) {
  if (!kind) return getDefaultDevice();
  if (*kind != kChooseByDescription) return *kind;
  std::string description;
  {
    // The lock covers only the copy of the text; the table is searched after it is released.
    EnvLockGuard env(g_oEnvEntry);
    description = g_oEnvEntry.getValueByName("Description");
  }
  // The match is exact, case included: "Vexalo OCR" gives 204, while "vexalo ocr" or an empty
  // description falls through to the default.
  for (const Choice& c : kChoices) {
    if (description == c.description) return c.kind;
  }
  return getDefaultDevice();
}

void debugPrintDeviceIdentifiers(const std::vector<std::string>& identifiers) {
  std::string text;
  if (identifiers.empty()) {
    text = "Creating IData with no identifiers (lumtrak-1 default)";
  } else {
    text = "Creating IData with identifiers: ";
    for (const std::string& id : identifiers) text += "(" + id + ") ";
  }
  debugPrintf("%s", text.c_str());
}

IData* poNewProject(std::optional<int> kind, const std::vector<std::string>& identifiers) {
  const int chosen = selectTreeBasedOnDevice(kind);
  debugPrintDeviceIdentifiers(identifiers);
  return HelpersIData::poCreateDefaultTree(chosen, identifiers);
}
