#pragma once
// A short busy wait for a message that is on its way. Between two threads that
// hand a request and its reply to each other, sleeping until the other side
// signals costs a wakeup, which on a loaded or virtual machine takes longer than
// the work; looking for the message for a few hundred microseconds before
// sleeping spares it. Only with a second CPU, on which the sending thread runs
// meanwhile.

#include <chrono>

class Channel;

// True when a message waits in `channel` within `spin`; `took`, when given, gets
// how long the look lasted. The channel's descriptor is paused meanwhile
// (Channel::pausePolling); its next wakeupFd() resumes it. AdaptiveSpin decides
// when a spin is worth it.
bool spinForMessage(Channel& channel, std::chrono::microseconds spin,
                    std::chrono::nanoseconds* took = nullptr);
