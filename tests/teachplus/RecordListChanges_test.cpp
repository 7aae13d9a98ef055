// The command side's play handler changes the record list (filter.xml sent
// anew, records inserted, a removal task on its own thread) while the
// evaluation side reads samples through the collections a project load handed
// it. Run under ThreadSanitizer and AddressSanitizer (scripts/sanitizers.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MessageQueue/Message.h"
#include "platform/device/Manager.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/InputCollectionBase.h"
#include "platform/tavo/TavoHeader.h"
#include "teachplus/CommandHandlerTeachPlusPlay.h"
#include "tests/platform/idata/RecordBitmap.h"

namespace {

// A client's request: its header text, then `data`; the header parsed from it.
int execute(CommandHandlerTeachPlusPlay& play, EnumMsgCmd cmd, const std::string& attributes,
            const std::vector<uint8_t>& data) {
  const std::string text = std::string("<TAVO DIR=\"Request\" CMD=\"") + TavoHeader::commandText(cmd) +
                           "\"" + attributes + " DATALEN=\"" + std::to_string(data.size()) + "\"/>";
  Message m;
  m.m_stThreadMsg.eDir = E_DIR_REQUEST;
  m.m_stThreadMsg.eMsgCmd = cmd;
  m.setData(text);
  m.appendData(data);
  TavoHeader header;
  if (header.fromBytes(m.data().data(), m.data().size()) != 0) return -1;
  return play.Execute(m, header);
}

TEST(RecordListChanges, EvaluationReadsStaySafeWhileTheListChangesAndRecordsAreRemoved) {
  GuardedProjectOwner owner;
  std::shared_ptr<DeviceDataCollectionList> collections;
  std::vector<uint8_t> filterXml;
  {
    ProjectOwnerLock o(owner);
    ASSERT_TRUE(o->newNormalProject());
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(o->getTeachPlus().addData("cam", i, greyRecord(16, 8, static_cast<uint8_t>(i)),
                                            ImagePclType::IMAGE));
    }
    ASSERT_TRUE(o->getProject()->getFile("filter.xml", filterXml));
    // What a project load hands to the evaluation side.
    collections = o->filter().getDeviceDataCollectionVector();
  }
  ASSERT_FALSE(collections->empty());
  CommandHandlerTeachPlusPlay play(owner);

  // The evaluation side plays through the tree's input device, as a fast run does.
  Device::Manager manager{Env::real()};
  IData::setDeviceManager(manager);
  IData::setTeachPlusPlayMode(true);
  IDataDevInput input;
  input.setInputCollection(new InputCollectionBase((*collections)[0], false));
  ASSERT_TRUE(input.connectToDevice("cam-1", true));

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread evaluation([&] {
    InputCollectionBase& collection = *input.getInputCollection();
    for (uint32_t i = 0; !done.load() || i < 100; ++i) {
      const uint32_t size = collection.collection().collectionSize();
      // One index beyond the end as well: no sample, never thrown.
      collection.setSelected(static_cast<int32_t>(size == 0 ? 0 : i % (size + 1)));
      manager.stepDevicesFastMode();
      input.vRun(IData::kRunModeNormal);
      if (input.s32GetState() == IData::kStateOk) reads.fetch_add(1);
      collection.collection().deviceName();
    }
  });
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(execute(play, E_CMD_TEACH_PLUS_INSERT_FILE, " POSITION=\"0\"", greyRecord(16, 8, 0x40)), 0);
    // Each removal joins the one before, then runs on its own thread.
    EXPECT_EQ(execute(play, E_CMD_TEACH_PLUS_REMOVE_FILE, "", std::vector<uint8_t>{'0', '1', '0', '1'}), 0);
    if (round % 8 == 0) {
      EXPECT_EQ(execute(play, E_CMD_TEACH_PLUS_SEND_FILE, " FILE=\"filter.xml\"", filterXml), 0);
    }
  }
  ProjectOwnerLock(owner)->close();
  done = true;
  evaluation.join();
  EXPECT_GT(reads.load(), 0);
  ASSERT_NE(play.removal(), nullptr);
  IData::setTeachPlusPlayMode(false);
  IData::m_manager = nullptr;
}

}  // namespace
