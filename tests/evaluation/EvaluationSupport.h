#pragma once
// Shared set-up of the evaluation-side tests: the environment, the data-tree lock
// and messages as the command thread forwards them.

#include <string>

#include "MessageQueue/Message.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "platform/tavo/TavoHeader.h"
#include "project/TransferRecords.h"
#include "runtime/GlobalSemaphores.h"

namespace evaluation_test {

inline void buildEnvironment() {
  EnvLockGuard lock(g_oEnvEntry);
  EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
}

// The data-tree lock with exactly one free unit.
inline void openTree() {
  while (g_RunMutex.waitFor(0)) {
  }
  g_RunMutex.post();
}

// No free unit: the tree is held by "someone".
inline void closeTree() {
  while (g_RunMutex.waitFor(0)) {
  }
}

inline std::string requestText(EnumMsgCmd cmd, const std::string& attributes = "") {
  const char* text = TavoHeader::commandText(cmd);
  return "<TAVO DIR=\"Request\" CMD=\"" + std::string(text != nullptr ? text : "None") + "\"" +
         attributes + "/>";
}

// A request as the command thread forwards it: binary, its header text still in
// the payload, routed [8, 13, 8] once sent from channel 8.
inline MessagePtr forwarded(EnumMsgCmd cmd, const std::string& attributes = "") {
  MessagePtr m = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, cmd,
                               {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
  m->setData(requestText(cmd, attributes));
  return m;
}

// The load request of a new project, as the command side's document fills it:
// no content, a record of kind 0.
inline MessagePtr& asNewProject(MessagePtr& m) {
  VectorAdapter base(m->data());
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  ProjectArmToDspData record(vectors);
  vectors.nextVector();
  BinarySerializer::serialize(record, vectors);
  m->setTokenRouting(E_TOKEN_ROUTING_LOAD);
  return m;
}

// A single-ended binary notice for the evaluation side.
inline MessagePtr notice(EnumMsgCmd cmd) {
  return Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY, cmd, {E_THREAD_DSP_CORE});
}

}  // namespace evaluation_test
