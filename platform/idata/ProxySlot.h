#pragma once
// The class-wide slot of an output device's proxy. Installing a proxy releases the
// previous one. Safe for any thread.

#include <memory>
#include <mutex>

template <typename Proxy>
class ProxySlot {
 public:
  void set(std::shared_ptr<Proxy> proxy) {
    std::shared_ptr<Proxy> previous;
    {
      std::lock_guard<std::mutex> lock(m_oMutex);
      previous.swap(m_poProxy);
      m_poProxy = std::move(proxy);
    }
    // The previous proxy goes after the lock: its release may close a server.
  }
  std::shared_ptr<Proxy> get() const {
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_poProxy;
  }

 private:
  mutable std::mutex m_oMutex;
  std::shared_ptr<Proxy> m_poProxy;  // guarded by m_oMutex
};
