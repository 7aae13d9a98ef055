#pragma once
// The root module of every project tree. A run counts itself in the 64-bit run
// word and in the node "Run Counter", and runs the modules below it.

#include <cstdint>
#include <string>

#include "platform/idata/IDataMod.h"

class IDataBasicInt;
class IDataBasicString;

class IDataModApplication : public IDataMod {
 public:
  static constexpr const char* kDescription = "Module Application";
  static constexpr const char* kRunCounterName = "Run Counter";
  static constexpr const char* kProjectNameName = "Project Name";
  static constexpr const char* kFileNameName = "File Name";
  static constexpr const char* kUserName = "User";
  static constexpr const char* kVersionName = "Version";

  IDataModApplication();

  // Runs so far; 0 before the first run. Unlike "Run Counter", no command sets it.
  uint64_t u64GetRunWord() const { return m_u64RunWord; }
  // The application's name: the text of "Project Name".
  std::string oGetName() const;

  // The named children, or null once removed.
  IDataBasicInt* poGetRunCounterNode() const;
  IDataBasicString* poGetStringNode(const char* name) const;

  void vRun(int mode) override;

  // A load tells a tree once that it was loaded and resets its outputs once;
  // the counts show it.
  void vCountLoadNotice() { ++m_u32LoadNotices; }
  void vCountOutputReset() { ++m_u32OutputResets; }
  uint32_t u32LoadNotices() const { return m_u32LoadNotices; }
  uint32_t u32OutputResets() const { return m_u32OutputResets; }

 private:
  uint64_t m_u64RunWord = 0;
  uint32_t m_u32LoadNotices = 0;
  uint32_t m_u32OutputResets = 0;
};
