#pragma once
// What the plug-in knows of the scanner's FPGA driver: its files, its control
// requests and the records they fill. Every record starts with a size word that
// we set before the request and a ready driver answers with READY_MAGIC.

#include <linux/ioctl.h>

#include <cstdint>

struct FPGA_USER_PARAMS_t {
  uint32_t magicId;
  uint32_t shmPhysicalAddress;  // 0: no ring
  uint32_t shmSize;             // bytes of the ring's mapping
  uint32_t bufferCount;         // slots in the ring
  uint32_t frameSize;           // bytes per slot
  uint32_t writeIndex;          // the slot the driver writes next
  uint8_t reserved[104];
};
static_assert(sizeof(FPGA_USER_PARAMS_t) == 128, "FPGA_USER_PARAMS_t layout");

namespace Device {
namespace Fpga {

constexpr const char* DEVICE_PATH = "/dev/fpga";
constexpr const char* MEMORY_PATH = "/dev/mem";
constexpr const char* ACTION_PATH = "/sys/class/Keldra/fpga/action";

// The requests encode a size of 4 although their records are larger.
constexpr unsigned long REQUEST_USER_PARAMS = 0x40043C1B;
constexpr unsigned long REQUEST_XML_DESCRIPTOR = 0x40043C1A;
constexpr unsigned long REQUEST_REGS_CS0 = 0x40043C19;
static_assert(REQUEST_USER_PARAMS == _IOW('<', 27, uint32_t), "driver request");
static_assert(REQUEST_XML_DESCRIPTOR == _IOW('<', 26, uint32_t), "driver request");
static_assert(REQUEST_REGS_CS0 == _IOW('<', 25, uint32_t), "driver request");

constexpr uint32_t READY_MAGIC = 60;
constexpr uint32_t USER_PARAMS_SIZE = sizeof(FPGA_USER_PARAMS_t);
constexpr uint32_t XML_RECORD_SIZE = 0x20000;
constexpr uint32_t XML_TEXT_OFFSET = 16;
constexpr uint32_t REGS_RECORD_SIZE = 8200;
constexpr uint32_t REGS_DATA_OFFSET = 8;
constexpr uint32_t REGS_DATA_SIZE = 8192;

}  // namespace Fpga
}  // namespace Device
