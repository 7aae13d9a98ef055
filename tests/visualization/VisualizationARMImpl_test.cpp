#include "visualization/VisualizationARMImpl.h"

#include <gtest/gtest.h>

#include "MessageQueue/Message.h"
#include "project/Q_P_Project.h"
#include "tests/MessageQueue/CapturedLog.h"

namespace {

TEST(VisualizationARMImpl, KeepsTheEvaluationHalfsDataUntilTheNextProject) {
  WebVisualization::VisualizationARMImpl browser(nullptr);
  Message node;
  node.setData("nodes");
  browser.receiveFromDSP(node, E_CMD_VISUALIZATION_NODE_DATA);
  Message debug;
  debug.setData("debug");
  browser.receiveFromDSP(debug, E_CMD_VISUALIZATION_DEBUG_INFO);
  EXPECT_EQ(browser.lastData(E_CMD_VISUALIZATION_NODE_DATA), std::vector<uint8_t>({'n', 'o', 'd', 'e', 's'}));
  EXPECT_EQ(browser.lastData(E_CMD_VISUALIZATION_OUTPUT_DATA).size(), 0u);
  {
    CapturedLog log;
    browser.receiveFromDSP(node, E_CMD_VISUALIZATION_GET_TREE_DATA);
    EXPECT_TRUE(log.contains("Warning: Visualization: unexpected command (0xA000)"));
  }
  Q_P_Project project;
  browser.handleProjectLoadingFinished(true, project);
  EXPECT_EQ(browser.lastData(E_CMD_VISUALIZATION_NODE_DATA).size(), 0u);
  browser.handleProjectNew();
  EXPECT_EQ(browser.resets(), 2u);
}

}  // namespace
