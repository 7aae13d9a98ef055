// Teach-plus recording and playback throughput, each beside a bare reference
// in the same run:
//
//   teachplus_bench [folder] [samples]
//
// - recording: samples of a 1280 x 1024 grey image (1.3 MB bitmaps) go the
//   whole way of a recording (tree run, bitmap, sample record, teach-plus
//   sender and channel, recorder, archive member appended to the recording
//   file in `folder`, credit back), one after the other on one thread, against
//   plain write() of the same bitmap bytes to one file in the same folder;
// - fast run: 1,000 recorded 160 x 120 grey records of a project, armed and
//   played by the run engine's fast run through the real selection path (the
//   tree lock, the play semaphore, the selection in the input collection, the
//   fast step reading the record file from the project's folder and decoding
//   it, the frame into the tree, the tree run and the result per record)
//   against running a tree with an image of that size 1,000 times in a bare loop.
//
// The folder defaults to TMPDIR (or /tmp); give a folder on the card to measure it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/ProjectDspFunctions.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/InputCollectionBase.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "project/ProjectLifetimeOwner.h"
#include "project/TransferRecords.h"
#include "runtime/DataTree.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/TreeLock.h"
#include "teachplus/CommandAgentTeachPlusPlay.h"
#include "teachplus/CommandAgentTeachPlusRecord.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

// Puts `root` in as the process's tree and deletes the one it replaces.
void vSetTree(IData* root) {
  TreeLock tree;
  g_oDataTree.exchange(std::unique_ptr<IData>(root));
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The default tree with its input device's image replaced by a grey one of the size.
IData* treeWithImage(int width, int height) {
  IData* root = DefaultTree::poBuild();
  IDataDevInput* input = nullptr;
  for (IData* child : root->children()) {
    if ((input = dynamic_cast<IDataDevInput*>(child)) != nullptr) break;
  }
  delete input->data();
  auto* image = new IDataImage("Image");
  image->vAppendChild(new IDataImageChannel("Channel Grey", E_IMG_CHANNEL_GREY, width, height));
  input->vAppendChild(image);
  return root;
}

struct Recording {
  double seconds = 0;
  size_t bytesPerSample = 0;
  bool ok = false;
};

Recording record(const std::string& folder, int samples) {
  Recording out;
  const std::string target = folder + "/bench-recording.q_p";
  g_exchange = std::make_shared<Exchange>();
  auto dsp = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
  auto command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  BoundedChannel sender(dsp, BOUNDED_CHANNEL_DEFAULT_SIZE);
  IData* root = treeWithImage(1280, 1024);
  vSetTree(root);
  CommandAgentTeachPlusRecord agent(&Q_P_ProjectDspFunctions::onProjectSave);
  {
    CommandHandlerTeachPlusRecord recorder(
        command, [&](MessagePtr& m) { agent.Execute(*m, sender); }, target);
    const std::string text = "<TAVO DIR=\"Request\" CMD=\"TeachPlus_Start\" IMAGECOUNT=\"" +
                             std::to_string(samples) + "\"/>";
    MessagePtr start = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_TEACH_PLUS_START,
                                     {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
    start->setData(text);
    TavoHeader header;
    header.fromBytes(start->data().data(), start->data().size());
    const auto begin = Clock::now();
    recorder.R_StartRequest(*start, header);
    agent.Execute(*start, sender);
    TavoHeader reply;
    if (recorder.R_StartReply(*start, reply, nullptr) != 0) return out;
    cTeachPlusRecord& state = *getTPRecord();
    for (int i = 0; i < samples; ++i) {
      {
        // As the run engine: the run and the sample's save under the tree lock.
        TreeLock tree;
        state.captureState.store(cTeachPlusRecord::kCaptureRunning);
        root->vRun(IData::kRunModeNormal);
        state.captureState.store(cTeachPlusRecord::kCaptureDone);
        if (agent.SaveToArm(sender) != 0) return out;
      }
      MessagePtr sample = command->receiveMessageNonBlocking();
      if (!sample) return out;
      if (i == 0) out.bytesPerSample = sample->getDataSize();
      recorder.R_Save(*sample, sample->m_stThreadMsg.eMsgCmd, false);
    }
    out.seconds = seconds(begin);
    out.ok = !recorder.isRecording();
  }
  vSetTree(nullptr);
  dsp->close();
  command->close();
  g_exchange.reset();
  ::unlink(target.c_str());
  return out;
}

// The same bytes per sample through write() into one file, flushed at the end
// as the archive is when the recording closes (or not: the page cache alone).
double plainWrite(const std::string& folder, int samples, size_t bytes, bool flush) {
  const std::string path = folder + "/bench-plain.bin";
  std::vector<uint8_t> data(bytes, 0x5A);
  const auto begin = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  for (int i = 0; i < samples; ++i) {
    data[0] = static_cast<uint8_t>(i);
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) {
        ::close(fd);
        return -1;
      }
      done += static_cast<size_t>(n);
    }
  }
  const bool closed = (!flush || ::fsync(fd) == 0) && ::close(fd) == 0;
  const double took = seconds(begin);
  ::unlink(path.c_str());
  return closed ? took : -1;
}

// A 160 x 120 grey record file of one level.
std::vector<uint8_t> recordFile(uint8_t level) {
  IDataImage image;
  auto* channel = new IDataImageChannel("Channel Grey", E_IMG_CHANNEL_GREY, 160, 120);
  image.vAppendChild(channel);
  std::fill(channel->pu8GetImgPointer(), channel->pu8GetImgPointer() + channel->pixels().size(), level);
  const uint32_t n = image.u32SaveToBitmap(false, E_IMG_CHANNEL_GREY);
  return std::vector<uint8_t>(image.pu8GetBitmapPointer(), image.pu8GetBitmapPointer() + n);
}

void fastRun(int records) {
  Device::Manager manager{Env::real()};
  IData::setDeviceManager(manager);
  IData::setTeachPlusPlayMode(true);
  ProjectLifetimeOwner owner;
  if (!owner.newNormalProject()) return;
  for (int i = 0; i < records; ++i) {
    owner.getTeachPlus().addData("Device Input", i, recordFile(static_cast<uint8_t>(i)),
                                 ImagePclType::IMAGE);
  }
  IData* root = DefaultTree::poBuild({"cam-1"});
  IDataDevInput* input = HelpersIData::poGetModInputDevice(root);
  // Records 0..127 of every 256 lie in range: the results come from the records.
  auto* level = dynamic_cast<IDataBasicInt*>(
      root->poGetIDataByPath("Module Application.Device Input.Image.Grey Level"));
  level->setMinimum(0);
  level->setMaximum(127);
  {
    TreeLock tree;
    input->setInputCollection(
        new InputCollectionBase((*owner.filter().getDeviceDataCollectionVector())[0], false));
    input->connectToDevice("cam-1", true);
  }
  vSetTree(root);
  CommandAgentTeachPlusPlay agent{Env::real()};
  RunFastData data;
  data.linkResult = "Module Application.Device Input.Image.Grey Level";
  for (int i = 0; i < records; ++i) data.positions.push_back(static_cast<uint32_t>(i));
  Message arm;
  arm.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN;
  serializeToMessage(data, arm);
  auto begin = Clock::now();
  agent.Execute(arm);
  while (agent.m_bArmed.load()) agent.armAndRunFastRunEngine();
  const double played = seconds(begin);
  size_t judged = 0;
  agent.m_oPlaySemaphore.wait();
  for (const auto& result : agent.m_oResults) judged += result.second == CommandAgentTeachPlusPlay::kInRange;
  agent.m_oPlaySemaphore.post();

  // The reads alone: the record file from the project's folder, decoded.
  DeviceDataCollection* source = nullptr;
  {
    TreeLock tree;
    source = &input->getInputCollection()->collection();
  }
  DeviceDataCollection& collection = *source;
  begin = Clock::now();
  size_t decoded = 0;
  for (int i = 0; i < records; ++i) decoded += collection.getImage(static_cast<uint32_t>(i)) != nullptr;
  const double reads = seconds(begin);
  vSetTree(nullptr);
  IData::setTeachPlusPlayMode(false);

  // The same tree work as a played record: the grey level over the image.
  IData* bareTree = treeWithImage(160, 120);
  dynamic_cast<IDataImage*>(HelpersIData::poGetModInputDevice(bareTree)->data())
      ->vAppendChild(new IDataBasicInt(IDataDevInput::kGreyLevel, E_IO_TYPE_RESULT));
  begin = Clock::now();
  for (int i = 0; i < records; ++i) {
    bareTree->vRun(IData::kRunModeNormal);
    bareTree->vPostRun(IData::kRunModeNormal);
  }
  const double bare = seconds(begin);
  std::printf("fast run: %d recorded 160x120 records (%zu judged in range) in %.3f s = %.0f records/s;"
              " bare tree runs %.0f runs/s; ratio %.2f\n",
              records, judged, played, records / played, records / bare, played / bare);
  std::printf("record reads alone: %zu of %d decoded at %.0f records/s (%.0f%% of the fast run's time)\n",
              decoded, records, records / reads, 100.0 * reads / played);
  delete bareTree;
  IData::m_manager = nullptr;
}

// The tree starts taken; the run engine's start gives it free.
void openTree() { g_RunMutex.vOpen(); }

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 1 ? argv[1] : (tmp != nullptr ? tmp : "/tmp");
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;
  {
    EnvLockGuard lock(g_oEnvEntry);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
  }
  openTree();
  getTPRecord()->vInit();
  const Recording rec = record(folder, samples);
  if (!rec.ok) {
    std::printf("recording failed\n");
    return 1;
  }
  const double plain = plainWrite(folder, samples, rec.bytesPerSample, true);
  const double cached = plainWrite(folder, samples, rec.bytesPerSample, false);
  std::printf("recording: %d samples of 1280x1024 grey (%.2f MB each) into %s: %.3f s = %.1f samples/s"
              " (%.0f MB/s); plain write() + fsync %.3f s = %.1f samples/s; ratio %.2f"
              " (recording at %.2fx the write); without the fsync %.3f s, ratio %.2f\n",
              samples, rec.bytesPerSample / 1e6, folder.c_str(), rec.seconds, samples / rec.seconds,
              samples * rec.bytesPerSample / 1e6 / rec.seconds, plain, samples / plain,
              rec.seconds / plain, plain / rec.seconds, cached, rec.seconds / cached);
  fastRun(1000);
  return 0;
}
