/*
 * Saves environments to XML and loads them back, checking the layout, the masking of passwords,
 * the file modes and the handling of refused input. The saving tests read the result through
 * tinyxml2 or as raw text. The loading fixture first changes three variables and then loads small
 * handmade documents, so a value that stayed, fell back to its default or came from the file can
 * be told apart. A load is all or nothing unless EnvLoadRule::KeepValid is given, which skips the
 * elements it cannot use.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <boost/filesystem.hpp>

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/environment/EnvironmentFolder.h"
#include "tests/utils/TextFiles.h"

namespace fs = boost::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Builds the smallest element the loading tests need. The texts go in unescaped, so a name or
// value with "<" or "&" would break the document.
std::string variable(const char* type, const char* name, const char* value) {
  return std::string("<Variable Type=\"") + type + "\" Visible=\"1\"><Name>" + name +
         "</Name><Value>" + value + "</Value></Variable>";
}

std::string document(const std::string& variables) {
  return "<?xml version=\"1.0\"?><Environment Version=\"1.0\">" + variables + "</Environment>";
}

// Keeps document order and repeated names, so a doubled child shows up twice in the result.
std::vector<std::string> childNames(const XMLElement* element) {
  std::vector<std::string> names;
  for (const XMLElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
    names.push_back(c->Name());
  return names;
}

// Returns null when no variable has the key. Each Variable must hold a Name with text, because
// neither is tested before use.
const XMLElement* variableNamed(const XMLDocument& doc, const std::string& key) {
  for (const XMLElement* v = doc.RootElement()->FirstChildElement("Variable"); v;
       v = v->NextSiblingElement("Variable")) {
    if (key == v->FirstChildElement("Name")->GetText()) return v;
  }
  return nullptr;
}

class EnvironmentXml : public EnvironmentFolder {
 protected:
  // The saved file, parsed.
  void saveAndParse(XMLDocument& doc) {
    // ASSERT macros return without a value, so this helper has to be void and hands the document
    // back through its parameter.
    ASSERT_TRUE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
    ASSERT_EQ(doc.LoadFile(file.string().c_str()), tinyxml2::XML_SUCCESS);
  }
};

TEST_F(EnvironmentXml, FileHoldsThePersistentVariablesInTableOrder) {
  XMLDocument doc;
  saveAndParse(doc);
  // rfind() with position 0 can only match at the start, so a result of 0 means the text begins
  // with this header, line breaks and indentation included.
  EXPECT_EQ(readText(file).rfind(
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Environment "
                "Version=\"1.0\">\n    <Variable",
                0),
            0u);
  std::vector<std::string> keys;
  for (const XMLElement* v = doc.RootElement()->FirstChildElement("Variable"); v;
       v = v->NextSiblingElement("Variable")) {
    keys.push_back(v->FirstChildElement("Name")->GetText());
  }
  std::vector<std::string> expected;
  // The expected order comes from the key index, not from the map. The count() test guards at(),
  // which throws for a key that is indexed but has no entry.
  for (const std::string& key : env.getKeyIndex()) {
    if (env.getEntries().count(key) && env.getEntries().at(key).persistent) expected.push_back(key);
  }
  // The fixed number catches a variable that gets lost from the table and the file alike, which
  // the comparison with `expected` would not notice.
  EXPECT_EQ(keys.size(), 26u);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(keys.front(), "DeviceName");
  EXPECT_EQ(keys.back(), "fw-pubkey");
}

// A variable and the full list of its child elements, in file order.
struct ChildOrder {
  const char* key;
  std::vector<std::string> children;
};

// Adds a parameter to the saving fixture, so that saveAndParse() can be used from a TEST_P.
class XmlChildOrder : public EnvironmentXml, public testing::WithParamInterface<ChildOrder> {};

TEST_P(XmlChildOrder, ChildrenStandInTheirFixedOrder) {
  XMLDocument doc;
  saveAndParse(doc);
  const XMLElement* v = variableNamed(doc, GetParam().key);
  // Has to stop the test here, since childNames() dereferences the pointer.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(childNames(v), GetParam().children);
}

// One row for each shape: the enum carries Alternatives, the integer Min and Max, the plain text
// neither. The enum row also expects RestartRequired twice, so removing the second one changes the
// file format.
INSTANTIATE_TEST_SUITE_P(
    Formats, XmlChildOrder,
    testing::Values(
        ChildOrder{"baudrate",
                   {"Format", "Name", "FriendlyName", "Value", "Default", "Alternatives",
                    "RestartRequired", "RestartRequired", "SoftReboot"}},
        ChildOrder{"tcp_port",
                   {"Format", "Name", "FriendlyName", "Value", "Default", "Min", "Max",
                    "RestartRequired", "SoftReboot"}},
        ChildOrder{"DeviceName",
                   {"Format", "Name", "FriendlyName", "Value", "Default", "RestartRequired",
                    "SoftReboot"}}));

TEST_F(EnvironmentXml, ElementContentsOfAnEnumAndAnInteger) {
  XMLDocument doc;
  saveAndParse(doc);
  const XMLElement* baud = variableNamed(doc, "baudrate");
  EXPECT_STREQ(baud->Attribute("Type"), "E_ENV_TYPE_CONFIG");
  EXPECT_STREQ(baud->Attribute("Visible"), "0");
  EXPECT_STREQ(baud->FirstChildElement("Format")->GetText(), "E_ENV_FORMAT_ENUM");
  EXPECT_STREQ(baud->FirstChildElement("FriendlyName")->GetText(), "RS232 Baudrate");
  std::vector<std::string> choices;
  // The choices are also called Value, but they sit one level deeper, inside Alternatives, and do
  // not mix with the variable's own Value.
  for (const XMLElement* c = baud->FirstChildElement("Alternatives")->FirstChildElement("Value"); c;
       c = c->NextSiblingElement("Value")) {
    choices.push_back(c->GetText());
  }
  EXPECT_EQ(choices, (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200"}));
  const XMLElement* restart = baud->FirstChildElement("RestartRequired");
  EXPECT_STREQ(restart->GetText(), "1");
  // Steps from the first RestartRequired to its twin, as FirstChildElement() would find the first
  // one again.
  EXPECT_STREQ(restart->NextSiblingElement("RestartRequired")->GetText(), "1");
  EXPECT_STREQ(baud->FirstChildElement("SoftReboot")->GetText(), "0");

  const XMLElement* port = variableNamed(doc, "tcp_port");
  EXPECT_STREQ(port->Attribute("Type"), "E_ENV_TYPE_IDENT");
  EXPECT_STREQ(port->Attribute("Visible"), "1");
  EXPECT_STREQ(port->FirstChildElement("Min")->GetText(), "0");
  EXPECT_STREQ(port->FirstChildElement("Max")->GetText(), "65535");
}

TEST_F(EnvironmentXml, AnEmptyTextIsAnElementWithoutText) {
  env.setValue("nic", "");
  ASSERT_TRUE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
  const std::string text = readText(file);
  // The search text spans three lines to tie the empty Value to nic; a bare "<Value/>" could
  // belong to another variable.
  EXPECT_NE(text.find("<Name>nic</Name>\n        <FriendlyName>Bound LAN</FriendlyName>\n"
                      "        <Value/>"),
            std::string::npos);
}

// The fresh environment has "app1" as its nic, so a loader that passed over an empty Value would
// leave that default in place instead of "".
TEST_F(EnvironmentXml, AnEmptyValueSurvivesAReload) {
  env.setValue("nic", "");
  env.setValue("ftp-username", "");
  ASSERT_TRUE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
  cEnvironment reloaded;
  EnvironmentFactory().createEnvironment("smart-lumtrak", reloaded);
  ASSERT_TRUE(reloaded.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
  EXPECT_EQ(reloaded.getValueByName("nic"), "");
  EXPECT_EQ(reloaded.getValueByName("ftp-username"), "");
}

// Each selection is checked both ways: the other type's name must be absent, and one known
// variable of its own type present, so an empty result cannot pass.
TEST_F(EnvironmentXml, SelectionsWriteOneTypeOnly) {
  std::string config, ident;
  ASSERT_TRUE(env.saveEnvToXmlString(config, E_ENV_SAVE_CONFIG));
  ASSERT_TRUE(env.saveEnvToXmlString(ident, E_ENV_SAVE_IDENT));
  EXPECT_EQ(config.find("E_ENV_TYPE_IDENT"), std::string::npos);
  EXPECT_NE(config.find("<Name>DeviceName</Name>"), std::string::npos);
  EXPECT_EQ(ident.find("E_ENV_TYPE_CONFIG"), std::string::npos);
  EXPECT_NE(ident.find("<Name>SerialNumber</Name>"), std::string::npos);
}

TEST_F(EnvironmentXml, TheReplyTextHoldsEveryVariableWithSecretsMasked) {
  env.setValue("web-passwd", "hunter2");
  env.setValue("ftp-passwd", "swordfish");
  std::string text;
  ASSERT_TRUE(env.saveEnvToXmlString(text, E_ENV_SAVE_ALL));
  XMLDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
  int count = 0;
  for (const XMLElement* v = doc.RootElement()->FirstChildElement("Variable"); v;
       v = v->NextSiblingElement("Variable")) {
    ++count;
  }
  // One more than the 26 in the file: the reply text also holds TeachPlusPlay, which is not
  // persistent.
  EXPECT_EQ(count, 27);
  EXPECT_NE(variableNamed(doc, "TeachPlusPlay"), nullptr);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("swordfish"), std::string::npos);
  EXPECT_STREQ(variableNamed(doc, "web-passwd")->FirstChildElement("Value")->GetText(), "********");
  // flash.xml itself keeps them: the device needs them back after a restart.
  ASSERT_TRUE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
  EXPECT_NE(readText(file).find("hunter2"), std::string::npos);
}

// A save does not create missing parent folders; it returns false and leaves the disk as it was.
TEST_F(EnvironmentXml, SavingIntoAMissingFolderFailsAndRaisesNothing) {
  EXPECT_FALSE(env.saveEnvToXml((folder / "missing" / "flash.xml").string(), E_ENV_SAVE_ALL));
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Only the files that hold a password are kept from other users.
TEST_F(EnvironmentXml, FilesWithPasswordsAreForTheOwnerAlone) {
  // The mode of a new file depends on the process's mask. With 022, 0666 becomes the expected
  // 0644, while a stricter mask such as 077 would give 0600. The old mask is put back at the end
  // because other tests share it.
  const mode_t oldMask = ::umask(022);
  struct Row {
    ENV_SAVE selection;
    unsigned mode;
  } rows[] = {{E_ENV_SAVE_ALL, 0600}, {E_ENV_SAVE_CONFIG, 0600}, {E_ENV_SAVE_IDENT, 0644}};
  // All rows write the same path. The last one follows a 0600 file and still has to end at 0644,
  // so the mode must come from the selection and not from the file being replaced.
  for (const Row& row : rows) {
    ASSERT_TRUE(env.saveEnvToXml(file.string(), row.selection));
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(row.mode)) << row.selection;
  }
  ::umask(oldMask);
}

// --- Loading.

struct LoadCase {
  // One file, how it is loaded and what must come of it. An empty `file` means that none is
  // written at all.
  const char* name;
  std::string file;  // null document: the file is missing
  ENV_LOAD selection;
  bool loads;
  const char* logLine;  // expected in the log, or null
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.name; }

class Load : public EnvironmentXml {
 protected:
  // Values that differ from the defaults, so that a rebuild or a rollback shows.
  void SetUp() override {
    EnvironmentXml::SetUp();
    env.setValue("DeviceName", "before");
    env.setValue("SerialNumber", "SN-1");
    env.setValue("ipaddr", "10.1.1.1");
  }
};

// Joins the changed start values of Load with one LoadCase per run.
class LoadFile : public Load, public testing::WithParamInterface<LoadCase> {};

// In several rows a good DeviceName "cam7" stands before the bad element, so finding "before"
// afterwards proves that values already read were not kept. The two size rows go past separate
// limits: one value of 65536 characters in a file that is still small enough to read, and a file
// of over 2097152 bytes against a limit of 1048576.
TEST_P(LoadFile, AllOrNothing) {
  const LoadCase& c = GetParam();
  if (!c.file.empty()) writeText(file, c.file);
  CapturedLog log;
  const bool loaded = env.loadEnvFromXml(file.string(), c.selection);
  const std::string text = log.text();
  EXPECT_EQ(loaded, c.loads);
  // Rows with a null logLine only fix the result, not the wording of the message.
  if (c.logLine) {
    EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
  }
  if (!c.loads) {
    EXPECT_EQ(env.getValueByName("DeviceName"), "before");
    EXPECT_EQ(env.getValueByName("SerialNumber"), "SN-1");
    EXPECT_EQ(env.getValueByName("ipaddr"), "10.1.1.1");
  }
}

const char* CONFIG = "E_ENV_TYPE_CONFIG";
const char* IDENT = "E_ENV_TYPE_IDENT";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, LoadFile, testing::Values(
    LoadCase{"UnknownKey",
             document(variable(CONFIG, "DeviceName", "cam7") + variable(CONFIG, "Bogus", "x")),
             E_ENV_LOAD_ALL, false, "SingleEnv error: entry (Bogus) not found"},
    LoadCase{"RefusedValue",
             document(variable(CONFIG, "DeviceName", "cam7") + variable(CONFIG, "baudrate", "4800")),
             E_ENV_LOAD_ALL, false, "SingleEnv error: entry (4800) not set"},
    LoadCase{"IdentInConfigLoad",
             document(variable(CONFIG, "DeviceName", "cam7") + variable(IDENT, "SerialNumber", "x")),
             E_ENV_LOAD_CONFIG, false, "SingleEnv error: loading config / loading ident"},
    LoadCase{"ConfigInIdentLoad", document(variable(CONFIG, "DeviceName", "cam7")),
             E_ENV_LOAD_IDENT, false, "SingleEnv error: loading config / loading ident"},
    LoadCase{"NoName",
             document("<Variable Type=\"E_ENV_TYPE_CONFIG\"><Value>x</Value></Variable>"),
             E_ENV_LOAD_ALL, false, "SingleEnv error: entry () not found"},
    LoadCase{"NoType", document("<Variable><Name>DeviceName</Name><Value>x</Value></Variable>"),
             E_ENV_LOAD_ALL, false, "SingleEnv error: node null / no Variable / no Type"},
    LoadCase{"Malformed", "<Environment><Variable>", E_ENV_LOAD_ALL, false, nullptr},
    LoadCase{"Missing", "", E_ENV_LOAD_ALL, false, nullptr},
    LoadCase{"EnumWithEmptyValue", document(variable(CONFIG, "baudrate", "")),
             E_ENV_LOAD_ALL, false, "SingleEnv error: entry () not set"},
    LoadCase{"ValueTooLong",
             document(variable(CONFIG, "DeviceName", std::string(64 * 1024, 'a').c_str())),
             E_ENV_LOAD_ALL, false, "bytes)) not set"},
    LoadCase{"FileTooLarge", document(std::string(2 * 1024 * 1024, ' ')), E_ENV_LOAD_ALL, false,
             "is larger than 1048576 bytes, it was not read"}));
// clang-format on

// A link, a FIFO or a folder at the file's place is not read: nothing behind
// a link is adopted, and nothing blocks.
TEST_F(Load, OnlyARegularFileIsRead) {
  // The link's target is a valid document, so following the link would load and change DeviceName
  // to "foreign".
  const fs::path outside = folder / "outside.xml";
  writeText(outside, document(variable(CONFIG, "DeviceName", "foreign")));
  using Make = void (*)(const fs::path& at, const fs::path& outside);
  // The lambdas capture nothing and so convert to the plain function pointer Make, which lets one
  // array hold them.
  const Make makers[] = {
      [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); },
      [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
      [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
  };
  for (Make make : makers) {
    // Clears what the previous round left. For a link this removes the link itself and not its
    // target.
    fs::remove_all(file);
    make(file, outside);
    CapturedLog log;
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that simply opened the path would hang in the second round.
    EXPECT_FALSE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
    EXPECT_TRUE(log.contains("is no regular file, it was not read")) << log.text();
    EXPECT_EQ(env.getValueByName("DeviceName"), "before");
  }
}

// A file need not be complete. "true" is stored as "1", and SerialNumber and ipaddr, which the
// file does not name, lose the values from SetUp() and return to their defaults.
TEST_F(Load, EditedValueLoadsAndTheRestStartsFromDefaults) {
  writeText(file, document(variable(CONFIG, "DeviceName", "cam7") +
                           variable(CONFIG, "dhcp", "true")));
  ASSERT_TRUE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
  EXPECT_EQ(env.getValueByName("DeviceName"), "cam7");
  EXPECT_EQ(env.getValueByName("dhcp"), "1");
  EXPECT_EQ(env.getValueByName("SerialNumber"), "-");
  EXPECT_EQ(env.getValueByName("ipaddr"), "192.168.100.251");
}

// The selection limits the reset too: ipaddr is a config value and returns to its default, while
// the ident value SerialNumber stays at "SN-1".
TEST_F(Load, ConfigLoadResetsOtherConfigValuesAndKeepsIdentValues) {
  writeText(file, document(variable(CONFIG, "DeviceName", "cam7")));
  ASSERT_TRUE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_CONFIG));
  EXPECT_EQ(env.getValueByName("DeviceName"), "cam7");
  EXPECT_EQ(env.getValueByName("ipaddr"), "192.168.100.251");
  EXPECT_EQ(env.getValueByName("SerialNumber"), "SN-1");
}

// An empty root is a valid file, not a failure, so a load of it acts as a reset of the selected
// variables.
TEST_F(Load, RootWithoutVariablesLeavesTheSelectionAtItsDefaults) {
  writeText(file, document(""));
  ASSERT_TRUE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
  EXPECT_EQ(env.getValueByName("DeviceName"), "smart-lumtrak");
  EXPECT_EQ(env.getValueByName("SerialNumber"), "-");
}

// The nested 4800 is no allowed baudrate, so applying it would make the load fail. The default is
// 115200, so reading 9600 shows that the outer Value was used.
TEST_F(Load, ValuesInsideAlternativesAreNotApplied) {
  writeText(file, document("<Variable Type=\"E_ENV_TYPE_CONFIG\"><Name>baudrate</Name>"
                           "<Value>9600</Value><Alternatives><Value>4800</Value></Alternatives>"
                           "</Variable>"));
  ASSERT_TRUE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
  EXPECT_EQ(env.getValueByName("baudrate"), "9600");
}

// The password has to come back in clear, which proves that the file was not written with the mask
// used for the reply text.
TEST_F(Load, TheOwnFileRoundTrips) {
  env.setValue("web-passwd", "hunter2");
  env.setValue("tcp_port", "32010");
  ASSERT_TRUE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
  cEnvironment reloaded;
  EnvironmentFactory().createEnvironment("smart-lumtrak", reloaded);
  ASSERT_TRUE(reloaded.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL));
  for (const auto& [key, v] : env.getEntries()) {
    // Variables that are not persistent are missing from the file and have nothing to compare.
    if (v.persistent) {
      EXPECT_EQ(reloaded.getValueByName(key), v.value) << key;
    }
  }
}

// Elements are counted from 1 and skipped ones keep their number: DeviceName is 1, Bogus 2,
// baudrate 3, SerialNumber 4. The load goes on after a bad element, so SerialNumber is still
// applied.
TEST_F(Load, KeepValidAppliesWhatItCanAndWarnsForEachSkippedElement) {
  writeText(file, document(variable(CONFIG, "DeviceName", "cam7") +
                           variable(CONFIG, "Bogus", "x") +
                           variable(CONFIG, "baudrate", "4800") +
                           variable(IDENT, "SerialNumber", "SN-2")));
  CapturedLog log;
  unsigned skipped = 0;
  const bool loaded =
      env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL, EnvLoadRule::KeepValid, &skipped);
  const std::string text = log.text();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(env.getValueByName("DeviceName"), "cam7");
  EXPECT_EQ(env.getValueByName("SerialNumber"), "SN-2");
  // A skipped variable ends at its default, like one the file does not name.
  EXPECT_EQ(env.getValueByName("baudrate"), "115200");
  EXPECT_NE(text.find("Warning: Skipped element 2 (Bogus) of the environment file"),
            std::string::npos);
  EXPECT_NE(text.find("Warning: Skipped element 3 (baudrate) of the environment file"),
            std::string::npos);
}

// KeepValid forgives single elements, not the document: an empty file, an unclosed tag and a
// foreign root all fail and leave the old values alone.
TEST_F(Load, KeepValidStillRefusesWhatIsNoEnvironment) {
  for (const std::string content : {"", "<Environment", "<Other><Variable/></Other>"}) {
    SCOPED_TRACE(content);
    writeText(file, content);
    EXPECT_FALSE(env.loadEnvFromXml(file.string(), E_ENV_LOAD_ALL, EnvLoadRule::KeepValid));
    EXPECT_EQ(env.getValueByName("DeviceName"), "before");
  }
}

// Without the factory the environment has no variables, so even a well-formed element finds no
// entry. This uses the overload that takes a parsed document.
TEST(LoadWithoutPlatform, FailsWithoutThrowing) {
  cEnvironment env;
  XMLDocument doc;
  doc.Parse(document(variable(CONFIG, "DeviceName", "cam7")).c_str());
  EXPECT_FALSE(env.loadEnvFromXml(&doc, E_ENV_LOAD_ALL));
}

}  // namespace
