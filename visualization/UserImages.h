#pragma once
// The browser's logo and OK/NOK pictures (request kinds 17 to 20): stored in and
// fetched from the open project by the command thread. Each takes the verified
// Request and gives the reply's bytes; a missing table or field counts as empty.

#include <cstdint>
#include <vector>

#include "visualization/CommandRequests.h"

namespace WebVisualization {
namespace Fbs {
struct Request;
}

std::vector<uint8_t> setLogoImage(const Fbs::Request& request, const CommandRequests& api);
std::vector<uint8_t> getLogoImage(const Fbs::Request& request, const CommandRequests& api);
std::vector<uint8_t> saveOKNOKImages(const Fbs::Request& request, const CommandRequests& api);
std::vector<uint8_t> getOKNOKImages(const Fbs::Request& request, const CommandRequests& api);

}  // namespace WebVisualization
