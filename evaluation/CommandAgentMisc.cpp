// The device group on the evaluation side: abort, state, trigger, report stream,
// optics and the run-engine stop.

#include "evaluation/AgentRows.h"
#include "evaluation/CommandAgentReply.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "environment/EnvLockGuard.h"
#include "environment/Report.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "platform/idata/ProcessGlobals.h"
#include "platform/tavo/TavoHeader.h"
#include "runtime/DataTree.h"
#include "runtime/DeviceState.h"
#include "runtime/TreeLock.h"
#include "utils/Debug.h"

namespace {

struct Request {
  Message& message;
  const TavoHeader& header;
  bool headerParsed;
  EvaluationSide& side;
};

eTCP_RESULT eAbort(Request& r) {
  TreeLock tree;
  IData* root = g_oDataTree.root();
  if (root == nullptr) return E_TCP_EXECUTION;
  root->vAbort(IData::kRunModeNormal);
  return eReplyOk(r.message);
}

eTCP_RESULT eTestVs(Request& r) { return eReplyOk(r.message); }

eTCP_RESULT eStateSet(Request& r) {
  applyDeviceStateSet(r.message.m_stThreadMsg.u32MsgParam);
  return E_TCP_OK;
}

eTCP_RESULT eTrigger(Request& r) {
  TreeLock tree;
  std::string name;
  std::string selector;
  r.header.getAttribute("NAME", name);
  r.header.getAttribute("SELECTOR", selector);
  if (HelpersIData::deviceTrigger(g_oDataTree.root(), name, selector) == 0) {
    // No run follows: the next data request has nothing to wait for.
    return E_TCP_DEVICE_NOT_AVAILABLE;
  }
  // The next data request waits for the run this trigger causes.
  r.side.validState.preferNewData = true;
  r.side.validState.triggerRunCounter = HelpersIData::u64GetRealRunCounter(g_oDataTree.root());
  return eReplyOk(r.message);
}

// Reads an optional flag: true exactly for the text "true".
void readFlag(const TavoHeader& header, const char* name, bool& flag) {
  std::string text;
  if (header.getAttribute(name, text) == TavoHeader::kFound) flag = text == "true";
}

// Reads an optional integer within [low, high]; false when present but not such a number.
bool readNumber(const TavoHeader& header, const char* name, int low, int high, int& value) {
  int read = 0;
  switch (header.getAttribute(name, read)) {
    case TavoHeader::kAbsent:
      return true;
    case TavoHeader::kFound:
      if (read < low || read > high) return false;
      value = read;
      return true;
    default:
      return false;
  }
}

eTCP_RESULT eReportStart(Request& r) {
  if (!r.headerParsed) return E_TCP_EXECUTION;
  ReportLock lock;
  bool ioState = g_oReport.m_bIoState;
  bool memory = g_oReport.m_bMemConsumption;
  bool processTime = g_oReport.m_bProcessTime;
  int interval = g_oReport.m_s32Interval;
  int port = g_oReport.m_s32UdpPort;
  readFlag(r.header, "IO_STATE", ioState);
  readFlag(r.header, "MEM_CONSUMPTION", memory);
  readFlag(r.header, "PROCESS_TIME", processTime);
  // A stream needs a port it can reach; a port cut to 16 bits would be another one.
  if (!readNumber(r.header, "INTERVAL", 0, 3600 * 1000, interval) ||
      !readNumber(r.header, "UDP_PORT", 1, 65535, port) || port == 0) {
    return E_TCP_WRONG_PARAMETER;
  }
  g_oReport.m_bIoState = ioState;
  g_oReport.m_bMemConsumption = memory;
  g_oReport.m_bProcessTime = processTime;
  g_oReport.m_s32Interval = interval;
  g_oReport.m_s32UdpPort = port;
  g_oReport.m_bEnabled = true;

  cReportInfo target = g_oReport;
  target.m_u32IpAddrDst = r.message.m_stThreadMsg.u32ReportIp;
  target.convertIpAddrDstToString();
  {
    EnvLockGuard env(g_oEnvEntry);
    target.m_strEthAddrSrc = g_oEnvEntry.getValueByName("ethaddr");
    target.m_strIpAddrSrc = g_oEnvEntry.getValueByName("ipaddr");
    target.m_strDeviceName = g_oEnvEntry.getValueByName("DeviceName");
  }
  debugPrintf("Starting UDP report. The target IP address is: %s", target.m_strIpAddrDst.c_str());
  static_cast<cReportInfo&>(g_oReport) = target;
  return eReplyOk(r.message);
}

eTCP_RESULT eReportStop(Request& r) {
  {
    ReportLock lock;
    g_oReport.m_bEnabled = false;  // interval and port stay for the next start
  }
  debugPrintf("Stopping report.");
  return eReplyOk(r.message);
}

eTCP_RESULT eOpticType(Request& r) {
  r.message.setData(globals().u8OpticCMount.load() != 0 ? "C-Mount" : "Standard");
  return eReplyOk(r.message);
}

eTCP_RESULT eRunEngineStop(Request& r) {
  // Waits for the end of the run engine's cycle; the load that follows opens it.
  r.side.stopRunEngineAtProjectLoad.stopForLoad();
  debugPrintf("Run Engine stopped because of project load");
  return eReplyOk(r.message);
}

// The group's frame: the header is read and a request answers an error until
// the command succeeds.
eTCP_RESULT eDevice(AgentCall& call, eTCP_RESULT (*run)(Request&)) {
  Message& message = *call.message;
  TavoHeader header;
  const bool parsed = tavoHeaderOf(header, message) == 0;
  vReplyErrorUnlessSingleEnded(message);
  Request request{message, header, parsed, call.side};
  return run(request);
}

}  // namespace

namespace agentrow {

eTCP_RESULT agentAbort(AgentCall& call) { return eDevice(call, eAbort); }
eTCP_RESULT agentTestVs(AgentCall& call) { return eDevice(call, eTestVs); }
eTCP_RESULT agentStateSet(AgentCall& call) { return eDevice(call, eStateSet); }
eTCP_RESULT agentTrigger(AgentCall& call) { return eDevice(call, eTrigger); }
eTCP_RESULT agentReportStart(AgentCall& call) { return eDevice(call, eReportStart); }
eTCP_RESULT agentReportStop(AgentCall& call) { return eDevice(call, eReportStop); }
eTCP_RESULT agentOpticType(AgentCall& call) { return eDevice(call, eOpticType); }
eTCP_RESULT agentRunEngineStop(AgentCall& call) { return eDevice(call, eRunEngineStop); }

}  // namespace agentrow
