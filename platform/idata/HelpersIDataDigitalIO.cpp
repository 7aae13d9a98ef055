/*
 * Keeps the last output-ready level and a running count of pin clears in process-wide atomics.
 */
#include "platform/idata/HelpersIDataDigitalIO.h"

std::atomic<bool> HelpersIDataDigitalIO::s_bOutputReady{false};
std::atomic<uint64_t> HelpersIDataDigitalIO::s_u64Clears{0};

void HelpersIDataDigitalIO::vSetOutputReadyPins(bool on) { s_bOutputReady.store(on); }

void HelpersIDataDigitalIO::vClearProcessPins() { s_u64Clears.fetch_add(1); }
