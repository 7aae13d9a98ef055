#pragma once
// Start-up of the web server: connects its pages to the browser half and the
// request API, then starts its thread on the device's address.

class ThreadManager;
namespace WebVisualization {
class VisualizationARMImpl;
}

// `browserHalf` must outlive the thread.
void startWebServer(ThreadManager& threads, WebVisualization::VisualizationARMImpl& browserHalf);
