#pragma once
// The command-thread requests the browser half makes: the request API with the web
// server's thread id, built by the composition root and handed to the browser half
// when it is made. Each gives 0 for an OK answer; a call that is not set fails
// with 1.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace WebVisualization {

struct CommandRequests {
  std::function<int(const std::string& file)> loadProject;
  std::function<int(const std::string& file)> saveProject;
  std::function<int()> trigger;
  std::function<int(const std::vector<uint8_t>& bytes, const std::string& name)> saveUserImage;
  std::function<int(std::vector<uint8_t>& bytes, const std::string& name)> getUserImage;
  // Deletes one user image of the open project without waiting for it.
  std::function<void(const std::string& name)> deleteImage;
};

// `call(args...)`, or 1 when it is not set.
template <typename F, typename... Args>
int s32Ask(const F& call, Args&&... args) {
  return call ? call(std::forward<Args>(args)...) : 1;
}

}  // namespace WebVisualization
