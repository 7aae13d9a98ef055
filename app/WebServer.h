#pragma once
// Start-up of the web server: connects its pages to the browser half and the
// request API, then starts its thread on the device's address.

class Env;
class ThreadManager;
namespace WebVisualization {
class VisualizationARMImpl;
}

// `browserHalf` must outlive the thread; `env` paces the server's stop.
void startWebServer(ThreadManager& threads, WebVisualization::VisualizationARMImpl& browserHalf,
                    Env& env);
