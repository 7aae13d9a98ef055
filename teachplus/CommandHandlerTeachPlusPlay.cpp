#include "teachplus/CommandHandlerTeachPlusPlay.h"

#include <atomic>

namespace {

std::atomic<CommandHandlerTeachPlusPlay*> g_poPlay{nullptr};  // atomic

}  // namespace

CommandHandlerTeachPlusPlay::CommandHandlerTeachPlusPlay(GuardedOwner& owner) : m_oOwner(owner) {
  g_poPlay.store(this);
}

CommandHandlerTeachPlusPlay::~CommandHandlerTeachPlusPlay() {
  CommandHandlerTeachPlusPlay* self = this;
  g_poPlay.compare_exchange_strong(self, nullptr);
}

CommandHandlerTeachPlusPlay* CommandHandlerTeachPlusPlay::instance() { return g_poPlay.load(); }

eTCP_RESULT CommandHandlerTeachPlusPlay::Execute(Message&, TavoHeader&) {
  return E_TCP_UNKNOWN_COMMAND;
}
