// The browser half's request handler with the command thread played by the test
// (the request calls are the handler's seam; vishost's process test has the real one).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "MessageQueue/Message.h"
#include "tests/utils/PrivateRoots.h"
#include "tests/visualization/ManualClock.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization_generated.h"

namespace {

namespace fbs = WebVisualization::Fbs;
using Bytes = std::vector<uint8_t>;
using WebVisualization::VisualizationARMImpl;

// Copies the bytes out, because the builder frees its buffer when the calling helper returns.
Bytes finished(flatbuffers::FlatBufferBuilder& fbb) {
  return Bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

template <typename Content>
Bytes request(fbs::RequestContent kind, Content content) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbs::CreateRequest(fbb, kind, content.Union()));
  return finished(fbb);
}

// Names a kind of request but has no content table, which the tests use for requests without
// fields and to check how the handler treats an absent table.
Bytes withoutContent(fbs::RequestContent kind) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbs::CreateRequest(fbb, kind));
  return finished(fbb);
}

// The id is that of the package the browser already holds; once a package has arrived, the handler
// sends it when its id differs.
Bytes treeRequest(uint64_t id) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbs::CreateRequest(fbb, fbs::RequestContent_GetTreeData,
                                fbs::CreateGetTreeData(fbb, id).Union()));
  return finished(fbb);
}

Bytes named(fbs::RequestContent kind, const std::string& name) {
  flatbuffers::FlatBufferBuilder fbb;
  // FlatBuffers tables cannot be nested while being built, so the order is string, content table,
  // request.
  const auto n = fbb.CreateString(name);
  const auto content = kind == fbs::RequestContent_SaveProject ? fbs::CreateSaveProject(fbb, n).Union()
                                                               : fbs::CreateOpenProject(fbb, n).Union();
  fbb.Finish(fbs::CreateRequest(fbb, kind, content));
  return finished(fbb);
}

std::pair<bool, std::string> resultOf(const Bytes& reply) {
  // An absent status reads as an empty string.
  const auto* r = flatbuffers::GetRoot<fbs::ProjectResult>(reply.data());
  return {r->success(), r->status() ? r->status()->str() : ""};
}

class WebRequestsTest : public ::testing::Test {
 protected:
  // A browser half that asks through `api`, in place of the one without requests.
  void ask(WebVisualization::CommandRequests api) {
    // The replacement keeps the fixture's folders and clock, so a test can go on using both.
    browser = std::make_unique<VisualizationARMImpl>(nullptr, std::move(api), roots.files(), clock);
  }

  const PrivateRoots roots;  // the projects folder the browser half lists
  // Members are initialised in the order of declaration, so roots and clock must stand before
  // browser, whose initialiser uses them.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<VisualizationARMImpl> browser =
      std::make_unique<VisualizationARMImpl>(nullptr, roots.files(), clock);
};

TEST_F(WebRequestsTest, TreeDataIsAnsweredOncePerPackage) {
  EXPECT_TRUE(browser->processWebRequest(treeRequest(7)).empty());  // nothing arrived yet
  flatbuffers::FlatBufferBuilder fbb;
  // Package 5 is what the half holds from here on: a request with 5 gets nothing, one with 0 gets
  // the stored bytes unchanged.
  fbb.Finish(fbs::CreateTreeData(fbb, 5));
  Message node;
  node.setData(finished(fbb));
  browser->receiveFromDSP(node, E_CMD_VISUALIZATION_NODE_DATA);

  EXPECT_TRUE(browser->processWebRequest(treeRequest(5)).empty());  // the browser has it
  EXPECT_EQ(browser->processWebRequest(treeRequest(0)), node.data());
  // No content table reads as package 0.
  EXPECT_EQ(browser->processWebRequest(withoutContent(fbs::RequestContent_GetTreeData)), node.data());
}

TEST_F(WebRequestsTest, EveryRequestButGarbageOpensTheEnableWindow) {
  // Sent before the other request because the window, once open, would hide whether garbage opens
  // it.
  const Bytes garbage = {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(browser->processWebRequest(garbage).empty());
  EXPECT_FALSE(browser->page().isEnabled());
  EXPECT_TRUE(browser->processWebRequest(withoutContent(fbs::RequestContent_NONE)).empty());
  EXPECT_TRUE(browser->page().isEnabled());
}

TEST_F(WebRequestsTest, SaveAndOpenFlagThePageWhileTheCommandThreadWorks) {
  std::vector<std::string> files;
  bool bFlagged = false;
  int s32Answer = 0;
  WebVisualization::CommandRequests api;
  // Reads the flag while the call runs, the one time it should be set. The lambda reaches browser
  // through the fixture, so it sees the one that ask() puts in place afterwards.
  api.saveProject = [&](const std::string& file) {
    files.push_back(file);
    bFlagged = browser->page().isSavingProject();
    return s32Answer;
  };
  api.loadProject = [&](const std::string& file) {
    files.push_back(file);
    bFlagged = browser->page().isOpeningProject();
    return s32Answer;
  };
  ask(api);

  struct Row {
    fbs::RequestContent kind;
    const char* name;
    int answer;
    const char* passed;  // null: nothing asked
    bool success;
    const char* status;
  };
  // Just the last part of the name is passed on: a/b/x.q_p becomes x.q_p, while dir/ and the empty
  // name leave nothing and are refused without a call. An answer of 0 means success, 1 gives the
  // error status.
  const Row rows[] = {
      {fbs::RequestContent_SaveProject, "a/b/x.q_p", 0, "x.q_p", true, "SAVING_OK"},
      {fbs::RequestContent_SaveProject, "y.q_p", 1, "y.q_p", false, "ERR_SAVING_PROJECT"},
      {fbs::RequestContent_SaveProject, "dir/", 0, nullptr, false, "INVALID_PROJECT_NAME"},
      {fbs::RequestContent_OpenProject, "z.q_p", 0, "z.q_p", true, "OPENING_PROJECT_OK"},
      {fbs::RequestContent_OpenProject, "z.q_p", 1, "z.q_p", false, "ERR_LOADING_PROJECT"},
      {fbs::RequestContent_OpenProject, "", 0, nullptr, false, "INVALID_PROJECT_NAME"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    files.clear();
    bFlagged = false;
    s32Answer = row.answer;
    EXPECT_EQ(resultOf(browser->processWebRequest(named(row.kind, row.name))),
              std::make_pair(row.success, std::string(row.status)));
    EXPECT_EQ(files, row.passed ? std::vector<std::string>{row.passed} : std::vector<std::string>{});
    EXPECT_EQ(bFlagged, row.passed != nullptr);
    // Both flags are down again after success, failure and refusal alike.
    EXPECT_FALSE(browser->page().isSavingProject());
    EXPECT_FALSE(browser->page().isOpeningProject());
  }
}

TEST_F(WebRequestsTest, OnlyAFailedTriggerLeavesANotification) {
  int s32Answer = 0;
  WebVisualization::CommandRequests api;
  // Captured by reference, so setting s32Answer later changes the outcome of the next trigger.
  api.trigger = [&] { return s32Answer; };
  ask(api);
  const Bytes trigger = withoutContent(fbs::RequestContent_TriggerCommand);
  EXPECT_TRUE(browser->processWebRequest(trigger).empty());
  EXPECT_TRUE(browser->page().getNotificationList().empty());
  s32Answer = 1;
  // A failed trigger also has an empty reply; the error reaches the browser with the next page
  // state.
  EXPECT_TRUE(browser->processWebRequest(trigger).empty());
  const Bytes state = browser->processWebRequest(withoutContent(fbs::RequestContent_GetPageState));
  const auto* page = flatbuffers::GetRoot<fbs::PageState>(state.data());
  ASSERT_EQ(page->notifications()->size(), 1u);
  EXPECT_EQ(page->notifications()->Get(0)->message()->str(), "ERR_TRIGGER_ERROR");
  EXPECT_TRUE(page->notifications()->Get(0)->is_error());
  // The notification is gone once 1000 ms have passed on the clock.
  clock->advance(1000);
  EXPECT_TRUE(browser->page().getNotificationList().empty());
}

// The list is of the projects folder the browser half was handed, at its top only.
TEST_F(WebRequestsTest, TheProjectListIsOfTheHandedProjectsFolder) {
  const auto listed = [this] {
    const Bytes reply = browser->processWebRequest(withoutContent(fbs::RequestContent_GetProjectFiles));
    std::vector<std::string> names;
    const auto* list = flatbuffers::GetRoot<fbs::ProjectFiles>(reply.data());
    // files() is null when the reply has no list, which the test treats as no names.
    if (list->files()) {
      for (const auto* name : *list->files()) names.push_back(name->str());
    }
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_TRUE(listed().empty());  // no card
  roots.insertCard();
  const boost::filesystem::path folder = roots.files().projectsPath();
  // A folder with a project's extension must not be listed; neither may c.q_p, one level down, nor
  // notes.txt, which has another extension.
  ASSERT_TRUE(FileSystem::createDirIfMissing(folder / "folder.q_p"));
  for (const char* name : {"b.q_p", "a.q_p", "line/c.q_p", "notes.txt"}) {
    ASSERT_TRUE(FileSystem::writeWorkingFile(folder / name, "x", 1)) << name;
  }
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.q_p", "b.q_p"}));
}

}  // namespace
