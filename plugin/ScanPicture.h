#pragma once
// The frame in decoding: filled by the frame reader and the decoder. The reader
// zeroes it before each frame. Container pointers point into the frame.

#include <cstdint>

#include "plugin/DecodedScan.h"
#include "plugin/FpgaDriver.h"

struct M2_GL_PIC_t {
  const uint8_t* frame;          // where the decoder's id was found
  int32_t scanLength;            // validateScanHeader: bytes of the chain, all readable
  FPGA_USER_PARAMS_t params;     // the driver's answer of this read
  DECODED_SCAN_t* decoded;
  const uint8_t* mainContainer;
  const uint8_t* general;
  const uint8_t* statistic;
  const uint8_t* descriptor;
  const uint8_t* roiX;
  const uint8_t* roiZ;
  const uint8_t* scanRaw;
  const uint8_t* scanLin;
  const uint8_t* scaleParams;
  const uint8_t* cameraData;
  const uint8_t* cameraRegsTKRA;
  const uint8_t* cameraRegsTKRB;
  const uint8_t* fpgaRegsTKRA;   // the payload, not the header
  const uint8_t* fpgaRegsTKRB;   // the payload, not the header
  const uint8_t* crcContainer;
  uint32_t crc;
};
