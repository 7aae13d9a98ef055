/*
 * Implements the host's sensor interface on top of a data provider that does the device work.
 * getXZI polls the provider until a scan is read and copies the first peak of each column into the
 * host's arrays. Named values are answered from the provider's decoded scan as well, so they
 * belong to the same frame as the profile. Parameter text is split into lines that are written one
 * by one, under a mutex both writeData overloads take. The synthetic profile needs no frame and
 * keeps its motion in state shared by the whole process.
 */
#include "plugin/Kestrel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "plugin/FrameWait.h"
#include "plugin/Log.h"
#include "plugin/NamedValues.h"

namespace {

constexpr int kSensorType = 1;
constexpr int kStatusOpen = 3;
constexpr int kStatusClosed = 0;
constexpr int kNoDescription = -2;
// A known name asked while the sensor is closed: there is no frame to answer from.
constexpr int kNoFrame = -1;

constexpr auto kLinePause = std::chrono::milliseconds(1);

constexpr int kTestColumns = 1280;
constexpr float kTestStep = 0.023455825f;
constexpr float kTestIntensityStep = 0.7998436f;

// The synthetic profile's motion, shared by every sensor of the process.
struct TestProfile {
  Mutex mutex;
  float offset GUARDED_BY(mutex) = 0;
  // Sixteen bits wide, so the reported picture number goes from 65535 back to 0.
  uint16_t counter GUARDED_BY(mutex) = 0;
};

}  // namespace

Kestrel::Kestrel() : m_provider(false) {}

Kestrel::~Kestrel() { m_provider.close(); }

std::string Kestrel::getLibraryVersion() { return ""; }

int Kestrel::type() { return kSensorType; }

bool Kestrel::openTransfer() { return m_provider.init(); }

bool Kestrel::closeTransfer() {
  m_provider.close();
  return true;
}

int Kestrel::getConnectStatus(int* status) {
  if (status) *status = m_provider.getStatus() ? kStatusOpen : kStatusClosed;
  return 0;
}

int Kestrel::getXmlDescription(char* buffer, int length) {
  KESTREL_LOG(Device::LOG_TRACE, "Read xml desc from device...");
  // Tested before the cast below, which would turn a negative length into a huge buffer size.
  if (!buffer || length <= 0) return kNoDescription;
  const int n = m_provider.getDeviceXmlDescriptor(buffer, static_cast<unsigned>(length));
  if (n < 0) return kNoDescription;
  KESTREL_LOG(Device::LOG_TRACE, "xml desc length = %u", static_cast<unsigned>(n));
  return n;
}

int Kestrel::getData(double* x, double* z, int* intensity, int*, int, int) { return getXZI(x, z, intensity); }

int Kestrel::getXZI(double* x, double* z, int* intensity) {
  if (!x || !z || !intensity) return -1;
  // The readiness test is the read itself, so once the wait succeeds the scan only has to be
  // fetched.
  const auto read = [this] { return m_provider.readScan(); };
  if (!Device::waitForFrame(Device::steadyWaitClock(), Device::kFrameWait, read)) return 0;
  const DECODED_SCAN_t* scan = m_provider.getDecodedScan();
  if (!scan) return 0;
  const int n = static_cast<int>(std::min(scan->columnCount, SCAN_MAX_COLUMNS));
  for (int i = 0; i < n; ++i) {
    const DECODED_PEAK_t& peak = scan->peaks[i][0];
    x[i] = peak.x;
    z[i] = peak.z;
    intensity[i] = static_cast<int>(peak.intensity);
  }
  return n;
}

// The output pointers may each be null. The pause is the line time of the decoded scan, so a text
// of "500" sleeps 500 microseconds and "0" not at all; without a readable line time it is one
// second.
int Kestrel::getXZI_Test(double* x, double* z, int* intensity, int* pictureCounter) {
  char lineTime[100];
  if (readData("GetAcquisitionLineTime", lineTime, sizeof lineTime, 0) != Device::NAMED_VALUE_OK) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  } else {
    const int microseconds = std::stoi(lineTime);
    if (microseconds >= 1) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }

  static TestProfile profile;
  // Taken only after the pause, so that one sensor's sleep does not hold up another's profile.
  MutexLock lock(profile.mutex);
  for (int i = 0; i < kTestColumns; ++i) {
    const float step = static_cast<float>(i) * kTestStep;
    // With offset 0, x runs from -15 to about 15 while z runs from 85 to about 115.
    if (x) x[i] = (profile.offset - 15.0f) + step;
    if (z) z[i] = 85.0f + step;
    if (intensity) intensity[i] = static_cast<int>(static_cast<float>(i) * kTestIntensityStep);
  }
  // The offset steps through 0 to 29 and starts again, so the motion repeats every 30 profiles.
  profile.offset = profile.offset >= 29.0f ? 0.0f : profile.offset + 1.0f;
  ++profile.counter;
  if (pictureCounter) *pictureCounter = profile.counter;
  return kTestColumns;
}

// Without a scan a known name gives kNoFrame, while an unknown name gives NAMED_VALUE_UNKNOWN
// whether or not there is a scan.
std::string Kestrel::readData(const std::string& key, int* status) {
  const DECODED_SCAN_t* scan = m_provider.getDecodedScan();
  if (!scan && Device::isNamedValue(key.c_str())) {
    if (status) *status = kNoFrame;
    return "0";
  }
  // Reached without a scan only for unknown names, so the zeros of kEmpty are never reported as
  // values.
  static const DECODED_SCAN_t kEmpty{};
  return Device::namedValue(scan ? *scan : kEmpty, key.c_str(), status);
}

int Kestrel::readData(const char* name, char* value, int length, int) {
  if (!name || !value || length <= 0) return -1;
  int status = 0;
  const std::string text = readData(std::string(name), &status);
  // The terminator needs room too: "500" fits a length of 4 but not of 3. On failure the buffer is
  // left untouched.
  if (text.size() >= static_cast<size_t>(length)) return -1;
  std::memcpy(value, text.c_str(), text.size() + 1);
  return status;
}

int Kestrel::writeData(const char* text) {
  // Held for the whole text, so lines from two writers cannot mix.
  MutexLock lock(m_writeMutex);
  return writeLines(text);
}

int Kestrel::writeData(const std::vector<uint8_t>& bytes) {
  MutexLock lock(m_writeMutex);
  return writeBytes(bytes);
}

int Kestrel::writeBytes(const std::vector<uint8_t>& bytes) { return m_provider.writeDataToDevice(bytes); }

// Each line reaches the driver's action file as one open, write and close.
int Kestrel::writeLines(const char* text) {
  if (!text) return -1;
  std::vector<std::string> lines;
  std::string line;
  for (const char* c = text; *c; ++c) {
    // "A\rB" gives the lines "A" and "B"; the last one needs no carriage return. Two carriage
    // returns in a row give an empty line, which is written like the others.
    if (*c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += *c;
    }
  }
  if (!line.empty()) lines.push_back(line);

  KESTREL_LOG(Device::LOG_TRACE, "WriteData:");
  int sum = 0;
  for (const std::string& each : lines) {
    KESTREL_LOG(Device::LOG_TRACE, "|--set: %s", each.c_str());
    const int written = writeBytes(std::vector<uint8_t>(each.begin(), each.end()));
    std::this_thread::sleep_for(kLinePause);
    // The first failure ends the batch; lines already written stay written, and their sum is not
    // reported.
    if (written < 0) return -1;
    sum += written;
  }
  return sum;
}

DECODED_SCAN_t* Kestrel::getExtraParameters() { return m_provider.getDecodedScan(); }

const uint8_t* Kestrel::getFPGARegsCS0() { return m_provider.getFPGARegsCS0(); }

const uint8_t* Kestrel::getShmCurrentScanPtr() { return m_provider.getCurrentScan(); }
