// A download takes the card file's place only once accepted; refused, it goes
// and leaves the card's file as it was.

#include "commands/CardDownload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace {

namespace fs = boost::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file.string(), std::ios::binary) << text;
}

class CardDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / fs::unique_path("download-%%%%-%%%%");
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // The names in the folder, in order.
  std::string listing() const {
    std::string names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) names += it->path().filename().string() + ";";
    return names;
  }
  fs::path folder;
};

TEST_F(CardDownloadTest, ReplacesTheCardFileOnlyWhenAccepted) {
  const struct {
    const char* what;
    bool cardHasFile;
    bool downloaded;
    bool accepted;
    const char* after;    // the card file's text, "-" for none
    const char* listing;  // what the folder holds afterwards
  } cases[] = {
      {"accepted over the card's file", true, true, true, "new", "good.q_p;"},
      {"accepted, no file before", false, true, true, "new", "good.q_p;"},
      {"refused", true, true, false, "old", "good.q_p;"},
      {"refused, no file before", false, true, false, "-", ""},
      {"nothing came", true, false, false, "old", "good.q_p;"},
      {"nothing came, yet accepted", true, false, true, "old", "good.q_p;"},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path card = folder / "good.q_p";
    if (c.cardHasFile) write(card, "old");
    bool accepted = false;
    {
      CardDownload download(folder, "good.q_p");
      EXPECT_EQ(download.target(), card) << c.what;
      EXPECT_EQ(download.path().parent_path(), folder) << c.what;
      EXPECT_NE(download.path().filename().string().find("good.q_p"), std::string::npos) << c.what;
      EXPECT_NE(download.path().extension(), ".q_p") << "no listing takes it for a project";
      if (c.downloaded) write(download.path(), "new");
      if (c.cardHasFile) {
        EXPECT_EQ(textOf(card), "old") << c.what << ": untouched while it waits";
      }
      if (c.accepted) accepted = download.accept();
    }
    EXPECT_EQ(accepted, c.accepted && c.downloaded) << c.what;
    EXPECT_EQ(fs::exists(card) ? textOf(card) : std::string("-"), c.after) << c.what;
    EXPECT_EQ(listing(), c.listing) << c.what;
  }
}

}  // namespace
