/*
 * Checks the byte layout of the transfer records and that they survive a round trip. Records go
 * either straight into a message, through serializeToMessage, or through an adapter into one
 * vector of a payload. Fixed sizes and offsets are compared because both ends must agree on them,
 * and shortened or oversized input must be refused.
 */
#include "project/TransferRecords.h"

#include <gtest/gtest.h>

#include "MessageQueue/Message.h"
#include "platform/archive/MultiVectorAdapter.h"

namespace {

TEST(TransferRecords, EmptyRecordsAreTheirCountsAndFlagsOnly) {
  Message message;
  serializeToMessage(RunFastData(), message);
  EXPECT_EQ(message.data(), std::vector<uint8_t>(24, 0));

  VectorAdapter out;
  ProjectArmToDspData empty(out);
  BinarySerializer::serialize(empty, out);
  EXPECT_EQ(out.getVector(), std::vector<uint8_t>(39, 0));
}

TEST(TransferRecords, OptionalsAndMapsStandAsTheWireGivesThem) {
  VectorAdapter out;
  ProjectArmToDspData record(out);
  record.kind = 1;
  record.newProjectType = 7;
  record.results = {{5, 50}, {1, 10}, {3, 30}};
  BinarySerializer::serialize(record, out);
  const std::vector<uint8_t>& b = out.getVector();
  // On top of the 39 bytes of an empty record come 4 for the optional's value and 8 for each of
  // the three map entries, a 4-byte key and a 4-byte value. Entries inserted as 5, 1, 3 are
  // written as 1, 3, 5.
  ASSERT_EQ(b.size(), 39u + 4 + 3 * 8);
  EXPECT_EQ(b[4], 1);  // flag, then the value
  EXPECT_EQ(b[5], 7);
  // The map: count, then keys ascending.
  const size_t map = b.size() - 3 * 8;
  EXPECT_EQ(b[map], 1);
  EXPECT_EQ(b[map + 8], 3);
  EXPECT_EQ(b[map + 16], 5);
}

TEST(TransferRecords, ASampleBeginsWithItsChunkControllerAndRoundTrips) {
  TeachPlusSaveDspToArmData sample;
  sample.deviceName = "cam";
  sample.index = 4;
  sample.limit = 2;
  sample.chunkData = {"ctrl", {{"gain", "1"}, {"expo", "2"}}};
  sample.sample = {1, 2, 3};
  Message message;
  serializeToMessage(sample, message);
  EXPECT_EQ(message.data()[0], 4);  // "ctrl" has four bytes
  TeachPlusSaveDspToArmData back;
  ASSERT_TRUE(deserializeFromMessage(back, message));
  EXPECT_EQ(back.deviceName, "cam");
  EXPECT_EQ(back.index, 4);
  EXPECT_EQ(back.limit, 2);
  ASSERT_EQ(back.chunkData.pairs.size(), 2u);
  EXPECT_EQ(back.chunkData.pairs[1].name, "expo");
  EXPECT_EQ(back.sample, sample.sample);
}

TEST(TransferRecords, ReadersStopAtThePayloadsEnd) {
  RunFastData record;
  record.linkResult = "Result.Value";
  record.positions = {1, 2, 3};
  Message message;
  serializeToMessage(record, message);
  const std::vector<uint8_t> whole = message.data();
  // Tries each proper prefix, the empty one included; the full length is left out because it would
  // read successfully.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    message.setData(whole.data(), cut);
    RunFastData back;
    EXPECT_FALSE(deserializeFromMessage(back, message)) << cut;
  }
  // A count of four thousand million elements in a short payload.
  std::vector<uint8_t> huge(24, 0);
  // Four 0xFF bytes read as 4294967295 in either byte order. The reader must fail without filling
  // positions.
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
  message.setData(huge);
  RunFastData back;
  EXPECT_FALSE(deserializeFromMessage(back, message));
  EXPECT_TRUE(back.positions.empty());
}

TEST(TransferRecords, ProjectReplyInTheSecondVector) {
  std::vector<uint8_t> payload;
  {
    VectorAdapter base(payload);
    MultiVectorAdapter build(base, MultiVectorAdapter::kBuild);
    // Vector 0 gets three filler bytes, and nextVector moves on so that the reply lands in vector
    // 1. Both adapters end with this block, before the payload is read anew.
    build.append("tar", 3);
    build.nextVector();
    ProjectDspToArmData reply(build);
    reply.user = "ann";
    reply.sampleType = 1;
    reply.results = {{0, 9}};
    BinarySerializer::serialize(reply, build);
  }
  VectorAdapter base(payload);
  MultiVectorAdapter read(base, MultiVectorAdapter::kRead);
  ProjectDspToArmData back(read);
  read.selectVector(1);
  ASSERT_TRUE(BinarySerializer::deserialize(back, read));
  EXPECT_EQ(back.user, "ann");
  EXPECT_EQ(back.sampleType, 1);
  EXPECT_EQ(back.results.at(0), 9u);
}

}  // namespace
