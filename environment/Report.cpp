/*
 * Collects the figures of the status report: IO lines, RAM use and module times. vInit lays out
 * the fixed entries, and the read methods then fill them in place or, for module times, rebuild
 * the list. The readers that take new figures set m_bNewData. checkStatusMemory stands apart: it
 * touches no report entry, only the device state bits.
 */
#include "environment/Report.h"

#include <cstring>

#include "environment/ReportDeviceIo.h"
#include "environment/ReportMemory.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataMod.h"
#include "runtime/DeviceState.h"
#include "utils/Debug.h"

const std::string cReportMem::m_oMemTypes[Mem_Num + 1] = {"Mem_Unknown", "Mem_Used",
                                                          "Mem_Free", "Mem_Num"};

cReport g_oReport;

namespace {

constexpr unsigned kLowRamKb = 5000;
constexpr int kIoLines = 4;

}  // namespace

void cReportInfo::convertIpAddrDstToString() {
  uint8_t bytes[4];
  std::memcpy(bytes, &m_u32IpAddrDst, sizeof bytes);
  m_strIpAddrDst = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                   std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

cReport::cReport() {
  convertIpAddrDstToString();
  // vInit requires the lock, even though nothing else can use the object yet.
  RecursiveMutexLock lock(m_oMutex);
  vInit();
}

void cReport::vInit() {
  m_vecIo.clear();
  m_vecMem.clear();
  m_vecProcessTime.clear();
  m_bNewData = false;
  m_u32TotalRamKb = MemAvailPhys(E_MEM_TOTAL);
  m_vecMem.push_back({"", "kB", 0, cReportMem::Mem_Free});
  m_vecMem.push_back({"", "kB", 0, cReportMem::Mem_Used});
  for (int channel = 0; channel < kIoLines; ++channel) {
    m_vecIo.push_back({channel, 0, cReportIo::kDirectionNothing});
  }
}

void cReport::readMemData(const IData* root) {
  if (root == nullptr) return;
  const unsigned avail = MemAvailPhys(E_MEM_AVAILABLE);
  for (cReportMem& entry : m_vecMem) {
    if (entry.m_s32MemType == cReportMem::Mem_Used) {
      entry.m_strPath = root->oGetPath();
      // Used is derived from the total that vInit read once: 64000 kB in total with 20000
      // available gives 44000.
      entry.m_s32Size = static_cast<int>(m_u32TotalRamKb - avail);
    } else if (entry.m_s32MemType == cReportMem::Mem_Free) {
      entry.m_strPath.clear();
      entry.m_s32Size = static_cast<int>(avail);
    }
  }
  m_bNewData = true;
}

void cReport::readTimeData(const IData* root) {
  if (root == nullptr) return;
  // The list is rebuilt on each call, so modules that have left the tree drop out. Children that
  // are not modules, or have no integer time value, get no entry.
  m_vecProcessTime.clear();
  for (const IData* child : root->children()) {
    const auto* module = dynamic_cast<const IDataMod*>(child);
    if (module == nullptr) continue;
    const IData* node = module->poGetProcessTimeNode();
    const auto* time =
        node != nullptr ? dynamic_cast<const IDataBasicInt*>(node->oGetDynamic(false)) : nullptr;
    if (time == nullptr) continue;
    m_vecProcessTime.push_back({module->oGetDescription(), time->value(), "us"});
  }
  m_bNewData = true;
}

void cReport::readIoDataDevice(Device::Manager& manager) {
  if (m_vecIo.size() != kIoLines) return;
  // A read that fails midway may have filled some lines already, so all four are reset. The reset
  // lines count as new data too.
  if (!fillReportDataFromDevice(m_vecIo, manager)) resetIoDataToDefault(m_vecIo);
  m_bNewData = true;
}

void cReport::readIoData(const IData* data) {
  if (m_vecIo.size() == kIoLines && data != nullptr) m_bNewData = true;
}

void cReport::checkStatusMemory() {
  const unsigned avail = MemAvailPhys(E_MEM_AVAILABLE);
  // The comparison is strict: at exactly 5000 kB the warning is not raised.
  if (avail < kLowRamKb) {
    setDeviceStateBits(DEVICE_STATE_LOW_RAM | DEVICE_STATE_WARNING);
    debugPrintf("State: Free RAM memory warning");
    return;
  }
  // One step, so that bits other threads set meanwhile are kept.
  if (clearDeviceStateBitsIf(DEVICE_STATE_LOW_RAM, DEVICE_STATE_LOW_RAM | DEVICE_STATE_WARNING)) {
    debugPrintf("State: Free RAM memory no longer an issue");
  }
}
