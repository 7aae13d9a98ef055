#pragma once
// What the web pages use of the rest of the program: the browser half of the
// visualization and the request API. Filled by the start-up code before the
// server starts and only read afterwards; an unset entry counts as a failed call
// (result 1), which lets the pages run before every part is there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MessageQueue/Message.h"

struct WebServices {
  // The browser half: reply bytes of one request body (empty when it fails).
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> processWebRequest;
  std::function<void()> tick;
  std::function<std::vector<std::string>()> getProjectFileNames;

  // The request API; results as the API gives them (0 success).
  std::function<int(char* buffer, unsigned len)> getActualProjectName;
  std::function<int(MessagePtr& image)> getCameraImage;
  std::function<int()> getSensorTypeInfo;  // 2 standard, 3 C-mount, 1 failure
  std::function<int()> reboot;
  std::function<int()> doNetworkReset;
  std::function<int()> loadConfiguration;
  std::function<int()> saveConfiguration;
  std::function<int(const char* file)> loadProject;
  std::function<int(uint32_t count)> globalTeachStart;
  std::function<int()> globalTeachCancel;
};

// The process-wide instance.
WebServices& webServices();

// Calls `f` with `args`, or gives `failure` when `f` is unset.
template <typename F, typename... A>
int s32CallService(const F& f, int failure, A&&... args) {
  return f ? f(std::forward<A>(args)...) : failure;
}
