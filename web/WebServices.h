#pragma once
// What the web server uses of the browser half of the visualization, which lives
// in a layer above it. Built by the start-up code and handed to the server when it
// is made, only read afterwards; an unset entry acts as a browser half that has
// nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WebServices {
  // The browser half: reply bytes of one request body (empty when it fails).
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> processWebRequest;
  std::function<void()> tick;
  std::function<std::vector<std::string>()> getProjectFileNames;
};
