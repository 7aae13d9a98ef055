#include "tests/plugin/support/FakeDriver.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrel_test {

FakeDriver::FakeDriver(uint32_t slots, uint32_t frameSize) : m_slots(slots), m_frameSize(frameSize) {
  // mkdtemp replaces the X characters in place, so it needs this writable string, which afterwards
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "fakefpga.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_dir = pattern;
  m_description = m_dir + "/driver.conf";
  m_ring = m_dir + "/ring.bin";
  m_actionLog = m_dir + "/action.log";
  const uint64_t size = static_cast<uint64_t>(slots) * frameSize;
  m_values = {
      {"fpga", "present"}, {"mem", "present"}, {"action", "present"},
      {"magic", "60"}, {"phys", "0x10000000"}, {"shm_size", std::to_string(size)},
      {"slots", std::to_string(slots)}, {"frame_size", std::to_string(frameSize)},
      {"write_index", "0"}, {"ring", m_ring}, {"action_log", m_actionLog},
  };
  clearRing();
  save();
  setenv("FAKE_FPGA_CONFIG", m_description.c_str(), 1);
}

FakeDriver::~FakeDriver() {
  unsetenv("FAKE_FPGA_CONFIG");
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

void FakeDriver::set(const std::string& key, const std::string& value) {
  m_values[key] = value;
  save();
}

void FakeDriver::set(const std::string& key, uint64_t value) { set(key, std::to_string(value)); }

// Written beside and renamed over, so the stand-in never reads half a file.
void FakeDriver::save() const {
  const std::string next = m_description + ".new";
  {
    std::ofstream out(next, std::ios::trunc);
    for (const auto& [key, value] : m_values) out << key << '=' << value << '\n';
  }
  std::filesystem::rename(next, m_description);
}

void FakeDriver::clearRing() {
  std::ofstream out(m_ring, std::ios::binary | std::ios::trunc);
  // Truncating and then growing the file makes every byte read as zero, so no earlier frame
  // survives. The size is widened first so that large rings do not wrap at 32 bits.
  const uint64_t size = static_cast<uint64_t>(m_slots) * m_frameSize;
  std::filesystem::resize_file(m_ring, size);
}

void FakeDriver::putBytes(uint64_t at, const Bytes& bytes) {
  // Opening for both reading and writing leaves the rest of the ring intact; a plain output stream
  // would empty it.
  std::fstream out(m_ring, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("ring write failed");
}

void FakeDriver::putFrame(uint32_t slot, const Bytes& frame, uint32_t offset) {
  if (offset + frame.size() > m_frameSize) throw std::runtime_error("frame does not fit its slot");
  // The whole slot is replaced, so a short frame leaves no tail of a longer one before it. With
  // the default size, slot 2 starts at byte 131072.
  Bytes slotBytes(m_frameSize, 0);
  std::copy(frame.begin(), frame.end(), slotBytes.begin() + offset);
  putBytes(static_cast<uint64_t>(slot) * m_frameSize, slotBytes);
}

void FakeDriver::setXml(const std::string& text) {
  const std::string path = m_dir + "/descriptor.xml";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  set("xml", path);
}

std::vector<std::string> FakeDriver::actionLog() const {
  std::vector<std::string> lines;
  std::ifstream in(m_actionLog);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FakeDriver::actionWrites() const {
  std::vector<std::string> writes;
  bool open = false;
  for (const std::string& line : actionLog()) {
    if (line == "O") {
      if (open) throw std::runtime_error("action file opened twice");
      open = true;
      writes.emplace_back();
    } else if (line == "C") {
      open = false;
    } else if (line.rfind("W ", 0) == 0 && open) {
      std::string bytes;
      // Digits start behind "W " and go in pairs: "W 4142" appends "AB".
      for (size_t i = 2; i + 1 < line.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      }
      writes.back() += bytes;
    }
  }
  if (open) throw std::runtime_error("action file left open");
  return writes;
}

}  // namespace kestrel_test
