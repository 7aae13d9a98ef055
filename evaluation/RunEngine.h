#pragma once
// The steps of the run engine's cycle. They run on the run engine's thread, except
// refreshIdentifiersOnDeviceRegistryReload, which runs on the thread that reloads
// the device registry. Lock order: status report, then g_RunMutex; the gate before
// g_RunMutex.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "MessageQueue/Message.h"
#include "runtime/GlobalSemaphores.h"

class BoundedChannel;
class Env;
class IData;
struct EvaluationSide;
namespace Device {
class Manager;
}
namespace WebVisualization {
class VisualizationDSPImpl;
}

using RunEngineClock = std::chrono::steady_clock;

// The single-ended text notice "Device_Disconnected" for `target`.
MessagePtr createDeviceDisconnectedMsg(EnumThreadID target);

// Bits 2 and 25 and the log line; cleared again only by a reconnection.
void setDeviceStateOnConnectionLost();
void setDeviceStateOnConnectionEstablished();

// Until the device reports them (`stillToRead` true), asks for the article and
// serial numbers; the first answer goes into the environment and its file.
void updateArticleSerialNumber(Device::Manager& manager, bool& stillToRead);

// The tree's input device reads its features again.
void updateDeviceFeatures(IData* root) REQUIRES(g_RunMutex);

// At the report's interval: refreshes the figures of a running report stream
// (under the tree lock) and checks the free memory. `interval` takes the report's.
// Never waits for the tree: while another holds it the refresh waits for a later
// pass. True when the figures were refreshed, so the message agent has a report
// to send.
bool checkIfReportHasToBeSent(RunEngineClock::time_point& last, int32_t& interval,
                              Device::Manager& manager, Env& env);

// When the TCP output last checked its clients, and whether the tree holds one.
// The look-up is made again only after the tree changed: a walk of every node ten
// times a second would cost an idle device with a large tree more than all else it
// does. The run engine's thread's own.
struct TcpClientsCheck {
  RunEngineClock::time_point last{};
  uint64_t treeChanges = ~uint64_t{0};
  const IData* root = nullptr;
  bool outputFound = false;
};

// At most every `interval` ms of `env`'s clock: the tree's TCP output checks its clients.
void checkConnectedTcpClients(TcpClientsCheck& check, int32_t interval, bool notIdle,
                              Env& env) REQUIRES(g_RunMutex);

// One evaluation step under the tree lock: connection and output pins, the run
// of new data (or the teach-plus recording's run), the visualization, the TCP
// clients; then the recording's stamp and the teach-plus playback. A run that
// produced output wakes the message agent. Does nothing when `stopping` is set
// before it holds the tree. True when a load came between the gate and the tree
// and the step's new data was dropped for it: the caller drops the devices' data.
bool handleIDataRun(bool newData, bool idle, bool connectionChanged,
                    bool outputReady, BoundedChannel& teachPlusChannel,
                    WebVisualization::VisualizationDSPImpl& dsp,
                    TcpClientsCheck& tcpCheck, int32_t tcpCheckIntervalMs,
                    const std::atomic<bool>& stopping, EvaluationSide& side);

// The tree's input device takes the identifiers of the reloaded registry.
void refreshIdentifiersOnDeviceRegistryReload();
