#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "platform/archive/Archiver.h"
#include "project/ExtractedArchiveTemporaryProject.h"
#include "project/WriteOnlyFilesystemArchiveProject.h"

namespace {

namespace fs = boost::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class FileContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oRoot = fs::temp_directory_path() / fs::unique_path("containers-%%%%-%%%%");
    fs::create_directories(m_oRoot);
  }
  void TearDown() override { fs::remove_all(m_oRoot); }
  fs::path m_oRoot;
};

TEST_F(FileContainers, NamesOutsideTheContainerAreRefusedOnEveryOperation) {
  ExtractedArchiveTemporaryProject extracted;
  WriteOnlyFilesystemArchiveProject writeOnly(m_oRoot / "w.q_p");
  const fs::path sentinel = extracted.folder().parent_path() / "x";
  const bool sentinelBefore = fs::exists(sentinel);
  const char* names[] = {"/etc/x", "../x", "a/../../x", "Visu_Images/../meta.xml", "", ".", "./a"};
  std::vector<uint8_t> bytes;
  for (const char* name : names) {
    for (FileContainerInterface* c : {static_cast<FileContainerInterface*>(&extracted),
                                      static_cast<FileContainerInterface*>(&writeOnly)}) {
      EXPECT_FALSE(c->setFile(name, {1})) << name;
      EXPECT_FALSE(c->getFile(name, bytes)) << name;
      EXPECT_FALSE(c->removeFile(name)) << name;
      EXPECT_FALSE(c->removeDirectory(name)) << name;
    }
  }
  EXPECT_EQ(fs::exists(sentinel), sentinelBefore);
  EXPECT_EQ(extracted.listFiles().size(), 0u);
  struct stat st;
  ASSERT_EQ(::stat(extracted.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileContainers, ASaveListsInPathOrderForGnuTarAndReadsBackInPython) {
  ExtractedArchiveTemporaryProject container;
  ASSERT_TRUE(container.setFile("b", bytesOf("bee")));
  ASSERT_TRUE(container.setFile("a/x", bytesOf("ax")));
  ASSERT_TRUE(container.setFile("content/e1", std::vector<uint8_t>{0, 255, 10}));
  const fs::path target = m_oRoot / "missing" / "p.q_p";
  ASSERT_TRUE(container.saveArchiveTo(target));
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  EXPECT_EQ(run("tar -tf " + target.string()), "a/x\nb\ncontent/e1\n");
  EXPECT_EQ(run("python3 -c \"import tarfile,sys;t=tarfile.open('" + target.string() +
                "');sys.stdout.write(repr([(m.name,t.extractfile(m).read()) for m in t]))\""),
            "[('a/x', b'ax'), ('b', b'bee'), ('content/e1', b'\\x00\\xff\\n')]");
  // The container removes a folder with what is below it, and nothing else.
  EXPECT_TRUE(container.removeDirectory("content"));
  EXPECT_EQ(container.listFiles().size(), 2u);
}

TEST_F(FileContainers, AnEmptyContainerReplacesTheTargetWithAnEmptyArchive) {
  const fs::path target = m_oRoot / "p.q_p";
  std::ofstream(target.string()) << "old";
  ExtractedArchiveTemporaryProject container;
  ASSERT_TRUE(container.saveArchiveTo(target));
  EXPECT_EQ(run("tar -tf " + target.string()), "");
  EXPECT_GT(fs::file_size(target), 0u);
}

TEST_F(FileContainers, AHostileArchiveExtractsOnlyItsRegularFilesInside) {
  const fs::path archive = m_oRoot / "evil.tar";
  const fs::path outside = m_oRoot / "abs_evil";
  const std::string script =
      "import tarfile,io\n"
      "t=tarfile.open('" + archive.string() + "','w')\n"
      "def add(name,data=b'x',kind=tarfile.REGTYPE,link=''):\n"
      "  i=tarfile.TarInfo(name);i.type=kind;i.linkname=link;i.size=len(data) if kind==tarfile.REGTYPE else 0\n"
      "  t.addfile(i,io.BytesIO(data) if kind==tarfile.REGTYPE else None)\n"
      "add('../evil')\n"
      "add('" + outside.string() + "')\n"
      "add('lnk',kind=tarfile.SYMTYPE,link='/etc')\n"
      "add('hard',kind=tarfile.LNKTYPE,link='/etc/passwd')\n"
      "add('ok',b'fine')\n"
      "t.close()\n";
  std::ofstream(m_oRoot.string() + "/make.py") << script;
  ASSERT_EQ(std::system(("python3 " + m_oRoot.string() + "/make.py").c_str()), 0);

  ExtractedArchiveTemporaryProject container(archive);
  const PathList files = container.listFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.exists("ok"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(container.folder().parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(container.folder() / "lnk")));
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(container.getFile("lnk/passwd", bytes));
  EXPECT_FALSE(container.getFile("hard", bytes));
  EXPECT_TRUE(container.getFile("ok", bytes));
  EXPECT_EQ(bytes, bytesOf("fine"));
}

TEST_F(FileContainers, AWriteOnlyArchiveKeepsEveryStoreInOrder) {
  const fs::path target = m_oRoot / "rec.q_p";
  {
    WriteOnlyFilesystemArchiveProject container(target);
    EXPECT_TRUE(container.setFile("m", bytesOf("1")));
    EXPECT_TRUE(container.setFile("n", bytesOf("2")));
    EXPECT_TRUE(container.setFile("m", bytesOf("3")));
    EXPECT_EQ(container.listFiles().size(), 0u);
    std::vector<uint8_t> bytes{7};
    EXPECT_FALSE(container.getFile("m", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{7});
    EXPECT_TRUE(container.saveArchiveTo(target));
    EXPECT_FALSE(container.saveArchiveTo(m_oRoot / "other.q_p"));
  }
  EXPECT_EQ(run("tar -tf " + target.string()), "m\nn\nm\n");
  ExtractedArchiveTemporaryProject back(target);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(back.getFile("m", bytes));
  EXPECT_EQ(bytes, bytesOf("3"));
}

TEST_F(FileContainers, RecordingWhereTheCardIsGoneOrFullReportsFailure) {
  const fs::path folder = m_oRoot / "card";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0500);
  {
    WriteOnlyFilesystemArchiveProject readOnly(folder / "rec.q_p");
    // Root passes the folder's permission; then the file opened and may store.
    if (::geteuid() != 0) {
      EXPECT_FALSE(readOnly.setFile("m", bytesOf("1")));
      EXPECT_FALSE(readOnly.saveArchiveTo(folder / "rec.q_p"));
    }
  }
  ::chmod(folder.c_str(), 0700);
  WriteOnlyFilesystemArchiveProject missing(m_oRoot / "gone" / "rec.q_p");
  EXPECT_FALSE(missing.setFile("m", bytesOf("1")));
  EXPECT_FALSE(missing.saveArchiveTo(m_oRoot / "gone" / "rec.q_p"));
  WriteOnlyFilesystemArchiveProject full("/dev/full");
  EXPECT_FALSE(full.setFile("m", std::vector<uint8_t>(100000, 1)));
  EXPECT_FALSE(full.setFile("n", bytesOf("1")));
  EXPECT_FALSE(full.saveArchiveTo("/dev/full"));
}

TEST(IsTeachPlusImage, OnlyTheCameraPrefix) {
  EXPECT_TRUE(isTeachPlusImage("IDataDevCamera"));
  EXPECT_TRUE(isTeachPlusImage("IDataDevCameraX"));
  EXPECT_FALSE(isTeachPlusImage("IDataDev"));
  EXPECT_FALSE(isTeachPlusImage("idatadevcamera"));
  EXPECT_FALSE(isTeachPlusImage(""));
}

}  // namespace
