#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "tests/utils/PrivateRoots.h"
#include "utils/Env.h"
#include "utils/FolderRemover.h"
#include "utils/Mutex.h"
#include "utils/TreeRemoval.h"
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
  fs::path aside(const std::string& name) const { return m_within / (name + FolderRemover::kAside); }

  UniqueFd m_fd;
};

// A removal that waits until it is let go, so the worker stays busy.
class Latch {
 public:
  FolderRemover::Removal removal() {
    return [this](int within, const char* name) {
      {
        MutexLock lock(m_oMutex);
        m_oOpened.wait(m_oMutex, [this]() REQUIRES(m_oMutex) { return m_bOpen; });
      }
      return removeTreeAt(within, name);
    };
  }
  void open() {
    {
      MutexLock lock(m_oMutex);
      m_bOpen = true;
    }
    m_oOpened.notifyAll();
  }

 private:
  Mutex m_oMutex;
  CondVar m_oOpened;
  bool m_bOpen GUARDED_BY(m_oMutex) = false;
};

}  // namespace

TEST_F(FolderRemoverTest, AFolderHandedOverLeavesItsNameAtOnceAndGoesWithoutFollowingALink) {
  const fs::path folder = filledFolder("project");
  {
    FolderRemover remover(Env::real());
    ASSERT_TRUE(remover.removeLater(m_fd.get(), "project", folder.string()));
    // The name is free for the next project before anything is removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    fs::create_directory(folder);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(aside("project"))));
  EXPECT_TRUE(fs::is_directory(folder));  // the new one under the old name stays
  std::ifstream kept(m_outside);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
}

TEST_F(FolderRemoverTest, ItsEndRemovesEveryFolderStillQueued) {
  FolderRemover* remover = new FolderRemover(Env::real(), 100);
  for (int i = 0; i < 8; ++i) {
    filledFolder("p" + std::to_string(i));
    ASSERT_TRUE(remover->removeLater(m_fd.get(), "p" + std::to_string(i), "p"));
  }
  delete remover;
  EXPECT_TRUE(fs::is_empty(m_within));
}

TEST_F(FolderRemoverTest, AFolderThatCannotBeRenamedIsLeftToTheCaller) {
  FolderRemover remover(Env::real());
  EXPECT_FALSE(remover.removeLater(m_fd.get(), "missing", "missing"));
  EXPECT_EQ(remover.waiting(), 0u);
}

TEST_F(FolderRemoverTest, PastItsBoundAReplacementWaitsForItsOwnRemovalAndAnAdoptedFolderDoesNot) {
  Latch latch;
  {
    FolderRemover remover(Env::real(), 2, latch.removal());
    for (const char* name : {"p0", "p1"}) {
      filledFolder(name);
      ASSERT_TRUE(remover.removeLater(m_fd.get(), name, name));
    }
    EXPECT_EQ(remover.waiting(), 2u);
    // The worker is stuck on p0: the third is gone before its call returns,
    // and the queue has not grown.
    filledFolder("p2");
    ASSERT_TRUE(remover.removeLater(m_fd.get(), "p2", "p2"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_within / "p2")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(aside("p2"))));
    EXPECT_EQ(remover.waiting(), 2u);
    EXPECT_TRUE(fs::is_directory(aside("p0")));
    EXPECT_TRUE(fs::is_directory(aside("p1")));
    // What an earlier run left is queued whatever the bound, never removed here.
    fs::rename(filledFolder("old"), aside("old"));
    remover.adopt(m_fd.get(), "old" + std::string(FolderRemover::kAside), "old");
    EXPECT_EQ(remover.waiting(), 3u);
    EXPECT_TRUE(fs::is_directory(aside("old")));
    latch.open();
  }
  EXPECT_TRUE(fs::is_empty(m_within));
}
