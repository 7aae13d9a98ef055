#pragma once
// The process's real clocks, and the folders the start-up decided.

#include "utils/Env.h"

class RealEnv final : public Env {
 public:
  explicit RealEnv(EnvRoots roots = EnvRoots()) : m_oFiles(std::move(roots)) {}

  SystemTime now() override;
  SteadyTime steadyNow() override;
  void sleepUntil(SteadyTime deadline) override;
  bool waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline,
                 const std::function<bool()>& ready) override REQUIRES(mutex);
  std::chrono::milliseconds pollTimeout(SteadyTime deadline) override;
  const FileSystem& files() const override { return m_oFiles; }

  // The process's: Env::real(). Its roots are decided once by the start-up.
  static RealEnv& process();

  // Once, by the start-up, before any worker thread exists.
  void setRoots(EnvRoots roots) { m_oFiles = FileSystem(std::move(roots)); }

 private:
  FileSystem m_oFiles;  // set before any worker exists, only read after
};
