#include <thread>

#include "utils/Env.h"

namespace {

class RealEnv final : public Env {
 public:
  SystemTime now() override { return std::chrono::system_clock::now(); }
  SteadyTime steadyNow() override { return std::chrono::steady_clock::now(); }
  void sleepUntil(SteadyTime deadline) override { std::this_thread::sleep_until(deadline); }
  bool waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline,
                 const std::function<bool()>& ready) override REQUIRES(mutex) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return ready();
    return cv.waitFor(mutex, left, ready);
  }
  std::chrono::milliseconds pollTimeout(SteadyTime deadline) override {
    // Never negative, and rounded up so that the wait does not end just before it.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
  }
  const EnvRoots& roots() const override { return m_oRoots; }

 private:
  const EnvRoots m_oRoots{};
};

}  // namespace

Env& Env::real() {
  static RealEnv env;
  return env;
}
