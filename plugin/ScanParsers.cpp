/*
 * Copies header fields from a frame's fixed containers into the decoded scan and can dump the
 * container chain to the log. ParseRegistersFPGA has to run before ParseGeneral, because it
 * chooses which encoder count the latter reports. The field parsers take no length and rely on the
 * caller having checked the container sizes, while the dump is told how many bytes are readable.
 */
#include "plugin/ScanParsers.h"

#include <cstring>

#include "plugin/Log.h"
#include "plugin/ScanContainers.h"

namespace Device {

void ParseRegistersFPGA(const uint8_t* payload, EncoderType* type, DECODED_SCAN_t* scan) {
  if (!payload || !scan) return;
  scan->scannerState = payload[0];
  // A 24-bit little-endian number: bytes F4, 01, 00 give 500.
  scan->acquisitionLineTime =
      static_cast<uint32_t>(payload[2]) | static_cast<uint32_t>(payload[3]) << 8 |
      static_cast<uint32_t>(payload[4]) << 16;
  if (type) *type = payload[128] == 5 && payload[134] == 5 ? ENCODER_COUNT_A : ENCODER_COUNT_B;
}

void ParseGeneral(const uint8_t* general, EncoderType type, DECODED_SCAN_t* scan) {
  if (!general || !scan) return;
  GENERAL_DATA_t data;
  std::memcpy(&data, general, sizeof data);
  scan->pictureCounter = data.pictureCounter;
  scan->timestamp = data.timestamp;
  scan->encoder = type == ENCODER_COUNT_A ? data.encoderA : data.encoderB;
  auto bit = [](uint8_t byte, int n) { return static_cast<uint8_t>((byte >> n) & 1); };
  // Gathers bits 1 and 5 of ioA, then of ioB, into bits 0 to 3. With ioA 0x22 and ioB 0x02 the
  // result is 7.
  scan->ioState = static_cast<uint8_t>(bit(data.ioA, 1) | bit(data.ioA, 5) << 1 |
                                       bit(data.ioB, 1) << 2 | bit(data.ioB, 5) << 3);
}

void ParseStatistic(const uint8_t* statistic, DECODED_SCAN_t* scan) {
  if (!statistic || !scan) return;
  STATISTIC_DATA_t data;
  std::memcpy(&data, statistic, sizeof data);
  scan->temperature = data.sensorTemperature;
  scan->temperatureLaser = data.laserTemperature;
}

void ParseContainerStructure(const uint8_t* mainContainer, uint32_t available) {
  if (!mainContainer || available < CONTAINER_HEADER_SIZE) return;
  const uint32_t id = loadLE<uint32_t>(mainContainer);
  uint32_t size = loadLE<uint32_t>(mainContainer + 4);
  KESTREL_LOG(LOG_DUMP, "Main Container: offs=%u,\tid=0x%X,\tsize=%u", 0u, id, size);
  if (const ContainerInfo* info = findContainer(id)) KESTREL_LOG(LOG_DUMP, "  |-- %s", info->name);
  if (size > available) size = available;

  // Kept in 64 bits so that a subSize near the 32-bit limit ends the loop instead of wrapping to
  // an earlier offset.
  uint64_t offset = CONTAINER_HEADER_SIZE;
  while (offset + CONTAINER_HEADER_SIZE <= size) {
    const uint8_t* at = mainContainer + offset;
    const uint32_t subId = loadLE<uint32_t>(at);
    const uint32_t subSize = loadLE<uint32_t>(at + 4);
    KESTREL_LOG(LOG_DUMP, "|-- Container: offs=%u,\tid=0x%X,\tsize=%u", static_cast<unsigned>(offset),
                subId, subSize);
    if (const ContainerInfo* info = findContainer(subId)) KESTREL_LOG(LOG_DUMP, "  |-- %s", info->name);
    // A size of 0 would keep the loop on the same container for ever.
    if (subSize < CONTAINER_HEADER_SIZE) {
      KESTREL_LOG(LOG_ERROR, "Invalid size container chain (<%u)", CONTAINER_HEADER_SIZE);
      return;
    }
    offset += subSize;
  }
}

}  // namespace Device
