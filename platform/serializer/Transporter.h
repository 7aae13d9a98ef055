#pragma once
// The project serializer of the data-tree library: a tree, or a module with
// its subtree, written as a tar archive of the archive library with one member
// of flat name, "tree.xml" (every node with its class, name, access, value,
// range and link), and read back into a new tree. Links are kept by path.
// Callers hold g_RunMutex. Not thread-safe.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive/ContainerAdapter.h"

class IData;

namespace Transporter {

// 0: the content was read as this library writes it; 1: it was read, but with
// nodes or links it could not take.
using CompatibilityStatus = int;

// Asked now and then during a long load or save: true ends it early, with an
// error and no tree (load) or no archive (save).
using StopCheck = std::function<bool()>;

class ProjectSerializer {
 public:
  // Appends the archive to out; success is an empty getErrors().
  void saveToMemory(ContainerAdapter& out, IData* tree);
  // 0 on success.
  int saveModuleToMemory(ContainerAdapter& out, IData* module);
  const std::vector<std::string>& getErrors() const { return m_oErrors; }
  void setStopCheck(StopCheck stop) { m_oStop = std::move(stop); }

 private:
  std::vector<std::string> m_oErrors;
  StopCheck m_oStop;
};

class ProjectDeserializer {
 public:
  ProjectDeserializer();
  // A new tree owned by the caller, or null; errors may come with a tree. A
  // tree whose "tree.xml", as saved (the application's file name left empty),
  // would pass savedBytesBound() comes with an error.
  IData* loadFromMemory(const ContainerAdapter& in);
  // A node saved alone (saveModuleToMemory) with its subtree, owned by the
  // caller, or null: the same form as a tree, its top node.
  IData* loadNodeFromMemory(const ContainerAdapter& in) { return loadFromMemory(in); }
  CompatibilityStatus getProjectCompatibilityStatus() const { return m_iStatus; }
  const std::vector<std::string>& getErrors() const { return m_oErrors; }
  // The outputs of a freshly loaded tree start from their defaults: the results
  // it was saved with are not available (state 5) until its first run.
  static void resetOutputs(IData* tree);
  void setStopCheck(StopCheck stop) { m_oStop = std::move(stop); }
  // The most a built tree's saved "tree.xml" may take: by default what a
  // project file's member may hold (Archive::kProjectBounds), less
  // kFileNameRoom.
  void setSavedBytesBound(uint64_t bytes) { m_iSavedBytesBound = bytes; }
  uint64_t savedBytesBound() const { return m_iSavedBytesBound; }

 private:
  std::vector<std::string> m_oErrors;
  CompatibilityStatus m_iStatus = 0;
  StopCheck m_oStop;
  uint64_t m_iSavedBytesBound;
};

// Kept free below a member's bound for the file name a save writes into
// the tree, escaped.
constexpr uint64_t kFileNameRoom = 64u << 10;

// The bytes of the "tree.xml" a save of top would write, without keeping
// them; 0 for no tree or a stopped count.
std::size_t savedTreeBytes(const IData* top, const StopCheck& stop = StopCheck());

// The one member of the archive.
extern const char* const kTreeMember;

}  // namespace Transporter
