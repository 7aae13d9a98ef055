/*
 * Runs two file containers against real folders and real tar files: one keeps its members unpacked
 * in a working folder and packs them on a save, the other appends each store to its archive at
 * once. Every fixture test works in a scratch folder of its own, which is deleted afterwards
 * together with the small tmpfs some tests mount in it. Results are mostly judged from outside the
 * containers, by GNU tar, python3, file modes, locks and directory listings. The later tests turn
 * to the private parent of the working folders: which leftovers the start clears, and which
 * temporary folders are refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include <sys/mount.h>

#include "platform/archive/Archiver.h"
#include "project/ExtractedArchiveTemporaryProject.h"
#include "project/ProjectWorkFolders.h"
#include "project/WriteOnlyFilesystemArchiveProject.h"
#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"
#include "utils/UniqueFd.h"

namespace {

namespace fs = boost::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Commands start in "/": the build folder may lie below the /tmp these tests
// cover, and a python3 shim (pyenv) that enters its working folder would fail.
std::string run(const std::string& command) {
  // Only standard output is collected and the exit status is dropped, so a failed command shows as
  // missing text. A caller that needs proof of success adds its own marker, as "&& echo made" does
  // further down.
  std::string out;
  FILE* pipe = ::popen(("cd / && " + command).c_str(), "r");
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
    OMBREL_REQUIRE_FAKE_ROOTS();
    // Each % becomes a random hex digit, so test processes running side by side do not share a
    // folder.
    m_oRoot = fs::temp_directory_path() / fs::unique_path("containers-%%%%-%%%%");
    fs::create_directories(m_oRoot);
  }
  // The unmount comes first because a mount point cannot be removed. MNT_DETACH lets it succeed
  // even while a file in the tmpfs is still open, and its result is ignored since many tests mount
  // nothing there.
  void TearDown() override {
    ::umount2((m_oRoot / "small").c_str(), MNT_DETACH);
    fs::remove_all(m_oRoot);
  }
  fs::path m_oRoot;
};

TEST_F(FileContainers, NamesOutsideTheContainerAreRefusedOnEveryOperation) {
  ExtractedArchiveTemporaryProject extracted;
  WriteOnlyFilesystemArchiveProject writeOnly(m_oRoot / "w.q_p");
  // This is where "../x" would land if it were joined to the working folder. Its state is compared
  // with the one before, as the parent is shared with other working folders and might already hold
  // an "x".
  const fs::path sentinel = extracted.folder().parent_path() / "x";
  const bool sentinelBefore = fs::exists(sentinel);
  // The names cover absolute paths, climbing out at once or after a step down, the folder itself
  // and the empty name. "Visu_Images/../meta.xml" and "./a" would resolve to places inside, yet
  // are refused too: a name must already be in its plain form.
  const char* names[] = {"/etc/x", "../x", "a/../../x", "Visu_Images/../meta.xml", "", ".", "./a"};
  std::vector<uint8_t> bytes;
  for (const char* name : names) {
    for (FileContainerInterface* c : {static_cast<FileContainerInterface*>(&extracted),
                                      static_cast<FileContainerInterface*>(&writeOnly)}) {
      EXPECT_FALSE(c->setFile(name, {1})) << name;
      // The write-only container returns false here for stored names as well, so for it the
      // setFile above is what shows that the name was refused.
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
  // The members are stored as b, a/x, content/e1 and expected back as a/x, b, content/e1, so the
  // archive follows path order and not the order of the stores.
  ASSERT_TRUE(container.setFile("b", bytesOf("bee")));
  ASSERT_TRUE(container.setFile("a/x", bytesOf("ax")));
  // A zero, a byte above ASCII and a newline show that the data is not treated as text on its way
  // through the archive.
  ASSERT_TRUE(container.setFile("content/e1", std::vector<uint8_t>{0, 255, 10}));
  // The folder "missing" does not exist yet, so the save has to create it.
  const fs::path target = m_oRoot / "missing" / "p.q_p";
  ASSERT_TRUE(container.saveArchiveTo(target));
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  // The listing holds files only; "a" and "content" get no entries of their own.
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
  // A tar that failed would print nothing as well. The size check that follows rules out an empty
  // file: a tar archive without members still has its closing blocks.
  EXPECT_EQ(run("tar -tf " + target.string()), "");
  EXPECT_GT(fs::file_size(target), 0u);
}

// A save that cannot be completed leaves the project that was there, and
// nothing half-written beside it.
TEST_F(FileContainers, AFailedSaveLeavesTheOldTargetAndNoTemporary) {
  // Only the target lies on the small tmpfs. The working folder stays in the normal temporary
  // folder, so the 300000 bytes are stored without trouble and it is the save into 64k that fails.
  const fs::path small = m_oRoot / "small";
  fs::create_directories(small);
  ASSERT_TRUE(fake_roots::mountTmpfs(small.c_str(), "size=64k"));
  const struct {
    const char* what;
    fs::path target;
    std::size_t bytes;
    bool removeBehind;  // the member's file goes behind the container's back
  } cases[] = {
      {"no space left", small / "p.q_p", 300000, false},
      {"member unreadable", m_oRoot / "p.q_p", 10, true},
  };
  for (const auto& c : cases) {
    std::ofstream(c.target.string()) << "old";
    ExtractedArchiveTemporaryProject container;
    ASSERT_TRUE(container.setFile("a", std::vector<uint8_t>(10, 1)));
    ASSERT_TRUE(container.setFile("b", std::vector<uint8_t>(c.bytes, 2)));
    // The container still lists "b", so the save gets as far as packing it and then finds no file
    // to read. The 10 bytes keep space from being the cause.
    if (c.removeBehind) fs::remove(container.folder() / "b");
    EXPECT_FALSE(container.saveArchiveTo(c.target)) << c.what;
    std::ifstream in(c.target.string());
    // The old text must still be there in full, which holds only if the target is left alone until
    // the new archive is complete.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old")
        << c.what;
    EXPECT_FALSE(fs::exists(c.target.string() + ".tmp")) << c.what;
  }
  // Written whole, but nothing can be moved over a folder.
  const fs::path folder = m_oRoot / "folder.q_p";
  // The subfolder would reveal a save that cleared the folder to make room for its file.
  fs::create_directories(folder / "kept");
  ExtractedArchiveTemporaryProject container;
  ASSERT_TRUE(container.setFile("a", bytesOf("a")));
  EXPECT_FALSE(container.saveArchiveTo(folder));
  EXPECT_TRUE(fs::is_directory(folder / "kept"));
  EXPECT_FALSE(fs::exists(folder.string() + ".tmp"));
}

// The ".tmp" a save writes is held while it is written: a killed save's
// leftover gives way to the next save, another running process's save is left
// to it, and the start's sweep tells the two apart.
TEST_F(FileContainers, ASavesTemporaryIsHeldFromOthersAndALeftOneGivesWay) {
  const fs::path target = m_oRoot / "p.q_p";
  const fs::path temporary = target.string() + ".tmp";
  std::ofstream(target.string()) << "old";
  // Nobody holds a lock on this file, which is what marks it as left behind.
  std::ofstream(temporary.string()) << "left by a killed save";
  ExtractedArchiveTemporaryProject container;
  ASSERT_TRUE(container.setFile("a", bytesOf("a")));
  ASSERT_TRUE(container.saveArchiveTo(target));
  EXPECT_EQ(run("tar -tf " + target.string()), "a\n");
  EXPECT_FALSE(fs::exists(temporary));

  // Another process's save under way: its lock, on a descriptor of its own.
  std::ofstream(temporary.string()) << "another's";
  // A flock belongs to the open file description, not to the process. A lock taken through this
  // separate open therefore blocks the save below just as one from another process would. The
  // descriptor lives to the end of the test, so the lock also covers the sweep.
  const UniqueFd other(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  const uintmax_t saved = fs::file_size(target);
  EXPECT_FALSE(container.saveArchiveTo(target));
  EXPECT_EQ(fs::file_size(target), saved);
  // A second leftover without a lock, so that the one sweep meets both kinds: this one must go and
  // the locked one must stay with its content.
  std::ofstream(m_oRoot / "x.q_p.tmp") << "left";
  ExtractedArchiveTemporaryProject::removeUnfinishedSaves(m_oRoot);
  std::ifstream in(temporary.string());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "another's");
  EXPECT_FALSE(fs::exists(m_oRoot / "x.q_p.tmp"));
}

TEST_F(FileContainers, AHostileArchiveExtractsOnlyItsRegularFilesInside) {
  const fs::path archive = m_oRoot / "evil.tar";
  const fs::path outside = m_oRoot / "abs_evil";
  // Python's tarfile writes member names and link targets as given, so it can build entries that
  // climb out, are absolute or point at system files. Only regular members carry data; the link
  // entries get size 0.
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
  // The script and all paths in it are absolute because run() changes to "/" first.
  std::ofstream(m_oRoot.string() + "/make.py") << script;
  ASSERT_EQ(run("python3 " + m_oRoot.string() + "/make.py && echo made"), "made\n");

  ExtractedArchiveTemporaryProject container(archive);
  const PathList files = container.listFiles();
  // Unwanted members are skipped and do not make the constructor throw, so the one good file of
  // the five is still available.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.exists("ok"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(container.folder().parent_path() / "evil"));
  // symlink_status looks at the entry itself. A plain exists() would follow the link and report on
  // its target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(container.folder() / "lnk")));
  std::vector<uint8_t> bytes;
  // Had the link been extracted, this name would read /etc/passwd through it.
  EXPECT_FALSE(container.getFile("lnk/passwd", bytes));
  EXPECT_FALSE(container.getFile("hard", bytes));
  EXPECT_TRUE(container.getFile("ok", bytes));
  EXPECT_EQ(bytes, bytesOf("fine"));
}

TEST_F(FileContainers, AWriteOnlyArchiveKeepsEveryStoreInOrder) {
  const fs::path target = m_oRoot / "rec.q_p";
  {
    // The scope ends the container's life before tar and the second container read the file.
    WriteOnlyFilesystemArchiveProject container(target);
    EXPECT_TRUE(container.setFile("m", bytesOf("1")));
    EXPECT_TRUE(container.setFile("n", bytesOf("2")));
    EXPECT_TRUE(container.setFile("m", bytesOf("3")));
    EXPECT_EQ(container.listFiles().size(), 0u);
    // The 7 shows that a refused read leaves the caller's buffer as it was.
    std::vector<uint8_t> bytes{7};
    EXPECT_FALSE(container.getFile("m", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{7});
    // The data is already in the file the container was built on, so a save succeeds for that path
    // and is refused for another one.
    EXPECT_TRUE(container.saveArchiveTo(target));
    EXPECT_FALSE(container.saveArchiveTo(m_oRoot / "other.q_p"));
  }
  // Stores are only appended: the second "m" does not replace the first, and both remain in the
  // archive.
  EXPECT_EQ(run("tar -tf " + target.string()), "m\nn\nm\n");
  ExtractedArchiveTemporaryProject back(target);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(back.getFile("m", bytes));
  // The extraction goes through the members in order, so the later "m" overwrites the earlier one
  // and "3" wins over "1".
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
      // The constructor does not report that the file could not be created; the first store and
      // the save do.
      EXPECT_FALSE(readOnly.setFile("m", bytesOf("1")));
      EXPECT_FALSE(readOnly.saveArchiveTo(folder / "rec.q_p"));
    }
  }
  ::chmod(folder.c_str(), 0700);
  // Unlike a save of the extracted container, recording does not create a missing folder.
  WriteOnlyFilesystemArchiveProject missing(m_oRoot / "gone" / "rec.q_p");
  EXPECT_FALSE(missing.setFile("m", bytesOf("1")));
  EXPECT_FALSE(missing.saveArchiveTo(m_oRoot / "gone" / "rec.q_p"));
  // /dev/full opens like a normal file but fails each write for lack of space, which stands for a
  // card that fills up while recording. The small store and the save after the first failure must
  // report it too.
  WriteOnlyFilesystemArchiveProject full("/dev/full");
  EXPECT_FALSE(full.setFile("m", std::vector<uint8_t>(100000, 1)));
  EXPECT_FALSE(full.setFile("n", bytesOf("1")));
  EXPECT_FALSE(full.saveArchiveTo("/dev/full"));
}

// The kept list of members stands in for a listing of the folder: it must
// always name exactly what is there.
TEST_F(FileContainers, TheMemberListFollowsEveryChangeAsTheFolderDoes) {
  const fs::path archive = m_oRoot / "p.tar";
  {
    Archive::Archiver writer(archive.string(), "w", 0);
    // Five members go in and four are listed. "./content/e1" and "content//e2" come out in their
    // plain form, unlike setFile, which refuses such a name as "./a". "x.new" is left out of the
    // list.
    for (const char* name : {"meta.xml", "./content/e1", "content//e2", "cam/0000000000.bmp", "x.new"}) {
      writer.push_back(name, bytesOf(name));
    }
    ASSERT_TRUE(writer.close());
  }
  ExtractedArchiveTemporaryProject container(archive);
  auto onDisk = [&] {
    PathList files;
    for (const fs::path& p : FileSystem::listFiles(container.folder())) {
      const fs::path relative = FileSystem::relativeTo(p, container.folder());
      // Names ending in ".new" are skipped here because the container does not list them either;
      // otherwise "x.new" could make the two sides differ.
      if (relative.extension() != ".new") files.add(relative);
    }
    return std::vector<fs::path>(files.begin(), files.end());
  };
  auto listed = [&] {
    const PathList files = container.listFiles();
    return std::vector<fs::path>(files.begin(), files.end());
  };
  EXPECT_EQ(listed(), (std::vector<fs::path>{"cam/0000000000.bmp", "content/e1", "content/e2", "meta.xml"}));
  EXPECT_EQ(listed(), onDisk());
  // The order matters, as each step builds on the folder the earlier ones left. The fifth stores
  // into "content" after the fourth removed it, so the folder and its list entry have to come
  // back.
  const std::function<bool()> steps[] = {
      [&] { return container.setFile("content/e3", bytesOf("3")); },
      [&] { return container.setFile("Visu_Images/logo", bytesOf("l")); },
      [&] { return container.removeFile("meta.xml"); },
      [&] { return container.removeDirectory("content"); },
      [&] { return container.setFile("content/e1", bytesOf("again")); },
      [&] { return container.removeDirectory("cam"); },
  };
  for (std::size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    // The run stops at a failed step, since the comparisons after it would mean nothing.
    ASSERT_TRUE(steps[i]()) << "step " << i;
    EXPECT_EQ(listed(), onDisk()) << "after step " << i;
  }
  // Upper case sorts before lower case, so "Visu_Images" comes ahead of "content". The old
  // "content/e2" and "content/e3" must not return with the new "content/e1".
  EXPECT_EQ(listed(), (std::vector<fs::path>{"Visu_Images/logo", "content/e1"}));
}

// A project that cannot be extracted whole is no project: nothing of it may be
// taken, and its folder goes at once.
TEST_F(FileContainers, AnArchiveThatCannotBeExtractedWholeOpensNothing) {
  const fs::path big = m_oRoot / "big.tar";
  {
    Archive::Archiver writer(big.string(), "w", 0);
    writer.push_back("meta.xml", bytesOf("m"));
    writer.push_back("content/tree", std::vector<uint8_t>(300000, 't'));
    ASSERT_TRUE(writer.close());
  }
  const fs::path cut = m_oRoot / "cut.tar";
  {
    const std::vector<uint8_t> whole = [&] {
      std::ifstream in(big.string(), std::ios::binary);
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // 100000 bytes end inside content/tree, whose data alone is 300000 bytes. "meta.xml" lies
    // whole before the cut, so a first member does extract before the failure.
    std::ofstream(cut.string(), std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 100000);
  }
  // The parent is looked up at each call because it follows TMPDIR, which one case changes.
  auto foldersBelowTheParent = [] {
    std::size_t n = 0;
    boost::system::error_code ec;
    for (fs::directory_iterator it(ProjectWorkFolders::parent(), ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  };
  // A temporary folder too small for the project.
  const fs::path small = m_oRoot / "small";
  fs::create_directories(small);
  // 128k cannot hold the 300000 bytes of content/tree, though the archive itself lies elsewhere
  // and is complete.
  ASSERT_TRUE(fake_roots::mountTmpfs(small.c_str(), "size=128k"));
  const struct {
    const char* what;
    fs::path archive;
    const char* tmpdir;
    const char* reason;
  } cases[] = {
      {"cut short", cut, nullptr, "extract content/tree"},
      {"no space left", big, small.c_str(), "No space left on device"},
  };
  for (const auto& c : cases) {
    if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir, 1);
    // Counted after TMPDIR is set, so that both counts look at the same parent.
    const std::size_t before = foldersBelowTheParent();
    try {
      // A constructor that throws gets no destructor call, so it has to remove its half-filled
      // folder itself. The equal counts below check that.
      ExtractedArchiveTemporaryProject container(c.archive);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const std::runtime_error& e) {
      // The message has to name the cause: the member being extracted when the archive ends early,
      // or the system's text when space runs out.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(foldersBelowTheParent(), before) << c.what;
    ::unsetenv("TMPDIR");
  }
}

TEST_F(FileContainers, WorkingFoldersLieInAPrivateFolderAndTheStartRemovesOnlyStaleOnes) {
  ExtractedArchiveTemporaryProject open;
  const fs::path own = open.folder().parent_path();
  EXPECT_EQ(own, ProjectWorkFolders::parent());
  // The temporary folder may be reached through a link, so it is resolved before the comparison.
  EXPECT_EQ(own.parent_path(), fs::canonical(fs::temp_directory_path()));
  EXPECT_EQ(own.filename().string().rfind("ombrel-projects.", 0), 0u) << own;
  struct stat info;
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  // The mask includes the setuid, setgid and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // What must survive: a file behind links planted where folders are looked for.
  const fs::path card = m_oRoot / "card";
  fs::create_directories(card / "saved");
  std::ofstream((card / "saved" / "a.q_p").string()) << "project";
  const fs::path tmp = own.parent_path();
  // To be removed, an entry needs a name with "ombrel-projects." and a suffix, must be a real
  // folder and must have no lock held on it. Each case that stays fails one of these: "inuse1" is
  // locked, "link01" is a link, "ombrel-projects" has no suffix and is a link as well, and
  // "not-ours" has another name.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool removed;
  } cases[] = {
      {"ombrel-projects.stale1", [](const fs::path& p) {
         fs::create_directories(p / "dead-beef" / "content");
         std::ofstream((p / "dead-beef" / "content" / "tree").string()) << "old";
         // A link to nowhere has to be deleted as a link; a removal that followed it would find
         // nothing and could leave the folder behind.
         fs::create_symlink("/nowhere", p / "dead-beef" / "link");
       }, true},
      {"ombrel-projects.inuse1", [](const fs::path& p) { fs::create_directories(p / "open"); }, false},
      {"ombrel-projects.link01", [&](const fs::path& p) { fs::create_directory_symlink(card, p); }, false},
      {"ombrel-projects", [&](const fs::path& p) { fs::create_directory_symlink(card, p); }, false},
      {"ombrel-projects.inner1", [&](const fs::path& p) {
         fs::create_directories(p);
         // This folder is removed while it holds a link to the card. Only the link may go, which
         // the last check on "a.q_p" confirms.
         fs::create_directory_symlink(card, p / "card");
       }, true},
      {"not-ours", [](const fs::path& p) { fs::create_directories(p); }, false},
  };
  for (const auto& c : cases) c.make(tmp / c.name);
  // Another running process holds the lock of its folder.
  const UniqueFd held(::open((tmp / "ombrel-projects.inuse1").c_str(), O_RDONLY | O_DIRECTORY));
  // The lock has to be held before the sweep starts, and it stays held until the test ends.
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  ProjectWorkFolders::setAsideStale();
  auto aside = [&](const char* name) { return own / (std::string(name) + FolderRemover::kAside); };
  for (const auto& c : cases) {
    // With symlink_status, a link that was left in place counts as present whatever it points to.
    EXPECT_EQ(!fs::exists(fs::symlink_status(tmp / c.name)), c.removed) << c.name;
    // A stale one waits inside ours until the ports listen.
    EXPECT_EQ(fs::is_directory(fs::symlink_status(aside(c.name))), c.removed) << c.name;
    // These lie directly in the shared temporary folder, outside m_oRoot, so TearDown would not
    // reach them. For a link only the link is removed, not the card behind it.
    if (!c.removed) fs::remove_all(tmp / c.name);
  }
  {
    // The inner scope makes the removal finish before the next loop looks for the set-aside
    // folders.
    ProjectWorkFolders::BackgroundRemoval removal(Env::real());
    ProjectWorkFolders::removeSetAside();
  }  // its end removes what it was handed
  for (const auto& c : cases) EXPECT_FALSE(fs::exists(fs::symlink_status(aside(c.name)))) << c.name;
  EXPECT_TRUE(fs::is_directory(open.folder()));
  EXPECT_TRUE(fs::exists(card / "saved" / "a.q_p"));
}

TEST_F(FileContainers, AWorkingFolderIsRefusedInATemporaryFolderOthersMayChange) {
  // First the folder is writable for all without the sticky bit, so any user could rename or
  // replace a working folder in it, and parent() throws. With 01777, the usual mode of /tmp, only
  // an entry's owner may do that, and the same folder is accepted.
  const fs::path open = m_oRoot / "open";
  fs::create_directories(open);
  ::chmod(open.c_str(), 0777);
  ::setenv("TMPDIR", open.c_str(), 1);
  EXPECT_THROW(ProjectWorkFolders::parent(), fs::filesystem_error);
  ::chmod(open.c_str(), 01777);
  // A second call succeeds after the first one threw, so the refusal is not remembered and TMPDIR
  // is looked at again.
  EXPECT_EQ(ProjectWorkFolders::parent().parent_path(), fs::canonical(open));
  ::unsetenv("TMPDIR");
}

// The name must begin with the whole prefix in exact case; whatever follows it does not matter.
TEST(IsTeachPlusImage, OnlyTheCameraPrefix) {
  EXPECT_TRUE(isTeachPlusImage("IDataDevCamera"));
  EXPECT_TRUE(isTeachPlusImage("IDataDevCameraX"));
  EXPECT_FALSE(isTeachPlusImage("IDataDev"));
  EXPECT_FALSE(isTeachPlusImage("idatadevcamera"));
  EXPECT_FALSE(isTeachPlusImage(""));
}

}  // namespace
