// The archive a teach-plus recording writes, byte for byte: each sample's
// member as a plain tar member of its bitmap, in the order the samples came.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/ProjectDspFunctions.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "runtime/DataTree.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/TreeLock.h"
#include "teachplus/CommandAgentTeachPlusRecord.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"

namespace {

constexpr int kWidth = 21;  // rows of a grey bitmap are padded to 24 bytes
constexpr int kHeight = 5;
constexpr int kSamples = 3;

// Depends on sample, column and row, so a mix-up of any of them shows in the bytes. The largest
// value is 2 * 40 + 20 * 3 + 4 * 11 = 184, so nothing wraps.
uint8_t pixel(int sample, int x, int y) { return static_cast<uint8_t>(sample * 40 + x * 3 + y * 11); }

// Appends the low bytes of v, least significant first, whatever the byte order of the host: 1078
// in four bytes becomes 36 04 00 00 in hex.
void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A grey bitmap as the file format has it, written here on its own.
std::string bitmap(int sample) {
  // Rounds up to a multiple of four: (21 + 3) & ~3 is 24.
  const uint32_t row = (kWidth + 3) & ~3u;
  // File header, info header and 256 palette entries of four bytes put the pixels at 1078; with
  // five rows of 24 the whole file has 1198 bytes.
  const uint32_t offset = 14 + 40 + 1024;
  std::string out = "BM";
  put(out, offset + row * kHeight, 4);
  put(out, 0, 4);
  put(out, offset, 4);
  for (uint32_t v : {40u, uint32_t(kWidth), uint32_t(kHeight)}) put(out, v, 4);
  put(out, 1, 2);
  put(out, 8, 2);
  for (uint32_t v : {0u, row * kHeight, 2835u, 2835u, 256u, 0u}) put(out, v, 4);
  // Blue, green and red of entry i are all i and the fourth byte is zero, so a pixel's value is
  // its own grey level.
  for (uint32_t i = 0; i < 256; ++i) put(out, i * 0x010101u, 4);
  // A positive height in the header means that rows are stored bottom up, so the last row goes out
  // first.
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) out.push_back(static_cast<char>(pixel(sample, x, y)));
    out.append(row - kWidth, '\0');
  }
  return out;
}

// Replaces the data of the device input with an image of one grey channel and returns that channel
// for the caller to fill. The root must have an IDataDevInput among its direct children.
IDataImageChannel* grey(IData* root) {
  IDataDevInput* input = nullptr;
  for (IData* child : root->children()) {
    if ((input = dynamic_cast<IDataDevInput*>(child)) != nullptr) break;
  }
  delete input->data();
  auto* image = new IDataImage("Image");
  auto* channel = new IDataImageChannel("Channel Grey", E_IMG_CHANNEL_GREY, kWidth, kHeight);
  image->vAppendChild(channel);
  input->vAppendChild(image);
  return channel;
}

// A recording of kSamples samples through both halves, as the run engine and
// the command thread make it; the archive's bytes.
std::string record(const std::string& target) {
  {
    EnvLockGuard lock(g_oEnvEntry);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
  }
  g_RunMutex.vOpen();
  getTPRecord()->vInit();
  g_exchange = std::make_shared<Exchange>();
  auto dsp = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
  auto command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  BoundedChannel sender(dsp, BOUNDED_CHANNEL_DEFAULT_SIZE);
  IData* root = DefaultTree::poBuild();
  IDataImageChannel* channel = grey(root);
  {
    // The unique_ptr takes over root here. The plain pointers root and channel stay in use until
    // the tree is exchanged for null below.
    TreeLock tree;
    g_oDataTree.exchange(std::unique_ptr<IData>(root));
  }
  CommandAgentTeachPlusRecord agent(&Q_P_ProjectDspFunctions::onProjectSave);
  {
    // The callback runs the agent directly, so both halves take turns on this one thread and the
    // order of the samples is fixed.
    CommandHandlerTeachPlusRecord recorder(
        command, [&](MessagePtr& m) { agent.Execute(*m, sender); }, target);
    MessagePtr start = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_TEACH_PLUS_START,
                                     {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
    start->setData("<TAVO DIR=\"Request\" CMD=\"TeachPlus_Start\" IMAGECOUNT=\"" + std::to_string(kSamples) +
                   "\"/>");
    TavoHeader header;
    header.fromBytes(start->data().data(), start->data().size());
    // The command half sees the request first, the agent then executes the same message, and
    // R_StartReply gets it back as the reply.
    recorder.R_StartRequest(*start, header);
    agent.Execute(*start, sender);
    TavoHeader reply;
    EXPECT_EQ(recorder.R_StartReply(*start, reply, nullptr), 0);
    cTeachPlusRecord& state = *getTPRecord();
    for (int i = 0; i < kSamples; ++i) {
      {
        TreeLock tree;
        state.captureState.store(cTeachPlusRecord::kCaptureRunning);
        root->vRun(IData::kRunModeNormal);
        // The pointer is fetched again after each run. Pixels lie kWidth apart in memory; the
        // padding to 24 bytes exists only in the bitmap.
        uint8_t* p = channel->pu8GetImgPointer();
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) p[y * kWidth + x] = pixel(i, x, y);
        }
        state.captureState.store(cTeachPlusRecord::kCaptureDone);
        EXPECT_EQ(agent.SaveToArm(sender), 0);
      }
      // SaveToArm has already run on this thread, so its message must be waiting and a
      // non-blocking receive is enough.
      MessagePtr sample = command->receiveMessageNonBlocking();
      EXPECT_TRUE(sample);
      if (!sample) break;
      recorder.R_Save(*sample, sample->m_stThreadMsg.eMsgCmd, false);
    }
    // No stop request is sent: the recording ends by itself once IMAGECOUNT samples are saved.
    EXPECT_FALSE(recorder.isRecording());
  }
  {
    TreeLock tree;
    g_oDataTree.exchange(nullptr);
  }
  dsp->close();
  command->close();
  g_exchange.reset();
  // Read only after the recorder's scope has ended, so that anything its destructor writes is
  // included.
  std::ifstream in(target, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Numbers in a tar header are octal text; strtoull stops at the space or zero byte that ends the
// field.
std::size_t octal(const std::string& field) { return std::strtoull(field.c_str(), nullptr, 8); }

TEST(RecordingArchive, EachSampleIsOnePlainMemberOfItsBitmapInTheOrderTheyCame) {
  char folder[] = "/tmp/recording-archive-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string target = std::string(folder) + "/TeachPlus.q_p";
  const std::string archive = record(target);
  ::unlink(target.c_str());
  ::rmdir(folder);
  ASSERT_GT(archive.size(), 512u * kSamples);

  // Every member one header block and its bytes padded to whole blocks, as a
  // tar writer gives them, whatever wrote them; each sample a plain member of
  // its bitmap, in the order the samples came.
  std::string names;
  int samples = 0;
  std::size_t at = 0;
  // A zero byte where a name should start marks the closing blocks; until then at moves from
  // header to header.
  while (at + 512 <= archive.size() && archive[at] != '\0') {
    const std::string block = archive.substr(at, 512);
    const std::string name = block.substr(0, block.find('\0'));
    names += name + "\n";
    // The literal is split because "\000" would be read as a single octal escape; the eight bytes
    // are the magic, its zero and the version "00".
    EXPECT_EQ(block.substr(257, 8), std::string("ustar\0" "00", 8)) << name;
    unsigned sum = 0;
    // The tar checksum counts its own field, bytes 148 to 155, as spaces.
    for (int b = 0; b < 512; ++b) sum += (b >= 148 && b < 156) ? ' ' : static_cast<uint8_t>(block[b]);
    EXPECT_EQ(octal(block.substr(148, 8)), sum) << name;
    const std::size_t size = octal(block.substr(124, 12));
    // Rounds up to whole blocks: a bitmap of 1198 bytes takes 1536, which leaves 338 zero bytes to
    // check.
    const std::size_t padded = (size + 511) / 512 * 512;
    ASSERT_LE(at + 512 + padded, archive.size()) << name;
    EXPECT_EQ(archive.substr(at + 512 + size, padded - size), std::string(padded - size, '\0')) << name;
    // The number has ten digits, so the first sample is "Device Input/0000000000.bmp". Members
    // with other names get the tar checks only and do not advance samples.
    const std::string sample = "Device Input/" + std::string(9, '0') + std::to_string(samples) + ".bmp";
    if (name == sample) {
      EXPECT_EQ(block.substr(100, 8), std::string("000644 \0", 8)) << name;
      EXPECT_EQ(block[156], '0') << name;
      const std::string expected = bitmap(samples);
      ASSERT_EQ(size, expected.size()) << name;
      EXPECT_TRUE(archive.compare(at + 512, size, expected) == 0) << name;
      ++samples;
    }
    at += 512 + padded;
  }
  EXPECT_EQ(samples, kSamples);
  // The archive ends in two zero blocks.
  EXPECT_EQ(archive.size() - at, 1024u);
  EXPECT_EQ(archive.substr(at), std::string(archive.size() - at, '\0'));
  // The members and their order, as the recording wrote them before.
  std::string golden = __FILE__;
  // The list lies beside this source file, so the source tree must be present when the test runs.
  golden = golden.substr(0, golden.rfind('/')) + "/recording-members.txt";
  std::ifstream in(golden);
  ASSERT_TRUE(in) << golden;
  EXPECT_EQ(names, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

}  // namespace
