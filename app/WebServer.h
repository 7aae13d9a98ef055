#pragma once
// Start-up of the web server: connects its pages to the browser half and the
// request API, then starts its thread on the device's address.

class FileSystem;
class ThreadManager;
namespace WebVisualization {
class VisualizationARMImpl;
}

// `browserHalf` and `files` (the device's roots) must outlive the thread.
void startWebServer(ThreadManager& threads, WebVisualization::VisualizationARMImpl& browserHalf,
                    const FileSystem& files);
