#pragma once
// Runs the host program with the driver stand-in preloaded and talks to it
// line by line. Every wait is bounded.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrel_test {

class HostProcess {
public:
  // `environment` entries ("NAME=value") are added to this process's own.
  explicit HostProcess(const std::vector<std::string>& environment);
  ~HostProcess();

  // Sends one command and returns its first reply line (without "@ ").
  std::string call(const std::string& command);
  // The next reply line.
  std::string next();
  // Lines the library printed itself, so far.
  const std::vector<std::string>& otherOutput() const { return m_other; }
  // Closes its input and waits for it; its exit status.
  int finish();

  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

private:
  std::string readLine();

  pid_t m_pid = -1;
  int m_in = -1;   // its standard input
  int m_out = -1;  // its standard output
  std::string m_buffer;
  std::vector<std::string> m_other;
};

// The preload list for the host: the sanitizer runtime first when the
// build has one, then the driver stand-in.
std::string hostPreload();

}  // namespace kestrel_test
