#pragma once
// The run engine's thread (E_THREAD_RUN_ENGINE): steps the devices, and after each
// step passes the gate and evaluates the data tree. Stopping it wakes it from the
// gate and from the tree lock, so a load that never comes cannot hold the
// shutdown.

#include <atomic>
#include <memory>

#include <boost/signals2/connection.hpp>

#include "evaluation/RunEngine.h"
#include "runtime/IRunnable.h"

class Channel;
class ThreadManager;

class cThread_RunEngine : public IRunnable {
 public:
  static constexpr int32_t kReportIntervalMs = 500;
  static constexpr int32_t kTcpCheckIntervalMs = 100;
  // Without devices nothing paces a pass: the pause stands in for a sensor frame.
  static constexpr int64_t kPassWithoutDevicesUs = 10 * 1000;

  // Makes the run engine's own channel (7), through which it sends its notices.
  // `side` outlives the thread.
  cThread_RunEngine(BoundedChannel& teachPlusChannel, WebVisualization::VisualizationDSPImpl& dsp,
                    EnumThreadID id, Device::Manager& deviceManager, bool withoutDevices,
                    EvaluationSide& side);
  ~cThread_RunEngine() override;

  void setup() override;
  void loop() override;
  void done() override;
  // Any thread: releases the waits of the gate and the tree lock for good.
  void onCloseEvent() override;

  // The notice to both TCP servers, which copy it to each of their clients.
  void notifyDeviceDisconnected();

 private:
  BoundedChannel& m_teachPlusChannel;
  std::shared_ptr<Channel> m_channel;
  WebVisualization::VisualizationDSPImpl& m_dsp;
  const EnumThreadID m_threadId;
  Device::Manager& m_deviceManager;
  RunEngineClock::time_point m_lastReportCheck{};
  int32_t m_reportIntervalMs = kReportIntervalMs;
  TcpClientsCheck m_tcpCheck;
  const int32_t m_tcpCheckIntervalMs = kTcpCheckIntervalMs;
  const bool m_withoutDevices;
  EvaluationSide& m_side;
  bool m_articleSerialToRead = true;
  boost::signals2::scoped_connection m_registryReload;
  std::atomic<bool> m_stopping{false};  // atomic; set by onCloseEvent
};

// Start-up: creates and starts the run engine, after the message agent.
void startRunEngineThread(ThreadManager& threads, BoundedChannel& teachPlusChannel,
                          WebVisualization::VisualizationDSPImpl& dsp,
                          Device::Manager& deviceManager, bool withoutDevices,
                          EvaluationSide& side);
