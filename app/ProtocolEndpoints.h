#pragma once
// Start-up of the protocol endpoints: the TCP command server on `tcp_port` (one
// client), the read-only server on 32005 (five clients) and the UDP endpoint.
// Call after the command thread runs, with g_exchange and the environment built.

#include "TCP/EndpointSettings.h"

class Env;
class NoticeSlots;
class ThreadManager;

// The UDP endpoint reads its settings through `settings`; every endpoint keeps time by `env`;
// the command servers take their notices from `notices`.
void startProtocolEndpoints(ThreadManager& threads, const EndpointSettingReader& settings, Env& env,
                            NoticeSlots& notices);

// The address and the refused command port of projects' TCP result outputs, from
// `ipaddr` and `tcp_port`. Call before the evaluation side starts.
void setResultOutputAddress();
