/*
 * Runs parseCommandLine on hand-written argument lists and checks the result code, the filled
 * OmbrelArguments and the printed text. Each test goes through parse(), which builds a C-style
 * argv and returns all three together in a Parsed. The cases cover defaults, the precedence of
 * folder options, lists of values, the help text and malformed input. A successful run is expected
 * to print nothing when no options are given, while help and errors write to the stream passed in.
 */
#include "environment/CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
  CommandLineResult result;
  OmbrelArguments arguments;
  std::string output;
};

// Puts a program name in front, as argv[0] is not an option. An empty list therefore gives argc 1
// and an argv of the program name and a null pointer.
Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "/usr/bin/core");
  std::vector<char*> argv;
  // The pointers are taken after the insert, because inserting moves the strings and would leave
  // earlier pointers dangling. The closing null pointer is not part of the count passed on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Parsed parsed;
  std::ostringstream out;
  parsed.result = parseCommandLine(static_cast<int>(words.size()), argv.data(), parsed.arguments, out);
  parsed.output = out.str();
  return parsed;
}

TEST(CommandLine, DefaultsWithoutOptions) {
  Parsed p = parse({});
  ASSERT_EQ(p.result, CommandLineResult::Run);
  const OmbrelArguments& a = p.arguments;
  EXPECT_EQ(a.deviceFolder, "application");
  EXPECT_TRUE(a.uart);
  EXPECT_TRUE(a.displayEnabled);
  EXPECT_FALSE(a.help || a.localhost || a.noscanner || a.teachplusplay);
  EXPECT_TRUE(a.ip.empty() && a.netmask.empty() && a.deviceIdentifiers.empty());
  EXPECT_EQ(a.platformType, "smart-lumtrak");
  EXPECT_TRUE(p.output.empty());
}

struct FolderCase {
  std::vector<std::string> words;
  const char* folder;
};

// "-l" alone changes the default folder to "control-unit", but a folder given with "-d" wins over
// it.
TEST(CommandLine, DeviceFolder) {
  const FolderCase cases[] = {
      {{"-l"}, "control-unit"},
      {{"-l", "-d", "xyz"}, "xyz"},
      {{"-d", "xyz"}, "xyz"},
      {{"--d", "xyz"}, "xyz"},
      {{"-d=xyz"}, "xyz"},
      {{"-d", ""}, ""},  // given, even empty, stays as given
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    Parsed p = parse(c.words);
    ASSERT_EQ(p.result, CommandLineResult::Run);
    EXPECT_EQ(p.arguments.deviceFolder, c.folder);
  }
}

// The option takes several words, so it has to end at the next word that is an option: "a", "b"
// and "c" are collected and "-ip" starts its own value.
TEST(CommandLine, DeviceIdentifiersStopAtTheNextOption) {
  for (const char* di : {"-di", "--di"}) {
    Parsed p = parse({di, "a", "b", "c", "-ip", "10.0.0.2"});
    ASSERT_EQ(p.result, CommandLineResult::Run) << p.output;
    EXPECT_EQ(p.arguments.deviceIdentifiers, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(p.arguments.ip, "10.0.0.2");
  }
}

TEST(CommandLine, SwitchesAndValues) {
  Parsed p = parse({"-NO_DISPLAY", "-noscanner", "--teachplusplay", "-netmask", "255.0.0.0",
                    "-uart", "-l"});
  ASSERT_EQ(p.result, CommandLineResult::Run) << p.output;
  EXPECT_FALSE(p.arguments.displayEnabled);
  EXPECT_TRUE(p.arguments.noscanner);
  EXPECT_TRUE(p.arguments.teachplusplay);
  EXPECT_TRUE(p.arguments.uart);
  EXPECT_TRUE(p.arguments.localhost);
  EXPECT_EQ(p.arguments.netmask, "255.0.0.0");
  EXPECT_EQ(p.arguments.platformType, "smart-lumtrak");  // -l does not change the platform
}

TEST(CommandLine, HelpPrintsTheUsage) {
  for (const char* option : {"-h", "--help", "-help"}) {
    SCOPED_TRACE(option);
    // The valid "-d x" in front shows that help takes over even when other options were parsed.
    Parsed p = parse({"-d", "x", option});
    ASSERT_EQ(p.result, CommandLineResult::Help);
    // rfind with position 0 can match only at the start, so a result of 0 means the output begins
    // with this text.
    EXPECT_EQ(p.output.rfind("--- Ombrel ---\nNote: arguments may be passed either as --di or as "
                             "-di\nHere are several usage examples:\n",
                             0),
              0u);
    EXPECT_NE(p.output.find("\n\nAvailable options:\n"), std::string::npos);
    EXPECT_NE(p.output.find("--di arg"), std::string::npos);
    EXPECT_NE(p.output.find("display information about the allowed arguments"), std::string::npos);
  }
}

// Each help line says what its option does, not the opposite of its name.
TEST(CommandLine, HelpLinesMatchWhatTheOptionsDo) {
  // "-l " ends in a space so that the search cannot stop at a longer option that begins with the
  // same letters.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"--NO_DISPLAY", "Disables the Vexalo display"},
      {"--noscanner", "the device does not connect to it"},
      {"--teachplusplay", "recorded samples"},
      {"-l ", "no connection to the sensor"},
      {"-d arg", "device folder"},
      {"--uart", "always on"},
  };
  Parsed p = parse({"-h"});
  const size_t options = p.output.find("Available options:");
  ASSERT_NE(options, std::string::npos);
  for (const auto& [option, words] : lines) {
    SCOPED_TRACE(option);
    // The search starts at the option list, since the usage examples above it may name the same
    // options.
    const size_t at = p.output.find(option, options);
    ASSERT_NE(at, std::string::npos);
    // A long help text wraps onto the next line of the option column.
    std::string entry;
    // An entry ends where the next line starts with two spaces and a dash. For the last entry find
    // gives npos, and substr cuts the huge length down to the end of the text.
    for (char c : p.output.substr(at, p.output.find("\n  -", at) - at)) {
      // Each run of white space becomes one space, so "device", a line break, indentation and
      // "folder" still match "device folder".
      if (!std::isspace(static_cast<unsigned char>(c))) entry += c;
      else if (!entry.empty() && entry.back() != ' ') entry += ' ';
    }
    EXPECT_NE(entry.find(words), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Enables debug"), std::string::npos);
  }
}

// Each malformed list must give Error and a message that ends in a newline, without the option
// list that belongs to help.
TEST(CommandLine, OptionErrorsAreReported) {
  const std::vector<std::vector<std::string>> cases = {
      {"-foo"},           // not declared
      {"--foo"},
      {"-d", "x", "-d", "y"},  // a single value given twice
      {"-d"},             // missing value
      {"-n", "x"},        // ambiguous: netmask or noscanner
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(testing::PrintToString(words));
    Parsed p = parse(words);
    EXPECT_EQ(p.result, CommandLineResult::Error);
    ASSERT_FALSE(p.output.empty());
    EXPECT_EQ(p.output.back(), '\n');
    EXPECT_EQ(p.output.find("Available options"), std::string::npos);
  }
}

}  // namespace
