/*
 * Covers the way from a request's file and source attributes to a list of files. splitFileName
 * cuts the name from its folder and bStaysInside judges the result, while originText and originOf
 * turn the attribute into an origin. bSelect takes the file, the source text and a base folder and
 * fills a selection, which listChoices then lists. The card is a temporary folder here, and no FTP
 * server is needed.
 */
#include "commands/ProjectFileSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <boost/filesystem.hpp>

#include "commands/FtpSession.h"
#include "platform/tavo/TavoHeader.h"

namespace fs = boost::filesystem;

namespace {

TEST(ProjectFileSelection, SplitsAtTheLastSlashAndRefusesWaysOut) {
  const struct {
    const char* file;
    const char* name;
    const char* folder;
    bool inside;
  } kCases[] = {
      {"a.q_p", "a.q_p", "", true},
      {"sub/deeper/a.q_p", "a.q_p", "sub/deeper", true},
      {"sub/", "sub/", "", false},  // a slash at the end splits nothing
      {"", "", "", true},           // empty: each command refuses it itself
      {"../a.q_p", "a.q_p", "..", false},
      {"../../tmp/x.q_p", "x.q_p", "../../tmp", false},
      {"sub/../../x.q_p", "x.q_p", "sub/../..", false},
      {"/tmp/x.q_p", "x.q_p", "/tmp", false},
      {"/x.q_p", "x.q_p", "", false},
      {"sub//a.q_p", "a.q_p", "sub/", false},
      {"./a.q_p", "a.q_p", ".", false},
      {"..", "..", "", false},
  };
  for (const auto& c : kCases) {
    // "/x.q_p" and "x.q_p" would both give an empty folder and the same name, so the selection has
    // to carry more than these two strings for bStaysInside to refuse the first.
    const FileSelection s = splitFileName(c.file);
    EXPECT_EQ(s.name, c.name) << c.file;
    EXPECT_EQ(s.folder, c.folder) << c.file;
    EXPECT_EQ(bStaysInside(s), c.inside) << c.file;
  }
}

TEST(ProjectFileSelection, OriginOfTheAttribute) {
  const struct {
    const char* attributes;
    const char* text;
    FileOrigin origin;
  } kCases[] = {
      {"", "", FileOrigin::Card},
      {" SOURCE=\"SD\"", "SD", FileOrigin::Card},
      {" SOURCE=\"FTP\"", "FTP", FileOrigin::Ftp},
      {" SOURCE=\"\"", "invalid", FileOrigin::Invalid},
      {" SOURCE=\"ftp\"", "ftp", FileOrigin::Invalid},
  };
  for (const auto& c : kCases) {
    TavoHeader header;
    ASSERT_EQ(header.fromString(std::string("<TAVO DIR=\"Request\" CMD=\"Project_Load\"") +
                                c.attributes + "/>"),
              0);
    // A missing attribute reads as empty text and means the card, while one that is present but
    // empty reads as "invalid", which keeps the two cases apart.
    const std::string text = originText(header, "SOURCE");
    EXPECT_EQ(text, c.text) << c.attributes;
    EXPECT_EQ(originOf(text), c.origin) << c.attributes;
  }
}

TEST(ProjectFileSelection, CardChoicesEndWithTheExtension) {
  const fs::path base = fs::temp_directory_path() / fs::unique_path("selection-%%%%%%");
  fs::create_directories(base / "sub");
  for (const char* name : {"a.q_p", "B.Q_P", "a.q_p.bak", "a.q_p.new", "notes.txt", "sub/c.q_p"}) {
    std::ofstream(base / name) << "x";
  }
  TavoHeader header;
  FileSelection selection;
  ASSERT_TRUE(bSelect("a.q_p", originText(header, "SOURCE"), base, selection));
  EXPECT_EQ(selection.local, base);
  myftp ftp;  // never asked: the card is listed
  std::vector<std::string> names = listChoices(selection, ".q_p", &ftp);
  // The order of a directory listing is not fixed, so the names are sorted; upper case comes
  // first. The extension matches in either case but only at the end, which leaves a.q_p.bak out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.Q_P", "a.q_p"}));
  EXPECT_EQ(listChoices(selection, "", &ftp).size(), 6u);  // every entry, the folder too

  ASSERT_TRUE(bSelect("sub/c.q_p", "", base, selection));
  EXPECT_EQ(selection.local, base / "sub");
  EXPECT_EQ(listChoices(selection, ".q_p", &ftp), std::vector<std::string>{"c.q_p"});

  EXPECT_FALSE(bSelect("../selection/a.q_p", "", base, selection));
  // An unknown origin still selects successfully and shows only as an empty list.
  ASSERT_TRUE(bSelect("a.q_p", "USB", base, selection));
  EXPECT_TRUE(listChoices(selection, ".q_p", &ftp).empty());
  fs::remove_all(base);
}

}  // namespace
