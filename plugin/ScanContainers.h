#pragma once
// The container chain of a scan frame: ids, the table of known containers and
// the fixed payloads. All little-endian; values may sit at any byte offset, so
// every read goes through a copy.

#include <cstdint>
#include <cstring>

#include "plugin/ScanPicture.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frames are read in host byte order");

namespace Device {

enum ContainerId : uint32_t {
  MAIN_CONTAINER_ID = 0x021A01FF,
  GENERALDATAID = 0x021A0101,
  STATISTIC_DATA_ID = 0x021A0102,
  DESCRIPTOR_ID = 0x021A0103,
  TK_ROI_X_ID = 0x021A0201,
  TK_ROI_Z_ID = 0x021A0202,
  REGISTER_CAMERA_TKRA_ID = 0x021A0301,
  REGISTER_CAMERA_TKRB_ID = 0x021A0302,
  REGISTER_FPGA_TKRA_ID = 0x021A0401,
  REGISTER_FPGA_TKRB_ID = 0x021A0402,
  CAMERA_DATA_ID = 0x021A0501,
  CAMERA_DATA_ONE_CHANNEL_ID = 0x021A0502,
  SCAN_DATA_ID = 0x021A0601,
  SCAN_DATA_LIN_ID = 0x021A0602,
  SCAN_DATA_LIN_GENERAL_ID = 0x00000001,
  SCAN_DATA_LIN_SCALE_PARAMS_ID = 0x021A0801,
  CRCID = 0x021AFFFF,
};

constexpr uint32_t CONTAINER_HEADER_SIZE = 8;

enum class ContainerRole : uint8_t {
  Skip,      // a nested main container
  Remember,  // kept in its picture slot
  Reject,    // a format the decoder does not take: the frame is refused
};

struct ContainerInfo {
  uint32_t id;
  const char* name;
  ContainerRole role;
  const uint8_t* M2_GL_PIC_t::*slot;  // null unless remembered
  bool slotTakesPayload;              // the slot gets the payload, not the header
  uint32_t minSize;                   // header included: what the decoder reads of it
};

constexpr unsigned CONTAINER_KINDS = 17;
extern const ContainerInfo containerNames[CONTAINER_KINDS];

// Null for an id not in the table.
const ContainerInfo* findContainer(uint32_t id);

template <typename T>
inline T loadLE(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace Device

// GENERAL_DATA, header included.
struct __attribute__((packed)) GENERAL_DATA_t {
  uint32_t id;
  uint32_t size;
  uint16_t pictureCounter;
  uint32_t timestamp;
  uint32_t encoderA;
  uint32_t reserved0;
  uint32_t encoderB;
  uint32_t reserved1;
  uint8_t ioA;
  uint8_t ioB;
  uint8_t reserved2[20];
};
static_assert(sizeof(GENERAL_DATA_t) == 52, "GENERAL_DATA_t layout");

// STATISTIC_DATA, header included, up to the last byte the decoder reads.
struct __attribute__((packed)) STATISTIC_DATA_t {
  uint32_t id;
  uint32_t size;
  uint8_t reserved0[24];
  uint8_t sensorTemperature;
  uint8_t reserved1[2];
  uint8_t laserTemperature;
};
static_assert(sizeof(STATISTIC_DATA_t) == 36, "STATISTIC_DATA_t layout");
