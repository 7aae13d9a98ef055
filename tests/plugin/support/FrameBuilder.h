#pragma once
// Builds scan frames (container chains) for the tests, the fuzz corpus and the
// benchmark. Every sub-container is appended in call order; build() wraps them
// in the main container.

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrel_test {

using Bytes = std::vector<uint8_t>;

struct LinSample {
  uint16_t w0;  // raw Z
  uint16_t w1;  // intensity << 6 | width
  uint16_t w2;  // raw X
};

// The sample a frame of the catalogue holds for peak p of column i.
LinSample sampleAt(uint32_t column, uint32_t peak);

enum FieldCode : uint8_t { CODE_X = 1, CODE_Z = 2, CODE_INTENSITY = 4, CODE_WIDTH = 5 };

struct LinearScan {
  uint32_t columns = 0;           // declared column count
  uint8_t peaks = 1;              // declared peaks per column
  uint8_t codes[4] = {CODE_X, CODE_Z, CODE_INTENSITY, CODE_WIDTH};
  uint32_t samplesStored = ~0u;     // samples actually stored; default columns * peaks
  std::function<LinSample(uint32_t column, uint32_t peak)> sample = sampleAt;
};

struct RawScan {
  uint8_t peakMask = 0x1;
  uint8_t fieldMask = 0x0;
  uint8_t fieldBits[4] = {16, 8, 8, 16};
  Bytes data;                     // peak data, column after column
};

class FrameBuilder {
public:
  FrameBuilder& general(uint16_t pictureCounter, uint32_t timestamp = 0, uint32_t encoderA = 0,
                        uint32_t encoderB = 0, uint8_t ioA = 0, uint8_t ioB = 0);
  FrameBuilder& statistic(uint8_t sensorTemperature, uint8_t laserTemperature);
  // Selectors 5/5 choose encoder count A.
  FrameBuilder& fpgaRegisters(uint8_t scannerState, uint32_t lineTime, bool encoderA = true,
                              uint32_t id = 0x021A0401);
  FrameBuilder& roi();
  FrameBuilder& scale(float s0, float s1, float s2, float s3);
  FrameBuilder& linear(const LinearScan& scan);
  FrameBuilder& raw(const RawScan& scan);
  FrameBuilder& crc(uint32_t word = 0xC0FFEE11);
  // Any container: header with `size` (default: header + payload) and the payload.
  FrameBuilder& container(uint32_t id, const Bytes& payload, uint32_t size = 0);

  Bytes build() const;

private:
  Bytes m_body;
};

// A complete linearised frame: general, statistic, registers, ROI, scale, data, CRC.
struct LinearFrame {
  uint16_t pictureCounter = 1;
  uint32_t columns = 2048;
  uint8_t peaks = 1;
  float s0 = 0.5f, s1 = -3.25f, s2 = 0.125f, s3 = 10.0f;
  uint32_t lineTime = 250;
  uint8_t temperature = 41;
  uint8_t temperatureLaser = 37;
};
Bytes linearFrame(const LinearFrame& frame);

// A linearised frame whose data container declares 2048 columns of 4 peaks but
// holds no sample; `*sizeWordAt` gets the offset of that container's size word.
// A decoder that trusted a size word rewritten after the check would read far past it.
Bytes hollowLinearFrame(size_t* sizeWordAt);

// A raw frame of `columns` columns, one peak with all four fields.
Bytes rawFrame(uint16_t pictureCounter, uint32_t columns);

}  // namespace kestrel_test
