#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "tests/utils/PrivateRoots.h"
#include "utils/FolderRemover.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

namespace {

class FolderRemoverTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_within);
    m_fd.reset(::open(m_within.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(m_fd.isValid());
  }

  // A project's working folder: files, a subfolder, and links out of it.
  fs::path filledFolder(const std::string& name) {
    const fs::path folder = m_within / name;
    fs::create_directories(folder / "images");
    for (int i = 0; i < 50; ++i) std::ofstream(folder / ("member" + std::to_string(i))) << i;
    std::ofstream(folder / "images" / "a.bmp") << "bmp";
    fs::create_symlink(m_outside, folder / "link-to-file");
    fs::create_directory_symlink(m_outside.parent_path(), folder / "images" / "link-to-folder");
    return folder;
  }

  const PrivateRoots m_roots;
  const fs::path m_within = m_roots.roots().tempParent / "work";
  const fs::path m_outside = [this] {
    const fs::path file = m_roots.roots().tempParent / "outside" / "keep.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "kept";
    return file;
  }();
  UniqueFd m_fd;
};

}  // namespace

TEST_F(FolderRemoverTest, AFolderHandedOverLeavesItsNameAtOnceAndGoesWithoutFollowingALink) {
  const fs::path folder = filledFolder("project");
  {
    FolderRemover remover;
    ASSERT_TRUE(remover.removeLater(m_fd.get(), "project"));
    // The name is free for the next project before anything is removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    fs::create_directory(folder);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_within / ("project" + std::string(FolderRemover::kAside)))));
  EXPECT_TRUE(fs::is_directory(folder));  // the new one under the old name stays
  std::ifstream kept(m_outside);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
}

TEST_F(FolderRemoverTest, ItsEndRemovesEveryFolderStillQueued) {
  FolderRemover* remover = new FolderRemover;
  for (int i = 0; i < 8; ++i) {
    filledFolder("p" + std::to_string(i));
    ASSERT_TRUE(remover->removeLater(m_fd.get(), "p" + std::to_string(i)));
  }
  delete remover;
  EXPECT_TRUE(fs::is_empty(m_within));
}

TEST_F(FolderRemoverTest, AFolderThatCannotBeRenamedIsLeftToTheCaller) {
  FolderRemover remover;
  EXPECT_FALSE(remover.removeLater(m_fd.get(), "missing"));
  EXPECT_EQ(remover.pending(), 0u);
}
