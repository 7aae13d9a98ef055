#pragma once
// Header fields of a frame, taken from its fixed containers.

#include <cstdint>

#include "plugin/DecodedScan.h"

namespace Device {

// Which of GENERAL_DATA's two encoder counts the frame reports.
enum EncoderType : int {
  ENCODER_COUNT_A = 0,
  ENCODER_COUNT_B = 1,
};

// Each does nothing when given null. The containers must hold the bytes the
// container table names as their minimum size.
void ParseRegistersFPGA(const uint8_t* payload, EncoderType* type, DECODED_SCAN_t* scan);
void ParseGeneral(const uint8_t* general, EncoderType type, DECODED_SCAN_t* scan);
void ParseStatistic(const uint8_t* statistic, DECODED_SCAN_t* scan);

// Diagnostic dump of the chain to the log; reads nothing beyond `available` bytes.
void ParseContainerStructure(const uint8_t* mainContainer, uint32_t available);

}  // namespace Device
