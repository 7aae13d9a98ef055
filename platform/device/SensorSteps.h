#pragma once
// What the scripted sensor does from one step of the devices to the next, and the
// numbers it reports about itself. Read from the sensor's script (see
// ScriptedSensor), reread whenever the file changes:
//
//   steps <word>...     played once each, in order, from the change of the script on
//   then <word>         played after them, step after step (default: idle)
//   period <ms>         how long one step takes, 1 to 1000 (default 10)
//   sample <w> <h> <f>  the frame of a new-data step: w x h pixels of pixel format f
//                       (without it the input device keeps the frame it has)
//   level frame         each frame's pixels all hold its number (modulo 256), so
//                       that frames can be told apart; "level gradient" (the
//                       default) draws a gradient moved by the frame number
//   article <text>      the article and serial numbers the device reports;
//   serial <text>       without both it reports none
//
// A word is new-data, connected, lost, output-ready or idle, or a step code 0 to 99.
// step() takes one period, like a sensor waiting for its next frame, so a loop
// over it never spins. A software trigger (trigger()) turns the next idle step
// into a new-data step; a frame dropped unevaluated (dropFrame()) gives its
// trigger back. Safe for any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/ScriptFile.h"
#include "utils/Env.h"
#include "utils/Mutex.h"

namespace Device {

class SensorSteps : public StepCodes {
 public:
  static constexpr int kDefaultPeriodMs = SensorScript::kDefaultPeriodMs;

  // An empty path, or a missing file, is a sensor that is always idle.
  // `env` gives the clock the steps are paced by.
  SensorSteps(std::string scriptPath, Env& env);

  // Waits for the end of the current period, then gives the next step's code.
  int step();
  // Both numbers when the script names both.
  bool articleSerialNumber(std::string& article, std::string& serial);
  // The frame shape the script names; false when it names none.
  bool sample(SensorScript::Sample& sample);
  // Asks the sensor for a frame. Taken (true) while the script file exists and
  // no lost step has come since the last connected one; the first idle step
  // after it delivers new data instead, a new-data step takes it as it is, and
  // a lost step drops it. Steps of other codes leave it waiting.
  bool trigger();
  // The last step's frame is thrown away unevaluated (it belongs to a project
  // that is gone): when it answered a trigger, the trigger waits for the next
  // frame, so that a trigger taken is a frame evaluated.
  void dropFrame();

 private:
  using Clock = std::chrono::steady_clock;

  void refreshLocked() REQUIRES(m_oMutex);
  // The code as the step plays it.
  int playLocked(int code) REQUIRES(m_oMutex);

  Env& m_oEnv;
  Mutex m_oMutex;
  ScriptFile m_oScript GUARDED_BY(m_oMutex);
  std::vector<int> m_oSteps GUARDED_BY(m_oMutex);
  size_t m_uNext GUARDED_BY(m_oMutex) = 0;  // next of m_oSteps
  int m_s32Then GUARDED_BY(m_oMutex) = kIdle;
  int m_s32PeriodMs GUARDED_BY(m_oMutex) = kDefaultPeriodMs;
  std::string m_oArticle GUARDED_BY(m_oMutex);
  std::string m_oSerial GUARDED_BY(m_oMutex);
  bool m_bHasSample GUARDED_BY(m_oMutex) = false;
  SensorScript::Sample m_oSample GUARDED_BY(m_oMutex);
  Clock::time_point m_oNextStep GUARDED_BY(m_oMutex);  // end of the current period
  bool m_bConnected GUARDED_BY(m_oMutex) = true;  // no lost step since a connected one
  bool m_bTriggered GUARDED_BY(m_oMutex) = false;  // a trigger waits for its frame
  bool m_bFrameOfTrigger GUARDED_BY(m_oMutex) = false;  // the last step's frame answered one
};

}  // namespace Device
