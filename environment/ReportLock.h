#pragma once
// Holds the status report's lock for its lifetime; the only way to take it. The
// lock is recursive. Lock order: the report before the data tree (g_RunMutex)
// and before the environment lock.

#include "environment/Report.h"

class SCOPED_CAPABILITY ReportLock {
 public:
  ReportLock() ACQUIRE(g_oReport.m_oMutex) { g_oReport.open(); }
  ~ReportLock() RELEASE() { g_oReport.close(); }
  ReportLock(const ReportLock&) = delete;
  ReportLock& operator=(const ReportLock&) = delete;
};
