// The XML half of cEnvironment: flash.xml, the exports and the reply text.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <tinyxml2.h>

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "environment/XmlWrap.h"
#include "runtime/DeviceState.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Far above any real file: 26 variables with values of at most kMaxValueBytes.
constexpr std::size_t kMaxEnvironmentFileBytes = 1024 * 1024;

// The text stands without its angle brackets and question marks, which tinyxml2 adds when it
// prints a declaration.
const char kDeclaration[] = "xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"";

// An empty text is written as an element without a text node.
XMLElement* addChild(XMLElement* parent, const char* name, const std::string& text) {
  XMLElement* child = parent->InsertNewChildElement(name);
  if (!text.empty()) child->SetText(text.c_str());
  return child;
}

const char* flagText(bool flag) { return flag ? "1" : "0"; }

bool admits(ENV_SAVE selection, ENV_TYPE type) {
  switch (selection) {
    case E_ENV_SAVE_ALL: return true;
    case E_ENV_SAVE_CONFIG: return type == E_ENV_TYPE_CONFIG;
    case E_ENV_SAVE_IDENT: return type == E_ENV_TYPE_IDENT;
  }
  return false;
}

std::string keyOf(const XMLElement* variable) {
  const XMLElement* name = variable ? variable->FirstChildElement("Name") : nullptr;
  // GetText gives null for an element without text, so a missing element, a missing Name and an
  // empty Name all yield the empty key.
  return (name && name->GetText()) ? name->GetText() : "";
}

std::unique_ptr<XMLDocument> newDocument() {
  // The first argument turns on entity handling, so an ampersand in a value survives saving and
  // loading. PRESERVE_WHITESPACE keeps blanks and line breaks in values as they are.
  return std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
}

}  // namespace

XMLDocument* cEnvironment::poSaveEnvToXml(ENV_SAVE selection, bool persistentOnly) const {
  return buildXml(selection, persistentOnly, false);
}

XMLDocument* cEnvironment::buildXml(ENV_SAVE selection, bool persistentOnly,
                                    bool maskSecrets) const {
  // Held by a unique_ptr until release, so the document is freed if a lookup in an unfilled name
  // table throws.
  std::unique_ptr<XMLDocument> document = newDocument();
  document->InsertEndChild(document->NewDeclaration(kDeclaration));
  XMLElement* root = document->NewElement("Environment");
  root->SetAttribute("Version", "1.0");
  document->InsertEndChild(root);
  // The map is sorted by key, so the save order has to come from the index. A platform builder
  // leaves keys in it whose variables it dropped; those are passed over.
  for (const std::string& key : keyIndex) {
    auto it = entries.find(key);
    if (it == entries.end()) continue;
    const cSingleEnv& variable = it->second;
    if (!admits(selection, variable.type)) continue;
    if (persistentOnly && !variable.persistent) continue;
    poSaveSingleEnvToXml(variable, root, maskSecrets);
  }
  return document.release();
}

XMLElement* cEnvironment::poSaveSingleEnvToXml(const cSingleEnv& variable,
                                               XMLElement* environment,
                                               bool maskSecrets) const {
  if (!environment) return nullptr;
  // An empty secret is shown as empty even when masking, so a reader can tell an unset password
  // from a set one.
  auto shown = [&](const std::string& text) {
    return (maskSecrets && variable.secret && !text.empty()) ? kMaskedSecret : text;
  };
  XMLElement* element = environment->InsertNewChildElement("Variable");
  // The bounds check keeps at from throwing on a stray number. Such a variable gets no Type, and
  // loadSingleEnvFromXml refuses an element without one.
  if (variable.type >= E_ENV_TYPE_UNKNOWN && variable.type <= E_ENV_TYPE_CONFIG) {
    element->SetAttribute("Type", accessModes.at(variable.type).c_str());
  }
  element->SetAttribute("Visible", flagText(variable.visible));
  if (variable.format >= E_ENV_FORMAT_UNKNOWN && variable.format <= E_ENV_FORMAT_ENUM) {
    addChild(element, "Format", formats.at(variable.format));
  }
  addChild(element, "Name", variable.name);
  addChild(element, "FriendlyName", variable.friendlyName);
  addChild(element, "Value", shown(variable.value));
  addChild(element, "Default", shown(variable.defaultValue));
  if (variable.format == E_ENV_FORMAT_ENUM) {
    // The choices are Value elements as well, but one level down: loadSingleEnvFromXml walks
    // direct children and so takes none of them for the variable's value.
    XMLElement* alternatives = element->InsertNewChildElement("Alternatives");
    for (const std::string& choice : variable.alternatives) addChild(alternatives, "Value", choice);
    addChild(element, "RestartRequired", flagText(variable.restartRequired));
  }
  if (variable.format == E_ENV_FORMAT_INTEGER || variable.format == E_ENV_FORMAT_FLOAT) {
    addChild(element, "Min", variable.minValue);
    addChild(element, "Max", variable.maxValue);
  }
  addChild(element, "RestartRequired", flagText(variable.restartRequired));
  addChild(element, "SoftReboot", flagText(variable.softReboot));
  return element;
}

bool cEnvironment::saveEnvToXmlString(std::string& out, ENV_SAVE selection) const {
  std::unique_ptr<XMLDocument> document(buildXml(selection, false, true));
  out = XmlWrap::print(*document);
  return true;
}

bool cEnvironment::saveEnvToXml(const std::string& path, ENV_SAVE selection) const {
  // Secrets go into this file unmasked, since loading it must bring the real passwords back.
  std::unique_ptr<XMLDocument> document(poSaveEnvToXml(selection, true));
  // A file that holds a password is for the device's own user alone.
  bool secret = false;
  for (const auto& [key, variable] : entries) {
    // The filters are those of buildXml: a CONFIG password does not make an E_ENV_SAVE_IDENT file
    // Private.
    secret = secret || (variable.secret && variable.persistent && admits(selection, variable.type));
  }
  const auto access = secret ? FileSystem::Access::Private : FileSystem::Access::Shared;
  if (XmlWrap::saveToFile(*document, path, access) == 0) return true;
  setDeviceStateBits(DEVICE_STATE_WARNING);
  debugPrintf("State: Warning (environment not saved to %s)", path.c_str());
  return false;
}

// Applies one Variable element to the existing variable of its name, and creates none. A false
// result can follow a partial change, which loadEnvFromXml undoes under AllOrNothing.
bool cEnvironment::loadSingleEnvFromXml(const XMLElement* element, ENV_LOAD selection) {
  if (!element || std::string(element->Name()) != "Variable" || !element->Attribute("Type")) {
    debugPrintf("SingleEnv error: node null / no Variable / no Type");
    return false;
  }
  const std::string type = element->Attribute("Type");
  if ((selection == E_ENV_LOAD_CONFIG && type != "E_ENV_TYPE_CONFIG") ||
      (selection == E_ENV_LOAD_IDENT && type != "E_ENV_TYPE_IDENT")) {
    debugPrintf("SingleEnv error: loading config / loading ident");
    return false;
  }
  const std::string key = keyOf(element);
  auto it = element->FirstChildElement("Name") ? entries.find(key) : entries.end();
  if (it == entries.end()) {
    debugPrintf("SingleEnv error: entry (%s) not found", key.c_str());
    return false;
  }
  cSingleEnv& variable = it->second;
  bool applied = true;
  // Value elements are applied in document order and the last accepted one stands; after a refused
  // one the rest are still tried. With no Value at all the variable keeps its content and the
  // result is true.
  for (const XMLElement* value = element->FirstChildElement("Value"); value;
       value = value->NextSiblingElement("Value")) {
    // An empty value is a value: a variable set to "" stays "" after a restart.
    const std::string text = value->GetText() ? value->GetText() : "";
    if (!variable.setValue(text)) {
      debugPrintf("SingleEnv error: entry (%s) not set", variable.loggable(text).c_str());
      applied = false;
    }
  }
  return applied;
}

// Rebuilds the environment from its platform's defaults and lays the document's values over them,
// so a variable of a loaded type that the document omits ends at its built value, not at the one
// it had before. Failures before the rebuild leave the environment as it was.
bool cEnvironment::loadEnvFromXml(const XMLDocument* document, ENV_LOAD selection,
                                  EnvLoadRule rule, unsigned* skipped) {
  if (skipped) *skipped = 0;
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root) return false;
  const bool keepValid = rule == EnvLoadRule::KeepValid;
  // What is kept element by element must at least be an environment.
  if (keepValid && std::string(root->Name()) != "Environment") return false;

  const EnvironmentFactory factory;
  try {
    // The builder is discarded, as this is only a test. createEnvironment clears before it looks
    // for a builder, so an unknown type has to be caught while the values are still there.
    factory.getPlatformSpecificBuilder(ombrelType);
  } catch (const std::logic_error&) {
    debugPrintf("SingleEnv error: no platform builder for (%s)", ombrelType.c_str());
    return false;
  }
  // Holds the variables alone. The key index, name tables and type stay as createEnvironment
  // rebuilds them, even when the load fails.
  const EntryMap backup = entries;
  factory.createEnvironment(ombrelType, *this);
  if (selection != E_ENV_LOAD_ALL) {
    const ENV_TYPE selected = selection == E_ENV_LOAD_CONFIG ? E_ENV_TYPE_CONFIG : E_ENV_TYPE_IDENT;
    // Variables of the other types get their former values back: with E_ENV_LOAD_CONFIG an IDENT
    // variable is restored from the backup, while a CONFIG one starts from its built value.
    for (const auto& [key, variable] : backup) {
      if (variable.type != selected) entries[key] = variable;
    }
  }

  bool failed = false;
  unsigned position = 0;
  for (const XMLElement* element = root->FirstChildElement("Variable"); element;
       element = element->NextSiblingElement("Variable")) {
    // Counts from 1 and includes applied elements: if the third of five is refused, the warning
    // names element 3.
    ++position;
    if (loadSingleEnvFromXml(element, selection)) continue;
    // AllOrNothing does not stop at the first failure, so each bad element gets its log line
    // before the rollback.
    failed = true;
    if (keepValid) {
      debugPrintf("Warning: Skipped element %u (%s) of the environment file", position,
                  keyOf(element).c_str());
      if (skipped) ++*skipped;
    }
  }
  if (failed && !keepValid) {
    entries = backup;
    return false;
  }
  // KeepValid ends here even if every element was left out; the caller can learn that from the
  // skipped count.
  return true;
}

bool cEnvironment::loadEnvFromXml(const std::string& path, ENV_LOAD selection,
                                  EnvLoadRule rule, unsigned* skipped) {
  std::unique_ptr<XMLDocument> document = newDocument();
  std::vector<uint8_t> bytes;
  // Never through a link, never blocked by a FIFO: the file must be the
  // device's own, at its place.
  switch (FileSystem::readRegularFile(path, bytes, kMaxEnvironmentFileBytes)) {
    case FileSystem::ReadResult::Read:
      if (!bytes.empty()) document->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      break;
    case FileSystem::ReadResult::NotRegular:
      debugPrintf("Warning: The environment file (%s) is no regular file, it was not read",
                  path.c_str());
      break;
    case FileSystem::ReadResult::TooLarge:
      debugPrintf("Warning: The environment file (%s) is larger than %u bytes, it was not read",
                  path.c_str(), static_cast<unsigned>(kMaxEnvironmentFileBytes));
      break;
    case FileSystem::ReadResult::Missing:
    case FileSystem::ReadResult::Failed:
      break;
  }
  // A file that was empty or not read arrives as a document without a root, for which the other
  // overload returns false before it changes a variable.
  return loadEnvFromXml(document.get(), selection, rule, skipped);
}
