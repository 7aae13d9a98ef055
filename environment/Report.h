#pragma once
// The device status report streamed over UDP: IO lines, RAM and module times.
// Every user brackets its accesses with open() and close(); the lock is
// recursive. Lock order: this lock before g_RunMutex and the environment lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/move/unique_ptr.hpp>

#include "environment/ReportEntries.h"
#include "environment/ReportInfo.h"

class IData;
class Message;
namespace Device {
class Manager;
}

class cReport : public cReportInfo {
 public:
  cReport();
  cReport(const cReport&) = delete;
  cReport& operator=(const cReport&) = delete;

  // Lists of four IO lines and two RAM figures; total RAM read once.
  void vInit();

  // A failing lock throws std::system_error.
  void open() { m_oMutex.lock(); }
  void close() { m_oMutex.unlock(); }

  // The readers need open(); the tree readers also g_RunMutex. A null tree reads nothing.
  void readMemData(const IData* root);
  void readTimeData(const IData* root);
  void readIoDataDevice(Device::Manager& manager);
  // Marks the figures new; reads nothing.
  void readIoData(const IData* data);

  // The document's text becomes the message's payload (when there is a message);
  // returns its length in bytes.
  int serializeToXml(boost::movelib::unique_ptr<Message>& message) const;

  // Raises the low-RAM warning below 5000 kB free, and withdraws it once above.
  void checkStatusMemory();

  // Guarded by m_oMutex, as are the cReportInfo fields.
  bool m_bEnabled = false;
  bool m_bIoState = false;
  bool m_bProcessTime = false;
  bool m_bMemConsumption = false;
  int m_s32Interval = 100;  // ms
  int m_s32UdpPort = 0;
  std::vector<cReportIo> m_vecIo;
  std::vector<cReportMem> m_vecMem;
  std::vector<cReportProcessTime> m_vecProcessTime;
  std::recursive_mutex m_oMutex;
  bool m_bNewData = false;
  uint32_t m_u32TotalRamKb = 0;
};

extern cReport g_oReport;
