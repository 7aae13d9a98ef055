#pragma once
// The sensor interface a host programs against. The order of the virtual
// operations is part of the library's interface: do not reorder.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/Export.h"

class KESTREL_EXPORT ISensor {
public:
  virtual std::string getLibraryVersion() = 0;
  virtual int type() = 0;
  virtual bool openTransfer() = 0;
  virtual bool closeTransfer() = 0;
  virtual int getConnectStatus(int* status) = 0;
  virtual int getXmlDescription(char* buffer, int length) = 0;
  virtual int getData(double* x, double* z, int* intensity, int* reserved, int reserved2, int reserved3) = 0;
  virtual int writeData(const char* text) = 0;
  virtual int writeData(const std::vector<uint8_t>& bytes) = 0;
  virtual int readData(const char* name, char* value, int length, int reserved) = 0;
  virtual ~ISensor();
};
