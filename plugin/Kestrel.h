#pragma once
// The scanner as a sensor: profiles and named values from the driver's frame
// ring, the driver's XML description and parameter lines for its action file.
// Frame reads, open and close belong to one host thread; parameter writes may
// come from any and are serialised.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/DecodedScan.h"
#include "plugin/EmbeddedDataProvider.h"
#include "plugin/Export.h"
#include "plugin/ISensor.h"
#include "utils/Mutex.h"

class KESTREL_EXPORT Kestrel : public ISensor {
public:
  Kestrel();
  ~Kestrel() override;

  std::string getLibraryVersion() override;
  int type() override;
  bool openTransfer() override;
  bool closeTransfer() override;
  int getConnectStatus(int* status) override;
  int getXmlDescription(char* buffer, int length) override;
  int getData(double* x, double* z, int* intensity, int* reserved, int reserved2, int reserved3) override;
  int writeData(const char* text) override;
  int writeData(const std::vector<uint8_t>& bytes) override;
  int readData(const char* name, char* value, int length, int reserved) override;

  // Peak 0 of each column of the next frame (arrays of SCAN_MAX_COLUMNS);
  // the column count, or 0 when no frame came within a second.
  int getXZI(double* x, double* z, int* intensity);
  // A synthetic profile of 1280 columns, paced by the line time.
  int getXZI_Test(double* x, double* z, int* intensity, int* pictureCounter);
  std::string readData(const std::string& key, int* status);

  DECODED_SCAN_t* getExtraParameters();
  const uint8_t* getFPGARegsCS0();
  const uint8_t* getShmCurrentScanPtr();

  Kestrel(const Kestrel&) = delete;
  Kestrel& operator=(const Kestrel&) = delete;

private:
  int writeLines(const char* text) REQUIRES(m_writeMutex);
  int writeBytes(const std::vector<uint8_t>& bytes) REQUIRES(m_writeMutex);

  Device::EmbeddedDataProvider m_provider;
  Mutex m_writeMutex;  // serialises parameter writes
};
