/*
 * Starts the host with pipes on its standard input and output and trades command lines for reply
 * lines. Incoming bytes gather in m_buffer until a newline completes a line; next() hands out
 * reply lines and sets all others aside in m_other. call() returns only the first reply, so
 * further replies to a command must be fetched with next() before the following call(), or answers
 * and commands fall out of step. finish() ends the host in an orderly way, while the destructor
 * kills one that is still running.
 */
#include "tests/plugin/support/HostProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kestrel_test {
namespace {

constexpr int kLineTimeoutMs = 20000;

}  // namespace

std::string hostPreload() {
  std::string preload = KESTREL_PRELOAD_RUNTIME;
  if (!preload.empty()) preload += ':';
  return preload + KESTREL_FAKEFPGA_PATH;
}

HostProcess::HostProcess(const std::vector<std::string>& environment) {
  // A host that died must fail the test, not kill it.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // These pointers refer into the strings of `env`, so they are taken only after its last
  // insertion, which could move them.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // If the child kept the write end of its own input, closing m_in would never give it end of
  // file.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = KESTREL_HOST_PATH;
  char* argv[] = {program.data(), nullptr};
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  m_in = in[1];
  m_out = out[0];
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
}

HostProcess::~HostProcess() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  if (m_in >= 0) ::close(m_in);
  if (m_out >= 0) ::close(m_out);
}

std::string HostProcess::readLine() {
  for (;;) {
    const size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    pollfd p{m_out, POLLIN, 0};
    const int ready = ::poll(&p, 1, kLineTimeoutMs);
    if (ready == 0) throw std::runtime_error("host did not answer in time");
    if (ready < 0 && errno == EINTR) continue;
    char chunk[65536];
    // One read may bring part of a line or several lines; what follows the first newline waits in
    // m_buffer for later calls.
    const ssize_t n = ::read(m_out, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("host closed its output");
    m_buffer.append(chunk, static_cast<size_t>(n));
  }
}

std::string HostProcess::next() {
  for (;;) {
    std::string line = readLine();
    if (line.rfind("@ ", 0) == 0) return line.substr(2);
    m_other.push_back(line);
  }
}

std::string HostProcess::call(const std::string& command) {
  const std::string line = command + "\n";
  if (::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("host input closed");
  }
  return next();
}

int HostProcess::finish() {
  ::close(m_in);
  m_in = -1;
  // Collect what the library printed before it went.
  try {
    // The loop ends when readLine() throws, at end of output or on timeout. Unread replies land in
    // m_other too, with their "@ " prefix.
    for (;;) m_other.push_back(readLine());
  } catch (const std::runtime_error&) {
  }
  int status = 0;
  // Checks every 100 ms and kills the host once after about 10 seconds, then goes on until it is
  // reaped. The result is waitpid's raw status, to be read with WIFEXITED and WEXITSTATUS.
  for (int waited = 0; ::waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 100) ::kill(m_pid, SIGKILL);
    ::usleep(100000);
  }
  // Keeps the destructor from signalling a process id that the system may have given to another
  // process.
  m_pid = -1;
  return status;
}

}  // namespace kestrel_test
