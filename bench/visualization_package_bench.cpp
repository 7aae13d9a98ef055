// One node-data package per evaluation: a 1280x1024 BGRA image, a 100k-point
// cloud and 50 values, built by the evaluation half's tick under the tree lock.
// Beside it in the same run: a plain copy of the same bytes (pixels, points,
// values) and a bare JPEG encode of the same image. Prints figures and ratios.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "platform/idata/HelpersIDataImage.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "runtime/TreeLock.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 1024, kPoints = 100000, kValues = 50, kRounds = 20;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The tree lock starts closed; the run engine opens it once, as here.
void openTree() { g_RunMutex.vOpen(); }

}  // namespace

int main() {
  // Must come before the first TreeLock below, which would otherwise wait on a closed lock.
  openTree();
  auto exchange = std::make_shared<Exchange>();
  auto evaluation = createBoostChannel(exchange, E_THREAD_DSP_CORE);
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  const SteadyMsClock clock;
  WebVisualization::VisualizationDSPImpl dsp(evaluation, clock);

  IDataModApplication root;
  auto* image = new IDataImage("Image");
  auto* channel = new IDataImageChannel("Channel BGRA", E_IMG_CHANNEL_BGRA, kWidth, kHeight);
  // Since 7 is odd, the bytes run through all 256 values before repeating, for example i = 37
  // gives 259 & 0xFF = 3. The JPEG encoder therefore does not get a flat image.
  for (size_t i = 0; i < channel->pixels().size(); ++i) channel->pu8GetImgPointer()[i] = (i * 7) & 0xFF;
  image->vAppendChild(channel);
  root.vAppendChild(image);
  auto* cloud = new IDataPointcloudXYZI("Cloud");
  cloud->points().resize(kPoints);
  // Point 100 becomes (100, 3, 9, 1): y repeats every 97 points and z every 13.
  for (int i = 0; i < kPoints; ++i) cloud->points()[i] = {float(i), float(i % 97), float(i % 13), 1.0f};
  root.vAppendChild(cloud);
  std::vector<std::string> paths = {image->oGetPath(), cloud->oGetPath()};
  for (int i = 0; i < kValues; ++i) {
    auto* v = new IDataBasicDouble("V" + std::to_string(i), E_IO_TYPE_RESULT, i * 0.5);
    root.vAppendChild(v);
    paths.push_back(v->oGetPath());
  }
  flatbuffers::FlatBufferBuilder request;
  // Names 52 nodes: the image, the cloud and the 50 values. It is built once, and each round puts
  // the same bytes into a new message.
  request.Finish(WebVisualization::Fbs::CreateTreeDataRequest(request, request.CreateVectorOfStrings(paths)));

  double tickMs = 0, lockMs = 0, copyMs = 0, jpegMs = 0, serialUs = 0;
  size_t bytes = 0;
  {
    TreeLock tree;
    dsp.tick(&root);  // the node lists
  }
  // Empties the channel of whatever the first tick sent, so that the first round receives its own
  // package.
  while (command->receiveMessageNonBlocking()) {
  }
  for (int round = 0; round < kRounds; ++round) {
    Message m;
    m.setData(request.GetBufferPointer(), request.GetSize());
    // The order matters: the request goes in first, the tick then answers it, and the package is
    // picked up afterwards. The tree run in between counts towards neither timer.
    dsp.receiveFromARM(m, E_CMD_VISUALIZATION_GET_TREE_DATA);
    root.vRun(IData::kRunModeNormal);
    // Started before the lock is taken and read after it is released, so this figure includes
    // taking and releasing the lock, while tickMs covers the call alone.
    const auto locked = Clock::now();
    {
      TreeLock tree;
      const auto t = Clock::now();
      dsp.tick(&root);
      tickMs += msSince(t);
    }
    lockMs += msSince(locked);
    // Does not wait, so the tick must have queued the package by the time it returns; an empty
    // channel ends the benchmark with exit code 1.
    MessagePtr package = command->receiveMessageNonBlocking();
    if (!package) {
      std::fprintf(stderr, "no package\n");
      return 1;
    }
    bytes = package->data().size();
    // GetRoot reads in place without copying, so data is valid only as long as package lives.
    auto* data = flatbuffers::GetRoot<WebVisualization::Fbs::TreeData>(package->data().data());
    serialUs += data->serialization_time();

    const auto c = Clock::now();
    // The timer is already running, so allocating and zeroing the buffer count as part of the
    // copy. The cloud takes 100,000 * 24 = 2,400,000 bytes and the values 50 * 8 = 400.
    std::vector<uint8_t> copy(channel->pixels().size() + kPoints * 24 + kValues * 8);
    std::memcpy(copy.data(), channel->pixels().data(), channel->pixels().size());
    uint8_t* p = copy.data() + channel->pixels().size();
    for (const auto& q : cloud->points()) {
      // Each point is written as three doubles, 24 bytes, without its fourth component.
      const double xyz[3] = {q.x, q.y, q.z};
      std::memcpy(p, xyz, 24);
      p += 24;
    }
    copyMs += msSince(c);

    const auto j = Clock::now();
    std::vector<uint8_t> jpeg;
    HelpersIDataImage::convertBGRAtoJPEG(channel->pu8GetImgPointer(), kWidth, kHeight, jpeg);
    jpegMs += msSince(j);
  }
  // The sums are divided by the rounds to give means; serialUs is divided by 1000 more to get from
  // microseconds to milliseconds. The ratios need no division, as both sums cover the same rounds.
  const double n = kRounds;
  std::printf("package: %zu bytes, %d rounds\n", bytes, kRounds);
  std::printf("tick (package build)     %8.2f ms\n", tickMs / n);
  std::printf("serialization_time field %8.2f ms\n", serialUs / n / 1000.0);
  std::printf("tree lock held           %8.2f ms\n", lockMs / n);
  std::printf("plain copy of the bytes  %8.2f ms\n", copyMs / n);
  std::printf("bare JPEG encode         %8.2f ms\n", jpegMs / n);
  std::printf("ratio tick/copy          %8.1f\n", tickMs / copyMs);
  std::printf("ratio tick/jpeg          %8.2f\n", tickMs / jpegMs);
  return 0;
}
