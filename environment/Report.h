#pragma once
// The device status report streamed over UDP: IO lines, RAM and module times.
// Every user holds ReportLock around its accesses; the lock is recursive.
// Lock order: a socket device's connection queue (its disconnection callback
// stops the report) before this lock, this lock before g_RunMutex and the
// environment lock.

#include <cstdint>
#include <vector>

#include <boost/move/unique_ptr.hpp>

#include "TCP/ConnectionDetails.h"
#include "environment/ReportEntries.h"
#include "environment/ReportInfo.h"
#include "runtime/GlobalSemaphores.h"
#include "utils/Mutex.h"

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
  void vInit() REQUIRES(m_oMutex);

  // The tree readers also need g_RunMutex. A null tree reads nothing.
  void readMemData(const IData* root) REQUIRES(m_oMutex, g_RunMutex);
  void readTimeData(const IData* root) REQUIRES(m_oMutex, g_RunMutex);
  void readIoDataDevice(Device::Manager& manager) REQUIRES(m_oMutex);
  // Marks the figures new; reads nothing.
  void readIoData(const IData* data) REQUIRES(m_oMutex);

  // The document's text becomes the message's payload (when there is a message);
  // returns its length in bytes.
  int serializeToXml(boost::movelib::unique_ptr<Message>& message) const REQUIRES(m_oMutex);

  // Raises the low-RAM warning below 5000 kB free, and withdraws it once above.
  void checkStatusMemory();

  // The cReportInfo fields are guarded by m_oMutex too (the analysis cannot see
  // a base class's fields).
  bool m_bEnabled GUARDED_BY(m_oMutex) = false;
  bool m_bIoState GUARDED_BY(m_oMutex) = false;
  bool m_bProcessTime GUARDED_BY(m_oMutex) = false;
  bool m_bMemConsumption GUARDED_BY(m_oMutex) = false;
  int m_s32Interval GUARDED_BY(m_oMutex) = 100;  // ms
  int m_s32UdpPort GUARDED_BY(m_oMutex) = 0;
  std::vector<cReportIo> m_vecIo GUARDED_BY(m_oMutex);
  std::vector<cReportMem> m_vecMem GUARDED_BY(m_oMutex);
  std::vector<cReportProcessTime> m_vecProcessTime GUARDED_BY(m_oMutex);

 private:
  friend class ReportLock;
  // Through ReportLock only. A failing lock throws std::system_error.
  void open() ACQUIRE(m_oMutex) { m_oMutex.lock(); }
  void close() RELEASE(m_oMutex) { m_oMutex.unlock(); }

 public:
  RecursiveMutex m_oMutex ACQUIRED_BEFORE(g_RunMutex) ACQUIRED_AFTER(ConnectionQueue::m_mutex);
  bool m_bNewData GUARDED_BY(m_oMutex) = false;
  uint32_t m_u32TotalRamKb GUARDED_BY(m_oMutex) = 0;
};

extern cReport g_oReport;
