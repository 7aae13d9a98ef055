#pragma once
// Drives the FPGA driver stand-in (fakefpga) through its description file and
// ring file, in a temporary folder of its own. While one exists,
// FAKE_FPGA_CONFIG names its description.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/support/FrameBuilder.h"

namespace kestrel_test {

class FakeDriver {
public:
  // A ready driver with a ring of `slots` slots of `frameSize` bytes, write index 0.
  FakeDriver(uint32_t slots = 8, uint32_t frameSize = 65536);
  ~FakeDriver();

  void set(const std::string& key, const std::string& value);
  void set(const std::string& key, uint64_t value);
  void setWriteIndex(uint32_t index) { set("write_index", index); }
  // Places `frame` in slot `slot`, `offset` bytes behind the slot start.
  void putFrame(uint32_t slot, const Bytes& frame, uint32_t offset = 0);
  void putBytes(uint64_t at, const Bytes& bytes);
  void clearRing();
  void setXml(const std::string& text);

  // The bytes of each open-write-close of the action file, in order; a
  // cycle with no write gives an empty entry.
  std::vector<std::string> actionWrites() const;
  // Raw "O"/"W"/"C" lines of the action log.
  std::vector<std::string> actionLog() const;

  const std::string& dir() const { return m_dir; }
  const std::string& descriptionPath() const { return m_description; }
  uint32_t frameSize() const { return m_frameSize; }
  uint32_t slots() const { return m_slots; }

  FakeDriver(const FakeDriver&) = delete;
  FakeDriver& operator=(const FakeDriver&) = delete;

private:
  void save() const;

  std::string m_dir;
  std::string m_description;
  std::string m_ring;
  std::string m_actionLog;
  uint32_t m_slots;
  uint32_t m_frameSize;
  std::map<std::string, std::string> m_values;
};

}  // namespace kestrel_test
