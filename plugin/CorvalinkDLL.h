#pragma once
// SDK-style facade over one sensor. The handle it gives out is the facade
// itself; the handle arguments are not looked at.

#include "plugin/DecodedScan.h"
#include "plugin/Export.h"
#include "plugin/Kestrel.h"

class KESTREL_EXPORT CorvalinkDLL {
public:
  CorvalinkDLL();
  ~CorvalinkDLL();

  // The handle, or null when the driver cannot be opened. No argument is used.
  void* Connect(const char* address, const char* options, int port);
  void* Disconnect(void* handle);
  int GetConnectStatus(void* handle, int* status);
  int GetInfo(void* handle, char* buffer, int length, const char* reserved);
  // X, Z and intensity of the next profile; the other arguments are neither read nor written.
  int GetXZIExtended(void* handle, double* x, double* z, int* intensity, int* reserved, int reserved2,
                     unsigned int* reserved3, unsigned char* reserved4, int reserved5,
                     unsigned char* reserved6, int reserved7, int* reserved8);
  // The bytes up to the first zero byte, as parameter text.
  int WriteData(void* handle, const unsigned char* bytes, int length);
  int ReadData(void* handle, const char* name, char* value, int length, int reserved);
  DECODED_SCAN_t* getExtraParameters();

  CorvalinkDLL(const CorvalinkDLL&) = delete;
  CorvalinkDLL& operator=(const CorvalinkDLL&) = delete;

private:
  Kestrel m_sensor;
};
