// The visualization group on the command thread: user images in the open project,
// the evaluation half's data, and requests that come back from the evaluation side.

#include <gtest/gtest.h>

#include <string>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "tests/commands/CommandHandlerFixture.h"

namespace {

class VisualizationGroupTest : public CommandHandlerTest {
 protected:
  void SetUp() override {
    CommandHandlerTest::SetUp();
    api = createAnonymousBoostChannel(g_exchange);
  }

  MessagePtr imageRequest(EnumMsgCmd cmd, const std::string& attributes, const std::string& bytes,
                          EnumDirection dir = E_DIR_REQUEST) {
    const std::string head = std::string("<TAVO DIR=\"") +
                             (dir == E_DIR_REQUEST ? "Request" : "SingleEnded") + "\" CMD=\"" +
                             text(cmd) + "\"" + attributes + "/>";
    MessagePtr m = textRequest(head);
    m->setData(head + bytes);
    return m;
  }

  // The reply's header, and what follows it.
  std::pair<Reply, std::string> save(const std::string& name, const std::string& bytes) {
    MessagePtr reply = exchange(*api, imageRequest(E_CMD_VISUALIZATION_SAVE_USER_IMAGE,
                                                   " NEW_IMAGE_NAME=\"" + name + "\"", bytes),
                                *api);
    EXPECT_TRUE(reply);
    const Reply r = parse(*reply);
    EXPECT_EQ(reply->m_stThreadMsg.eDir, r.dir) << name;
    return {r, ""};
  }

  std::string get(const std::string& name) {
    MessagePtr reply = exchange(
        *api, imageRequest(E_CMD_VISUALIZATION_GET_USER_IMAGE, " IMAGE_NAME=\"" + name + "\"", ""),
        *api);
    EXPECT_TRUE(reply);
    const Reply r = parse(*reply);
    EXPECT_EQ(r.dir, E_DIR_REPLY_OK);
    return reply->getDataString().substr(r.headerSize);
  }

  std::shared_ptr<Channel> api;
};

TEST_F(VisualizationGroupTest, UserImagesAreFilesOfTheOpenProject) {
  EXPECT_EQ(save("a.png", "PNGDATA").first.dir, E_DIR_REPLY_OK);
  EXPECT_EQ(get("a.png"), "PNGDATA");
  EXPECT_EQ(get("b.png"), "");
  // Deleted by a single-ended request, which gets no reply.
  send(*api, imageRequest(E_CMD_VISUALIZATION_DELETE_USER_IMAGE, " IMAGE_NAME=\"a.png\"", "",
                          E_DIR_SINGLE_ENDED));
  step();
  EXPECT_FALSE(api->receiveMessageNonBlocking());
  EXPECT_EQ(get("a.png"), "");
}

TEST_F(VisualizationGroupTest, NamesThatLeaveTheImageFolderAreRefused) {
  EXPECT_EQ(save("a.png", "KEEP").first.dir, E_DIR_REPLY_OK);
  for (const char* name : {"", "..", "../meta.xml", "../Visu_Images/a.png", "x/../../meta.xml",
                           "/etc/passwd", "sub/a.png"}) {
    const Reply r = save(name, "BAD").first;
    EXPECT_EQ(r.dir, E_DIR_REPLY_ERROR) << name;
    EXPECT_EQ(r.error, "") << name;
    EXPECT_EQ(get(name), "") << name;
  }
  send(*api, imageRequest(E_CMD_VISUALIZATION_DELETE_USER_IMAGE,
                          " IMAGE_NAME=\"../Visu_Images/a.png\"", "", E_DIR_SINGLE_ENDED));
  step();
  EXPECT_EQ(get("a.png"), "KEEP");
}

// What the page makes of the bytes is the browser half's test; here they end.
TEST_F(VisualizationGroupTest, EvaluationDataIsConsumed) {
  for (EnumMsgCmd cmd : {E_CMD_VISUALIZATION_NODE_DATA, E_CMD_VISUALIZATION_OUTPUT_DATA}) {
    MessagePtr data = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, cmd);
    data->setData(std::string("bytes of ") + text(cmd));
    data->sendNextToAndGetReply(E_THREAD_COMMAND);
    send(*evaluation, std::move(data));
    step();
  }
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
  EXPECT_FALSE(command->receiveMessageNonBlocking());
}

TEST_F(VisualizationGroupTest, ATreeDataRequestGoesToTheEvaluationSideOnce) {
  send(*api, binaryRequest(E_CMD_VISUALIZATION_GET_TREE_DATA));
  step();
  MessagePtr there = evaluation->receiveMessageNonBlocking();
  ASSERT_TRUE(there);
  // The evaluation half answers later from its cycle and sends this one back as it was.
  send(*evaluation, std::move(there));
  step();
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
  EXPECT_FALSE(api->receiveMessageNonBlocking());
}

}  // namespace
