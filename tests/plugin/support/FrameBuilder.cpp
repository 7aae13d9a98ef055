/*
 * Assembles scan frames by appending containers, each an id word, a size word and a payload, to
 * one body buffer. The typed methods lay out their fields at fixed payload offsets, hand the
 * result to container() and return the builder so that calls chain. build() copies the body behind
 * a main header and leaves the builder unchanged, so it can be called midway. Order and
 * completeness are left to the caller, which is how incomplete chains can be made.
 */
#include "tests/plugin/support/FrameBuilder.h"

#include <cstring>

namespace kestrel_test {
namespace {

constexpr uint32_t kMainId = 0x021A01FF;

template <typename T>
void put(Bytes& bytes, size_t at, T value) {
  // Grows the buffer to fit, so a caller may write at its end. The copy goes through memcpy
  // because offsets such as 2 and 6 are not aligned for a 32-bit value.
  if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

LinSample sampleAt(uint32_t column, uint32_t peak) {
  LinSample s;
  s.w0 = static_cast<uint16_t>(100 + column * 7 + peak * 13);
  // The modulus keeps intensity to 10 bits, so it still fits 16 bits after the shift by 6. Column
  // 3, peak 1 gives w0 134, w1 4 * 64 + 3 = 259 and w2 15.
  s.w1 = static_cast<uint16_t>(((column + peak) % 1024) << 6 | (column % 64));
  s.w2 = static_cast<uint16_t>(5 + column * 3 + peak);
  return s;
}

FrameBuilder& FrameBuilder::container(uint32_t id, const Bytes& payload, uint32_t size) {
  const size_t at = m_body.size();
  put<uint32_t>(m_body, at, id);
  // The size word counts the 8 header bytes too: general()'s 44-byte payload gives 52. A non-zero
  // `size` is stored as given, even if it disagrees with the payload.
  put<uint32_t>(m_body, at + 4, size ? size : static_cast<uint32_t>(payload.size() + 8));
  m_body.insert(m_body.end(), payload.begin(), payload.end());
  return *this;
}

FrameBuilder& FrameBuilder::general(uint16_t pictureCounter, uint32_t timestamp, uint32_t encoderA,
                                    uint32_t encoderB, uint8_t ioA, uint8_t ioB) {
  Bytes p(44, 0);
  put(p, 0, pictureCounter);
  put(p, 2, timestamp);
  put(p, 6, encoderA);
  put(p, 14, encoderB);
  p[22] = ioA;
  p[23] = ioB;
  return container(0x021A0101, p);
}

FrameBuilder& FrameBuilder::statistic(uint8_t sensorTemperature, uint8_t laserTemperature) {
  Bytes p(32, 0);
  p[24] = sensorTemperature;
  p[27] = laserTemperature;
  return container(0x021A0102, p);
}

FrameBuilder& FrameBuilder::fpgaRegisters(uint8_t scannerState, uint32_t lineTime, bool encoderA, uint32_t id) {
  Bytes p(136, 0);
  p[0] = scannerState;
  // The line time takes three bytes, lowest first; bits above the 24th are dropped.
  p[2] = static_cast<uint8_t>(lineTime);
  p[3] = static_cast<uint8_t>(lineTime >> 8);
  p[4] = static_cast<uint8_t>(lineTime >> 16);
  p[128] = 5;
  p[134] = encoderA ? 5 : 4;
  return container(id, p);
}

FrameBuilder& FrameBuilder::roi() {
  container(0x021A0201, Bytes(8, 0));
  return container(0x021A0202, Bytes(8, 0));
}

FrameBuilder& FrameBuilder::scale(float s0, float s1, float s2, float s3) {
  Bytes p(16, 0);
  put(p, 0, s0);
  put(p, 4, s1);
  put(p, 8, s2);
  put(p, 12, s3);
  return container(0x021A0801, p);
}

FrameBuilder& FrameBuilder::linear(const LinearScan& scan) {
  // The all-ones default means "as many as declared", which leaves 0 free to mean that no sample
  // is stored while the header still declares columns and peaks.
  const uint32_t samples = scan.samplesStored != ~0u ? scan.samplesStored : scan.columns * scan.peaks;
  Bytes p(48 + 6 * static_cast<size_t>(samples), 0);
  put(p, 8, scan.columns);
  p[12] = scan.peaks;
  for (int k = 0; k < 4; ++k) put<uint32_t>(p, 20 + 4 * k, scan.codes[k]);
  for (uint32_t n = 0; n < samples; ++n) {
    // A declared peak count of 0 would divide by zero here if samplesStored asks for samples.
    // Peaks of one column lie next to each other: with 3 peaks, sample 7 is column 2, peak 1.
    const uint32_t peaks = scan.peaks ? scan.peaks : 1;
    const LinSample s = scan.sample(n / peaks, n % peaks);
    put(p, 48 + 6 * n, s.w0);
    put(p, 48 + 6 * n + 2, s.w1);
    put(p, 48 + 6 * n + 4, s.w2);
  }
  return container(0x021A0602, p);
}

FrameBuilder& FrameBuilder::raw(const RawScan& scan) {
  Bytes p(12, 0);
  p[2] = scan.peakMask;
  p[4] = scan.fieldMask;
  for (int f = 0; f < 4; ++f) p[5 + f] = scan.fieldBits[f];
  p.insert(p.end(), scan.data.begin(), scan.data.end());
  return container(0x021A0601, p);
}

FrameBuilder& FrameBuilder::crc(uint32_t word) {
  Bytes p(4, 0);
  put(p, 0, word);
  return container(0x021AFFFF, p);
}

Bytes FrameBuilder::build() const {
  Bytes frame;
  put<uint32_t>(frame, 0, kMainId);
  put<uint32_t>(frame, 4, static_cast<uint32_t>(m_body.size() + 8));
  frame.insert(frame.end(), m_body.begin(), m_body.end());
  return frame;
}

// The head is built once just to measure it: the next container starts at that length, and its
// size word 4 bytes later. Here that is 8 + 52 + 32 + 24 = 116, so the offset is 120. Adding
// containers to the head moves it along.
Bytes hollowLinearFrame(size_t* sizeWordAt) {
  LinearScan scan;
  scan.columns = 2048;
  scan.peaks = 4;
  scan.samplesStored = 0;
  FrameBuilder head;
  head.general(5).roi().scale(1, 1, 1, 1);
  *sizeWordAt = head.build().size() + 4;
  return head.linear(scan).crc().build();
}

Bytes linearFrame(const LinearFrame& f) {
  LinearScan scan;
  scan.columns = f.columns;
  scan.peaks = f.peaks;
  return FrameBuilder()
      .general(f.pictureCounter, 1000u + f.pictureCounter, 77, 88, 0x22, 0x20)
      .statistic(f.temperature, f.temperatureLaser)
      .fpgaRegisters(3, f.lineTime)
      .roi()
      .scale(f.s0, f.s1, f.s2, f.s3)
      .linear(scan)
      .crc()
      .build();
}

Bytes rawFrame(uint16_t pictureCounter, uint32_t columns) {
  RawScan scan;
  // Each column takes 6 bytes, matching the default field widths of 16 + 8 + 8 + 16 bits. Column
  // 60 has position 260, stored as 4 then 1; the bytes taken from `i` wrap after 255.
  for (uint32_t i = 0; i < columns; ++i) {
    const uint16_t position = static_cast<uint16_t>(200 + i);
    scan.data.push_back(static_cast<uint8_t>(position));
    scan.data.push_back(static_cast<uint8_t>(position >> 8));
    scan.data.push_back(static_cast<uint8_t>(i));       // intensity, high bits
    scan.data.push_back(static_cast<uint8_t>(0x80 | 9));  // low intensity bits 2, width 9
    scan.data.push_back(static_cast<uint8_t>(i));
    scan.data.push_back(1);
  }
  return FrameBuilder().general(pictureCounter).roi().raw(scan).crc().build();
}

}  // namespace kestrel_test
