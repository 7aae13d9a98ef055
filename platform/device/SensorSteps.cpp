/*
 * Plays the script's steps at a fixed pace and fits software triggers into them. step() picks a
 * code and its due time, sleeps, then lets playLocked() apply the connection and trigger state.
 * That state is shared with trigger() and dropFrame() under one mutex.
 */
#include "platform/device/SensorSteps.h"

#include <thread>

#include "utils/FileSystem.h"

namespace Device {

SensorSteps::SensorSteps(std::string scriptPath, Env& env) : m_oEnv(env), m_oScript(std::move(scriptPath)) {}

int SensorSteps::step() {
  Clock::time_point due;
  int code = kIdle;
  {
    MutexLock lock(m_oMutex);
    refreshLocked();
    const Clock::duration period = std::chrono::milliseconds(m_s32PeriodMs);
    const Clock::time_point now = m_oEnv.steadyNow();
    // After a long pause the sensor has one frame ready, not a backlog.
    if (m_oNextStep < now - period) m_oNextStep = now;
    // The next due time grows from the last one, not from now, so small delays do not add up: with
    // period 10 and a step due at 100, a call at 103 returns at once and the next is due at 110.
    due = m_oNextStep;
    m_oNextStep += period;
    code = m_uNext < m_oSteps.size() ? m_oSteps[m_uNext++] : m_s32Then;
  }
  // Slept without the mutex, so a trigger can arrive meanwhile and still turn this very step into
  // new data.
  m_oEnv.sleepUntil(due);
  MutexLock lock(m_oMutex);
  return playLocked(code);
}

bool SensorSteps::trigger() {
  MutexLock lock(m_oMutex);
  if (m_oScript.path().empty() || !FileSystem::exists(m_oScript.path()) || !m_bConnected) {
    return false;
  }
  // A flag, not a count: two triggers before the next frame get one frame.
  m_bTriggered = true;
  return true;
}

void SensorSteps::dropFrame() {
  MutexLock lock(m_oMutex);
  if (m_bFrameOfTrigger && m_bConnected) m_bTriggered = true;
  m_bFrameOfTrigger = false;
}

int SensorSteps::playLocked(int code) {
  m_bFrameOfTrigger = false;
  if (code == kLost || code == kLostQuiet) {
    m_bConnected = false;
    m_bTriggered = false;  // the frame will not come
    return code;
  }
  if (code == kConnected || code == kConnectedQuiet) m_bConnected = true;
  if (!m_bTriggered) return code;
  if (code == kIdle) code = kNewData;
  if (code == kNewData) {
    m_bTriggered = false;
    m_bFrameOfTrigger = true;
  }
  return code;
}

bool SensorSteps::articleSerialNumber(std::string& article, std::string& serial) {
  MutexLock lock(m_oMutex);
  refreshLocked();
  if (m_oArticle.empty() || m_oSerial.empty()) return false;
  article = m_oArticle;
  serial = m_oSerial;
  return true;
}

bool SensorSteps::sample(SensorScript::Sample& sample) {
  MutexLock lock(m_oMutex);
  refreshLocked();
  if (!m_bHasSample) return false;
  sample = m_oSample;
  return true;
}

void SensorSteps::refreshLocked() {
  SensorScript script;
  if (!m_oScript.changed(script, SensorScript::kSteps)) return;
  m_oSteps = std::move(script.steps);
  // A changed script starts at its first step, while the connection, a waiting trigger and the
  // pacing carry on.
  m_uNext = 0;
  m_s32Then = script.then;
  m_s32PeriodMs = script.periodMs;
  m_oArticle = std::move(script.article);
  m_oSerial = std::move(script.serial);
  m_bHasSample = script.hasSample;
  m_oSample = script.sample;
}

}  // namespace Device
