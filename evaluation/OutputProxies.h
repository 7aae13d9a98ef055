#pragma once
// The proxies of a project's output devices, installed anew at every project load.

#include <memory>

class Channel;
class Env;

// A new TCP output server always; in teach-plus play mode null UDP and file
// outputs, otherwise senders over `channel` (the evaluation side's). Installing
// releases the previous set, which closes the previous TCP output server. `env`
// paces the TCP server's retries.
void setNewIDataComDeviceProxies(const std::shared_ptr<Channel>& channel, bool teachPlusPlay,
                                 Env& env);
