/*
 * Builds whole frames in memory, decodes them and checks the result code, the scan record, the
 * standard output and the log. A result of 1 means decoded columns, 0 a sound chain without usable
 * scan data, and -22 a rejected chain. Decoder and scan record live as long as one test and keep
 * state between its decodes, above all the scale parameters of the first frame, and several tests
 * build on that. The program's allocation functions are replaced to count calls, which the last
 * test uses.
 */
#include "plugin/ScannerDecoderTK.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/stelog/SystemLogger.h"
#include "plugin/ScanContainers.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/LogCapture.h"
#include "tests/plugin/support/SampleFrames.h"

// Counts every allocation of this program, to show that decoding makes none.
static std::atomic<long> g_allocations{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global function for the whole program, and the default array form ends up here too.
// A request for 0 bytes becomes 1, since malloc(0) may return null while operator new must return
// a usable pointer or throw.
void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from malloc has to go back through free, so both delete forms are replaced along with
// operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kestrel_test;

class ScannerDecoderTKTest : public ::testing::Test {
protected:
  int decode(const Bytes& frame) {
    // The picture record keeps raw pointers into the frame, so the bytes are copied into a member
    // that outlives a temporary argument.
    m_frame = frame;
    // The picture record starts empty for each frame, but the scan record and the decoder are not
    // reset. Values from an earlier decode in the same test are still there, which the tests on
    // leftovers need.
    m_pic = M2_GL_PIC_t{};
    m_pic.frame = m_pic.mainContainer = m_frame.data();
    // The length declared in the main header becomes the limit of the container walk.
    m_pic.scanLength = m_decoder.validateScanHeader(m_frame.data());
    m_pic.decoded = m_scan.get();
    return m_decoder.decodeScanData(&m_pic, m_scan.get());
  }
  int decodeCapturingStdout(const Bytes& frame, std::string* out) {
    // A capture must be ended before another starts. Nothing between start and end returns early,
    // so the pair stays matched.
    testing::internal::CaptureStdout();
    const int rc = decode(frame);
    *out = testing::internal::GetCapturedStdout();
    return rc;
  }
  const DECODED_PEAK_t& peak(uint32_t column, uint32_t p = 0) const { return m_scan->peaks[column][p]; }

  LogCapture m_log;
  std::unique_ptr<Device::ScannerDecoderTK> m_decoderHolder = std::make_unique<Device::ScannerDecoderTK>();
  // Refers to the object the holder owns, so it must be declared after the holder.
  Device::ScannerDecoderTK& m_decoder = *m_decoderHolder;
  std::unique_ptr<DECODED_SCAN_t> m_scan = std::make_unique<DECODED_SCAN_t>();
  M2_GL_PIC_t m_pic{};
  Bytes m_frame;
};

float expectedX(const LinearFrame& f, const LinSample& s) { return f.s1 + static_cast<float>(s.w2) * f.s0; }
float expectedZ(const LinearFrame& f, const LinSample& s) { return f.s3 + static_cast<float>(s.w0) * f.s2; }

TEST_F(ScannerDecoderTKTest, IdentifiesItsMainContainer) {
  // The id 0x021A01FF as it lies in the frame, lowest byte first.
  const uint8_t id[] = {0xFF, 0x01, 0x1A, 0x02};
  ASSERT_EQ(m_decoder.containerLengthID(), 4u);
  EXPECT_EQ(std::memcmp(m_decoder.containerScanID(), id, 4), 0);
  const Bytes frame = linearFrame({});
  EXPECT_EQ(m_decoder.validateScanHeader(frame.data()), static_cast<int>(frame.size()));
}

// Every column gets X = s1 + w2*s0 and Z = s3 + w0*s2, the last ones too.
TEST_F(ScannerDecoderTKTest, LinearisedColumnsGetScaledCoordinates) {
  // More than 2048 declared columns are cut to 2048 and the frame still counts as decoded. 1001, 7
  // and 1 are odd, so any even-sized block of columns leaves a remainder that must be handled too.
  const struct {
    uint32_t declared;
    uint32_t decoded;
  } cases[] = {{3000, 2048}, {2048, 2048}, {1001, 1001}, {7, 7}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    LinearFrame f;
    f.columns = c.declared;
    ASSERT_EQ(decode(linearFrame(f)), 1);
    ASSERT_EQ(m_scan->columnCount, c.decoded);
    EXPECT_EQ(m_scan->valid, 1u);
    EXPECT_EQ(m_scan->isLinearized, 1);
    for (uint32_t i = 0; i < c.decoded; ++i) {
      const LinSample s = sampleAt(i, 0);
      ASSERT_FLOAT_EQ(peak(i).x, expectedX(f, s)) << "column " << i;
      ASSERT_FLOAT_EQ(peak(i).z, expectedZ(f, s)) << "column " << i;
      ASSERT_EQ(peak(i).position, s.w0);
      ASSERT_EQ(peak(i).positionValue, static_cast<double>(s.w0));
      // One word carries both values: intensity above the low six bits, width within them. For
      // example 4660 gives intensity 72 and width 52, as 72 * 64 + 52 = 4660.
      ASSERT_EQ(peak(i).intensity, static_cast<uint32_t>(s.w1 >> 6));
      ASSERT_EQ(peak(i).width, static_cast<uint32_t>(s.w1 & 0x3F));
      ASSERT_EQ(peak(i).valid, 1);
    }
  }
}

TEST_F(ScannerDecoderTKTest, TailColumnsAreNotLeftFromAnEarlierFrame) {
  ASSERT_EQ(decode(linearFrame({})), 1);
  LinearScan shorter;
  shorter.columns = 1001;
  shorter.sample = [](uint32_t i, uint32_t p) {
    LinSample s = sampleAt(i, p);
    // Shifted samples make the second frame differ from the first in the same columns, so a
    // leftover value cannot pass as a new one. The cast keeps the sum within 16 bits.
    s.w0 = static_cast<uint16_t>(s.w0 + 500);
    s.w2 = static_cast<uint16_t>(s.w2 + 900);
    return s;
  };
  const LinearFrame f;
  // Uses the default scale again, since the decoder keeps the one loaded from the first frame.
  ASSERT_EQ(decode(FrameBuilder().general(2).roi().scale(f.s0, f.s1, f.s2, f.s3).linear(shorter).crc().build()), 1);
  for (uint32_t i : {996u, 997u, 998u, 999u, 1000u}) {
    const LinSample s = shorter.sample(i, 0);
    EXPECT_FLOAT_EQ(peak(i).x, expectedX(f, s)) << "column " << i;
    EXPECT_FLOAT_EQ(peak(i).z, expectedZ(f, s)) << "column " << i;
  }
}

TEST_F(ScannerDecoderTKTest, ScaleParametersAreTakenFromTheFirstFrameOnly) {
  LinearFrame first;
  ASSERT_EQ(decode(linearFrame(first)), 1);
  EXPECT_TRUE(m_decoder.scaleLoaded());
  LinearFrame second = first;
  second.s0 = 9.0f;
  second.s3 = -100.0f;
  ASSERT_EQ(decode(linearFrame(second)), 1);
  // The expected values use the first frame's scale although the second frame carried another s0
  // and s3. A test that needs a different scale therefore needs a new decoder.
  EXPECT_FLOAT_EQ(peak(10).x, expectedX(first, sampleAt(10, 0)));
  EXPECT_FLOAT_EQ(peak(10).z, expectedZ(first, sampleAt(10, 0)));
}

TEST_F(ScannerDecoderTKTest, HeaderFieldsComeFromTheirContainers) {
  LinearFrame f;
  f.pictureCounter = 4711;
  f.lineTime = 0x123456;
  ASSERT_EQ(decode(linearFrame(f)), 1);
  EXPECT_EQ(m_scan->pictureCounter, 4711);
  // The frames built here carry a timestamp of 1000 plus the picture counter.
  EXPECT_EQ(m_scan->timestamp, 1000u + 4711u);
  EXPECT_EQ(m_scan->encoder, 77u);  // selectors 5/5: count A
  EXPECT_EQ(m_scan->temperature, 41);
  EXPECT_EQ(m_scan->temperatureLaser, 37);
  EXPECT_EQ(m_scan->acquisitionLineTime, 0x123456u);
  EXPECT_EQ(m_scan->scannerState, 3);
  EXPECT_EQ(m_scan->ioState, 0b1011);  // A 0x22: bits 1 and 5; B 0x20: bit 5
  EXPECT_EQ(m_pic.crc, 0xC0FFEE11u);
  EXPECT_TRUE(m_scan->hasActiveX && m_scan->hasActiveZ && m_scan->hasIntensity && m_scan->hasWidth);
  EXPECT_EQ(m_scan->hasField3, 0);
}

TEST_F(ScannerDecoderTKTest, TheLaterRegisterContainerWinsAndSelectsTheEncoder) {
  LinearScan scan;
  scan.columns = 4;
  const Bytes frame = FrameBuilder()
                          .general(1, 0, 77, 88)
                          .fpgaRegisters(1, 10, true, Device::REGISTER_FPGA_TKRA_ID)
                          .fpgaRegisters(2, 20, false, Device::REGISTER_FPGA_TKRB_ID)
                          .roi().scale(1, 0, 1, 0).linear(scan).crc().build();
  ASSERT_EQ(decode(frame), 1);
  EXPECT_EQ(m_scan->scannerState, 2);
  EXPECT_EQ(m_scan->acquisitionLineTime, 20u);
  // GENERAL_DATA stands before both register containers in this frame, so its count can be settled
  // only once the registers have been read.
  EXPECT_EQ(m_scan->encoder, 88u);

  // Without registers: count A, and state and line time stay as they were.
  ASSERT_EQ(decode(FrameBuilder().general(2, 0, 77, 88).roi().scale(1, 0, 1, 0).linear(scan).crc().build()), 1);
  EXPECT_EQ(m_scan->encoder, 77u);
  EXPECT_EQ(m_scan->scannerState, 2);
  EXPECT_EQ(m_scan->acquisitionLineTime, 20u);
}

TEST_F(ScannerDecoderTKTest, FieldCodesSelectWhatIsDecoded) {
  ASSERT_EQ(decode(linearFrame({})), 1);  // leaves coordinates behind

  LinearScan onlyZ;
  onlyZ.columns = 9;
  onlyZ.codes[0] = CODE_Z;
  onlyZ.codes[1] = CODE_INTENSITY;
  onlyZ.codes[2] = 3;
  onlyZ.codes[3] = 0;
  m_log.clear();
  // The missing X field is a matter for the log only: the frame still decodes with result 1.
  ASSERT_EQ(decode(FrameBuilder().general(3).roi().scale(1, 2, 3, 4).linear(onlyZ).crc().build()), 1);
  EXPECT_EQ(m_log.count("Wrong (unsupported) internal format - no ActiveX and ActiveZ!"), 1u);
  EXPECT_EQ(m_scan->hasActiveX, 0);
  EXPECT_EQ(m_scan->hasWidth, 0);
  for (uint32_t i = 0; i < 9; ++i) {
    // The first frame left coordinates in these columns, so they have to be set to zero and not
    // merely skipped.
    EXPECT_EQ(peak(i).x, 0.0f);
    EXPECT_EQ(peak(i).z, 0.0f);
    // Intensity without width: the sample's third byte shifted by two, in eight bits.
    EXPECT_EQ(peak(i).intensity, static_cast<uint8_t>(static_cast<uint8_t>(sampleAt(i, 0).w1) << 2));
  }
}

TEST_F(ScannerDecoderTKTest, SeveralPeaksFollowEachOtherInTheirColumn) {
  const LinearFrame f;
  LinearScan scan;
  scan.columns = 5;
  scan.peaks = 3;
  ASSERT_EQ(decode(FrameBuilder().general(1).roi().scale(f.s0, f.s1, f.s2, f.s3).linear(scan).crc().build()), 1);
  for (uint32_t i = 0; i < 5; ++i) {
    for (uint32_t p = 0; p < 3; ++p) {
      const LinSample s = sampleAt(i, p);
      // The samples lie column by column, with peaks 0, 1 and 2 of a column together before the
      // next column begins.
      EXPECT_EQ(peak(i, p).position, s.w0);
      EXPECT_FLOAT_EQ(peak(i, p).x, expectedX(f, s));
      EXPECT_FLOAT_EQ(peak(i, p).z, expectedZ(f, s));
    }
  }
}

TEST_F(ScannerDecoderTKTest, NoPeaksGiveColumnsWithoutData) {
  LinearScan scan;
  scan.columns = 2500;
  scan.peaks = 0;
  // Zero peaks need no sample bytes, so the declared 2500 columns pass the length check and are
  // just cut to 2048.
  ASSERT_EQ(decode(FrameBuilder().general(1).roi().scale(1, 1, 1, 1).linear(scan).crc().build()), 1);
  EXPECT_EQ(m_scan->columnCount, 2048u);
  EXPECT_EQ(m_scan->valid, 1u);
}

TEST_F(ScannerDecoderTKTest, LinearisedFrameWithoutCompanionsSaysWhatIsMissing) {
  LinearScan scan;
  scan.columns = 4;
  // These chains are sound, with GENERAL_DATA and CRC in place, so the result is 0 and not -22.
  // The texts are compared whole, which also fixes the order of the messages. The SCAN_DATA_ID
  // line comes first each time because none of the frames has a raw data container.
  const struct {
    const char* name;
    Bytes frame;
    const char* expected;
  } cases[] = {
      {"no data", FrameBuilder().general(5).roi().scale(1, 1, 1, 1).crc().build(),
       "pic: 5 no SCAN_DATA_ID got\npic: 5 no SCAN_DATA_LIN_ID got\n"},
      {"no scale", FrameBuilder().general(6).roi().linear(scan).crc().build(),
       "pic: 6 no SCAN_DATA_ID got\npic: 6 no SCAN_DATA_LIN_SCALE_PARAMS_ID got\n"},
      {"no ROI", FrameBuilder().general(7).scale(1, 1, 1, 1).linear(scan).crc().build(),
       "pic: 7 no SCAN_DATA_ID got\npic: 7 no TK_ROI_X_ID got\npic: 7 no TK_ROI_Z_ID got\n"},
      {"no ROI Z", FrameBuilder().general(8).container(Device::TK_ROI_X_ID, {}).scale(1, 1, 1, 1).linear(scan).crc().build(),
       "pic: 8 no SCAN_DATA_ID got\npic: 8 no TK_ROI_Z_ID got\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(decodeCapturingStdout(c.frame, &out), 0);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(m_scan->valid, 0u);
  }
}

// Broken chains and formats the decoder does not take: -22, and what it says.
TEST_F(ScannerDecoderTKTest, BrokenChainsAreRejected) {
  LinearScan scan;
  scan.columns = 16;
  LinearScan overlong = scan;
  overlong.columns = 100;
  // One sample fewer than declared. The container then has 8 header bytes, 48 bytes before the
  // samples and 99 * 6 bytes of samples, 650 in all, where 100 columns need 656.
  overlong.samplesStored = 99;
  // The auto return type yields a copy of the builder, so each case extends its own chain and
  // nothing refers to the temporary.
  auto good = [] { return FrameBuilder().general(9).roi().scale(1, 1, 1, 1); };
  // The main container declares 16 bytes, which leaves room for the header of GENERAL_DATA but not
  // for the 52 bytes that header claims.
  Bytes sixteen = {0xFF, 0x01, 0x1A, 0x02, 16, 0, 0, 0, 0x01, 0x01, 0x1A, 0x02, 52, 0, 0, 0};

  // The number in the printed texts is the picture counter: 9 where GENERAL_DATA was read, 0 where
  // it was not. The short containers hold fewer bytes than their fields need: 20 instead of the 44
  // of a full GENERAL_DATA, and 100 where register byte 134 is read.
  const struct {
    const char* name;
    Bytes frame;
    const char* stdoutText;  // expected on standard output, or ""
    const char* logText;     // expected in the log, or ""
  } cases[] = {
      {"main container of 16 bytes", sixteen, "pic: '0' no mandatory GENERALDATAID found; giving up!\n", ""},
      {"no GENERAL_DATA", FrameBuilder().roi().scale(1, 1, 1, 1).linear(scan).crc().build(),
       "pic: '0' no mandatory GENERALDATAID found; giving up!\n", ""},
      {"no CRC", good().linear(scan).build(), "pic: '9' no mandatory CRCID found; giving up!\n", ""},
      {"CAMERA_DATA_ONE_CHANNEL", good().container(Device::CAMERA_DATA_ONE_CHANNEL_ID, Bytes(16)).linear(scan).crc().build(), "", ""},
      {"SCAN_DATA_LIN_GENERAL", good().container(Device::SCAN_DATA_LIN_GENERAL_ID, Bytes(16)).linear(scan).crc().build(), "", ""},
      {"unknown id", good().container(0x12345678, Bytes(4)).linear(scan).crc().build(), "", ""},
      {"size below 8", good().container(Device::CAMERA_DATA_ID, Bytes(4), 7).linear(scan).crc().build(), "",
       "Invalid size container chain (<8)"},
      {"container past the chain", good().linear(scan).container(Device::CRCID, Bytes(4), 400).build(), "",
       "reaches beyond the chain"},
      {"short GENERAL_DATA", FrameBuilder().container(Device::GENERALDATAID, Bytes(20)).crc().build(), "",
       "GENERAL_DATA too short"},
      {"short FPGA registers", good().container(Device::REGISTER_FPGA_TKRA_ID, Bytes(100)).crc().build(), "",
       "REGISTER_FPGA_TKRA too short"},
      {"samples past the container", good().linear(overlong).crc().build(), "",
       "SCAN_DATA_LIN of 650 bytes is too short for 100 columns of 1 peaks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    std::string out;
    EXPECT_EQ(decodeCapturingStdout(c.frame, &out), -22);
    EXPECT_EQ(out, c.stdoutText);
    // An empty log text means the log is not checked, whereas an empty stdout text demands that
    // nothing was printed.
    if (*c.logText) {
      EXPECT_TRUE(m_log.contains(c.logText));
    }
    EXPECT_EQ(m_scan->valid, 0u);
  }
}

// The driver rewrites the data container's size word after the chain check
// (another thread, woken by the check's last log line and waited for): the
// decoder keeps the size it checked and reads nothing past the frame, which
// sits in a heap buffer of its exact length.
TEST_F(ScannerDecoderTKTest, ASizeRewrittenAfterTheCheckIsNotReadAgain) {
  size_t sizeWordAt = 0;
  const Bytes frame = hollowLinearFrame(&sizeWordAt);
  // The heap buffer ends with the frame's last byte, so a memory checker can report a read past
  // it.
  std::unique_ptr<uint8_t[]> live(new uint8_t[frame.size()]);
  std::memcpy(live.get(), frame.data(), frame.size());
  // Header and 48 leading bytes with no samples behind them: the declared columns cannot be served
  // from this container.
  ASSERT_EQ(Device::loadLE<uint32_t>(live.get() + sizeWordAt), 8u + 48u);

  std::mutex mutex;
  std::condition_variable wake;
  bool asked = false, done = false, rewrittenMidDecode = false;
  std::thread driver([&] {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [&] { return asked; });
    // Large enough that the missing samples would seem to be present if the size word were read a
    // second time.
    const uint32_t huge = 0x00FFFFF0;
    std::memcpy(live.get() + sizeWordAt, &huge, sizeof huge);
    done = true;
    wake.notify_all();
  });
  // The handler holds up the decoding thread inside its log call until the size is rewritten, so
  // the change falls between check and use on every run. Waiting on the condition releases the
  // mutex, which the driver thread needs to do its part.
  ns_log::SystemLogger::getInstance().setHandler([&](int, const std::string&, const std::string& text) {
    if (text.find("CRCID ok") == std::string::npos) return;
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    wake.notify_all();
    wake.wait(lock, [&] { return done; });
    rewrittenMidDecode = true;
  });

  m_decoder.SetDebugParams(true, 7);
  m_pic = M2_GL_PIC_t{};
  m_pic.frame = m_pic.mainContainer = live.get();
  m_pic.scanLength = static_cast<int32_t>(frame.size());
  m_pic.decoded = m_scan.get();
  const int rc = m_decoder.decodeScanData(&m_pic, m_scan.get());
  // The handler refers to local variables of this test, so it is removed before they go out of
  // scope.
  ns_log::SystemLogger::getInstance().setHandler(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex);
    asked = true;  // the driver thread ends even when the line never came
    wake.notify_all();
  }
  driver.join();
  // Without this check the test would pass even if the rewrite had not happened during the decode.
  EXPECT_TRUE(rewrittenMidDecode);
  EXPECT_EQ(rc, -22);
  EXPECT_EQ(m_scan->valid, 0u);
}

TEST_F(ScannerDecoderTKTest, ChainLengthBoundsTheWalk) {
  // The walk stops at scanLength even when the bytes behind it hold more containers.
  m_frame = linearFrame({});
  m_pic = M2_GL_PIC_t{};
  m_pic.mainContainer = m_frame.data();
  // The CRC container is present in the buffer but lies behind these 60 bytes, so it must be
  // reported as missing.
  m_pic.scanLength = 8 + 52;  // the main header and GENERAL_DATA only
  std::string out;
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_decoder.decodeScanData(&m_pic, m_scan.get()), -22);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("no mandatory CRCID found"), std::string::npos);
}

TEST_F(ScannerDecoderTKTest, ACrcContainerBeforeTheEndIsPassedOver) {
  m_decoder.SetDebugParams(true, 7);
  LinearScan scan;
  scan.columns = 8;
  const Bytes frame =
      FrameBuilder().general(12).crc(0x1111).roi().scale(1, 1, 1, 1).linear(scan).crc(0x2222).build();
  ASSERT_EQ(decode(frame), 1);
  // Position decides which CRC container counts: the one that does not end the chain is logged as
  // wrong and passed over, and the last one supplies the value.
  EXPECT_EQ(m_log.count("[7], pic 12: CRCID wrong!!!"), 1u);
  EXPECT_EQ(m_log.count("[7], pic 12: CRCID ok, crc = 0x00002222"), 1u);
  EXPECT_EQ(m_pic.crc, 0x2222u);
  EXPECT_EQ(m_scan->columnCount, 8u);
}

TEST_F(ScannerDecoderTKTest, NestedMainContainerIsSkipped) {
  LinearScan scan;
  scan.columns = 3;
  // The filler bytes are no valid containers. Read as a header they would give a size of
  // 0xABABABAB, so the decode succeeds only if the nested container is stepped over as a whole.
  const Bytes frame = FrameBuilder().general(1).container(Device::MAIN_CONTAINER_ID, Bytes(24, 0xAB))
                          .roi().scale(1, 1, 1, 1).linear(scan).crc().build();
  EXPECT_EQ(decode(frame), 1);
}

Bytes rawColumns(uint32_t columns, uint32_t bytesPerColumn) {
  Bytes data;
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a swapped or
  // shifted byte changes the result. It starts with 7, 38, 69, 100, 131, 162.
  for (uint32_t i = 0; i < columns * bytesPerColumn; ++i) data.push_back(static_cast<uint8_t>(i * 31 + 7));
  return data;
}

TEST_F(ScannerDecoderTKTest, RawFrameWithFieldMaskZeroDecodesAllFourFields) {
  RawScan raw;
  raw.peakMask = 0x1;
  raw.fieldMask = 0;
  raw.data = rawColumns(10, 6);
  ASSERT_EQ(decode(FrameBuilder().general(1).raw(raw).crc().build()), 1);
  EXPECT_EQ(m_scan->peakCount, 1u);
  EXPECT_EQ(m_scan->columnCount, 10u);
  EXPECT_EQ(m_scan->valid, 1u);
  EXPECT_EQ(m_scan->isLinearized, 0);
  EXPECT_TRUE(m_scan->hasActiveZ && m_scan->hasIntensity && m_scan->hasWidth && m_scan->hasField3);
  for (uint32_t i = 0; i < 10; ++i) {
    // Six bytes make a column. In column 0 the position is 7 + 38 * 256 = 9735, the intensity 69 *
    // 4 + 1 = 277, the width 100 & 63 = 36 and the last field 162 * 8 + 131 = 1427.
    const uint8_t* c = raw.data.data() + 6 * i;
    EXPECT_EQ(peak(i).position, static_cast<uint32_t>(c[0] | c[1] << 8));
    EXPECT_EQ(peak(i).intensity, static_cast<uint32_t>((c[2] << 2) + (c[3] >> 6)));
    EXPECT_EQ(peak(i).width, static_cast<uint32_t>(c[3] & 0x3F));
    EXPECT_EQ(peak(i).rawField3, static_cast<uint32_t>((c[5] << 3) + c[4]));
  }
}

TEST_F(ScannerDecoderTKTest, RawMasksChoosePeaksAndFields) {
  // The bytes of a column are the set peak bits times the widths of the chosen fields. Mask 0x5
  // with a 16-bit position takes 2 * 2 = 4 bytes, so 40 bytes give 10 columns, and all four peaks
  // with 48 bits each take 24.
  const struct {
    uint8_t peakMask, fieldMask;
    uint8_t bits[4];
    uint32_t bytes;  // data bytes given
    uint32_t columns, peakCount;
  } cases[] = {
      {0x5, 0x1, {16, 8, 8, 16}, 40, 10, 2},     // peaks 0 and 2, position only: 4 bytes a column
      {0xF, 0x0, {16, 8, 8, 16}, 24 * 3, 3, 4},  // every peak and field
      {0x1, 0x0, {16, 8, 8, 16}, 6 * 5 + 3, 5, 1},  // a column cut short is not decoded
      {0x1, 0x1, {16, 0, 0, 0}, 2 * 3000, 2048, 1},  // never more than 2048 columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.peakMask) << "/" << int(c.fieldMask));
    RawScan raw;
    raw.peakMask = c.peakMask;
    raw.fieldMask = c.fieldMask;
    std::memcpy(raw.fieldBits, c.bits, 4);
    raw.data = rawColumns(1, c.bytes);
    ASSERT_EQ(decode(FrameBuilder().general(1).raw(raw).crc().build()), 1);
    EXPECT_EQ(m_scan->columnCount, c.columns);
    EXPECT_EQ(m_scan->peakCount, c.peakCount);
  }
  // Peaks 0 and 2 of the first case: positions one after the other.
  RawScan raw;
  raw.peakMask = 0x5;
  raw.fieldMask = 0x1;
  raw.data = rawColumns(1, 8);
  ASSERT_EQ(decode(FrameBuilder().general(1).raw(raw).crc().build()), 1);
  EXPECT_EQ(peak(0, 0).position, static_cast<uint32_t>(raw.data[0] | raw.data[1] << 8));
  // A peak keeps the number of its mask bit as index: the second stored position goes to peak 2
  // and not to peak 1.
  EXPECT_EQ(peak(0, 2).position, static_cast<uint32_t>(raw.data[2] | raw.data[3] << 8));
  EXPECT_EQ(m_scan->hasIntensity, 0);
}

TEST_F(ScannerDecoderTKTest, RawFrameWithoutPeakDataAnswersValid) {
  RawScan raw;
  raw.peakMask = 0x3;
  raw.fieldMask = 0x6;
  // With no data bytes the result is 0, yet the peak count and field flags are still filled from
  // the masks. Mask 0x6 has bits 1 and 2 set, which stand for intensity and width.
  ASSERT_EQ(decode(FrameBuilder().general(1).raw(raw).crc().build()), 0);
  EXPECT_EQ(m_scan->peakCount, 2u);
  EXPECT_EQ(m_scan->hasActiveZ, 0);
  EXPECT_EQ(m_scan->hasIntensity, 1);
  EXPECT_EQ(m_scan->hasWidth, 1);
  EXPECT_EQ(m_scan->hasField3, 0);
}

// The frames that also seed the fuzz corpus, each on a fresh decoder.
TEST(ScannerDecoderTKSamples, DecodeAsExpected) {
  auto scan = std::make_unique<DECODED_SCAN_t>();
  for (const SampleFrame& sample : sampleFrames()) {
    SCOPED_TRACE(sample.name);
    // A decoder keeps the first scale it loads, so a shared one would make the outcome depend on
    // the order of the samples.
    Device::ScannerDecoderTK decoder;
    M2_GL_PIC_t pic{};
    pic.mainContainer = sample.bytes.data();
    pic.scanLength = decoder.validateScanHeader(sample.bytes.data());
    ASSERT_EQ(pic.scanLength, static_cast<int32_t>(sample.bytes.size()));
    testing::internal::CaptureStdout();
    // A non-fatal check, because a fatal one would leave the function with the capture still
    // running.
    EXPECT_EQ(decoder.decodeScanData(&pic, scan.get()), sample.decodeResult);
    testing::internal::GetCapturedStdout();
    if (sample.decodeResult == 1) {
      EXPECT_EQ(scan->columnCount, sample.columnCount);
    }
  }
}

TEST_F(ScannerDecoderTKTest, DecodingAllocatesNothing) {
  const Bytes linear = linearFrame({});
  const Bytes raw = rawFrame(3, 2048);
  // Decoded before counting starts, so that loading the scale is not part of the measurement.
  ASSERT_EQ(decode(linear), 1);  // first frame loads the scale
  M2_GL_PIC_t pic{};
  pic.mainContainer = linear.data();
  pic.scanLength = static_cast<int32_t>(linear.size());
  M2_GL_PIC_t rawPic{};
  rawPic.mainContainer = raw.data();
  rawPic.scanLength = static_cast<int32_t>(raw.size());

  // Read after all frames are built, since the byte vectors allocate. The loop calls the decoder
  // directly because the fixture's helper copies the frame, which may allocate as well.
  const long before = g_allocations.load();
  for (int n = 0; n < 20; ++n) {
    // Decoding writes into the picture record, so each round starts from fresh copies.
    M2_GL_PIC_t a = pic, b = rawPic;
    ASSERT_EQ(m_decoder.decodeScanData(&a, m_scan.get()), 1);
    ASSERT_EQ(m_decoder.decodeScanData(&b, m_scan.get()), 1);
  }
  EXPECT_EQ(g_allocations.load(), before);
}

}  // namespace
