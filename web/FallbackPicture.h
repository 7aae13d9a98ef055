#pragma once
// The picture the live image shows when no camera image can be had.

#include <cstdint>
#include <vector>

// A white baseline JPEG of 736 by 480 pixels, three colour components; made
// once, on first use, and never changed.
const std::vector<uint8_t>& white_vexalo_jpg();
