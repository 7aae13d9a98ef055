/*
 * Forwards an SDK-style set of calls to the one sensor object it holds. Opening, reading and
 * closing act on that same sensor whichever handle is passed in.
 */
#include "plugin/CorvalinkDLL.h"

#include <string>

CorvalinkDLL::CorvalinkDLL() = default;

CorvalinkDLL::~CorvalinkDLL() = default;

void* CorvalinkDLL::Connect(const char*, const char*, int) { return m_sensor.openTransfer() ? this : nullptr; }

void* CorvalinkDLL::Disconnect(void*) {
  m_sensor.closeTransfer();
  // Not null even after closing, so the result says nothing about the connection.
  return this;
}

int CorvalinkDLL::GetConnectStatus(void*, int* status) { return m_sensor.getConnectStatus(status); }

int CorvalinkDLL::GetInfo(void*, char* buffer, int length, const char*) {
  return m_sensor.getXmlDescription(buffer, length);
}

int CorvalinkDLL::GetXZIExtended(void*, double* x, double* z, int* intensity, int* reserved, int reserved2,
                                 unsigned int*, unsigned char*, int reserved5, unsigned char*, int, int*) {
  return m_sensor.getData(x, z, intensity, reserved, reserved2, reserved5);
}

int CorvalinkDLL::WriteData(void*, const unsigned char* bytes, int length) {
  if (!bytes || length < 0) return -1;
  // The input need not end in a zero byte: the copy is bounded by length, and c_str supplies the
  // terminator.
  const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return m_sensor.writeData(text.c_str());
}

int CorvalinkDLL::ReadData(void*, const char* name, char* value, int length, int reserved) {
  return m_sensor.readData(name, value, length, reserved);
}

DECODED_SCAN_t* CorvalinkDLL::getExtraParameters() { return m_sensor.getExtraParameters(); }
