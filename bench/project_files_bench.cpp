// Saving and opening a project of many members, beside GNU tar creating and
// extracting the same files in the same run, and the peak memory of the save.
//
//   project_files_bench            5,000 members of 4 kB, 200 and 1,000 members of 130 kB
//   project_files_bench --full     also 200 and 1,000 members of 1.3 MB (1.3 GB on disk)
//
// The same transfers through the real program's command port (Project_Set,
// Project_Save, Project_Load) are timed by bench/project_transfer.py.
//
// The project folder and the archives are in TMPDIR (default /tmp). Each case
// prints save and open times, tar's create and extract times, their ratios,
// and the peak resident set of a process that only saves (against one that
// does nothing, to show what the save itself adds).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "project/ExtractedArchiveTemporaryProject.h"

namespace fs = boost::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident set (kB) of a child that runs work; -1 when it failed.
template <typename Work>
long peakOfChild(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  struct rusage usage;
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

double timeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds(start);
}

void runCase(std::size_t members, std::size_t bytes) {
  const fs::path root = fs::temp_directory_path() / fs::unique_path("bench-%%%%-%%%%");
  fs::create_directories(root);
  std::printf("%zu members of %.2f MB (%.0f MB):\n", members, bytes / 1e6, members * bytes / 1e6);
  double save = 0, open = 0;
  long peakSave = 0, peakIdle = 0;
  {
    ExtractedArchiveTemporaryProject project;
    std::vector<uint8_t> data(bytes);
    for (std::size_t i = 0; i < members; ++i) {
      std::memset(data.data(), static_cast<int>(i & 0xFF), data.size());
      char name[64];
      std::snprintf(name, sizeof name, "cam/%010zu.bmp", i);
      if (!project.setFile(name, data)) {
        std::printf("  cannot write the members\n");
        return;
      }
    }
    data = std::vector<uint8_t>();
    const fs::path target = root / "p.q_p";
    auto start = std::chrono::steady_clock::now();
    if (!project.saveArchiveTo(target)) std::printf("  save failed\n");
    save = seconds(start);
    fs::remove(target);
    peakSave = peakOfChild([&] { return project.saveArchiveTo(root / "child.q_p"); });
    peakIdle = peakOfChild([] { return true; });
    fs::rename(root / "child.q_p", target);

    {
      // Timed without the removal of the folder afterwards, as tar -x is.
      start = std::chrono::steady_clock::now();
      ExtractedArchiveTemporaryProject opened(target);
      open = seconds(start);
    }

    const double tarCreate =
        timeCommand("tar -cf " + (root / "gnu.tar").string() + " -C " + project.folder().string() + " cam");
    fs::create_directories(root / "x");
    const double tarExtract =
        timeCommand("tar -xf " + (root / "gnu.tar").string() + " -C " + (root / "x").string());
    std::printf("  save %.3f s   tar -c %.3f s   ratio %.2f\n", save, tarCreate, save / tarCreate);
    std::printf("  open %.3f s   tar -x %.3f s   ratio %.2f\n", open, tarExtract, open / tarExtract);
    std::printf("  peak RSS of a save %.1f MB (a process that does nothing: %.1f MB; largest member %.2f MB)\n",
                peakSave / 1024.0, peakIdle / 1024.0, bytes / 1e6);
  }
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
  runCase(5000, 4 * 1000);
  runCase(200, 130 * 1000);
  runCase(1000, 130 * 1000);
  if (full) {
    runCase(200, 1300 * 1000);
    runCase(1000, 1300 * 1000);
  }
  return 0;
}
