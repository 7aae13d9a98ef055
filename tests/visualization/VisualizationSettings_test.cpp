// "Visualization.xml" through real project archives, and the layouts the browser sends.

#include "visualization/VisualizationARMImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "project/Q_P_Project.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/visualization/BrowserHalfFixture.h"
#include "utils/Env.h"

namespace {

namespace fs = boost::filesystem;
using Strings = std::vector<std::string>;

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SettingsTest : public BrowserHalfTest {
 protected:
  // The delete request is replaced by a record in deleted, put into asks before the base fixture's
  // SetUp runs.
  void SetUp() override {
    asks.deleteImage = [this](const std::string& name) { deleted.push_back(name); };
    BrowserHalfTest::SetUp();
    // unique_path fills each % with a random hex digit, so test processes running side by side get
    // separate folders.
    folder = fs::temp_directory_path() / fs::unique_path("visualization-%%%%-%%%%");
    fs::create_directories(folder);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), environment);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::unique_ptr<Q_P_Project> newProject() {
    return std::make_unique<Q_P_Project>(ProjectOpenMode::CREATE_NORMAL, boost::none,
                                         Strings{"cam-1"}, boost::none, boost::none);
  }
  // Saves the browser's settings with a new project as the command thread does.
  bool save(const fs::path& target) {
    // The three steps have a fixed order: the settings go into the project, the archive is
    // written, and then the result is reported. The unsaved flag is cleared by the last step, and
    // just when it reports success.
    auto project = newProject();
    browser->handleProjectSave(*project);
    const bool saved = project->saveTo(target);
    browser->handleProjectSaveFinished(saved);
    return saved;
  }
  // Opens the archive as the command thread does after a load.
  void open(const fs::path& archive) {
    // The page is told of the load before the archive is opened, and gets the opened project
    // together with the success result.
    browser->handleProjectLoading();
    Q_P_Project project(archive, ProjectOpenMode::OPEN_NORMAL_MODE, Env::real().files());
    browser->handleProjectLoadingFinished(true, project);
  }
  Strings subscriptionsOf(const std::string& layout) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(layout.c_str()), tinyxml2::XML_SUCCESS) << layout;
    return WebVisualization::VisualizationARMImpl::getSubscribersFromXml(document);
  }

  fs::path folder;
  cEnvironment environment;
  Strings deleted;
};

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

TEST_F(SettingsTest, TheFileHoldsLanguageAndLayout) {
  struct Case {
    const char* language;
    const char* layout;
    std::string file;
  };
  // The expected text is compared byte for byte, with four spaces of indent and a final newline.
  // An empty layout and one that is not well-formed give the same result, a Visualization element
  // without children, and the language is written all the same.
  const Case cases[] = {
      {"English", "<Layout/>",
       std::string(kDeclaration) +
           "<Visualization version=\"2\" language=\"English\">\n    <Layout/>\n</Visualization>\n"},
      {"English", "", std::string(kDeclaration) + "<Visualization version=\"2\" language=\"English\"/>\n"},
      {"Deutsch", "<Layout><w>", std::string(kDeclaration) +
                                      "<Visualization version=\"2\" language=\"Deutsch\"/>\n"},
  };
  for (const Case& c : cases) {
    WebVisualization::Page& page = browser->page();
    page.setLanguage(c.language);
    page.setLayoutData(c.layout);
    EXPECT_EQ(text(WebVisualization::VisualizationARMImpl::saveVisualizationSettings(page)), c.file)
        << c.layout;
    EXPECT_TRUE(page.hasUnsavedChanges());  // writing the text alone clears nothing
  }
}

TEST_F(SettingsTest, SavedAndOpenedAgainTheLayoutLanguageAndSubscriptionsComeBack) {
  // Mod.A sits directly in a widget and Mod.B inside a frame, and both have to come back. The
  // image name is found in the StaticImageWidget element and kept as text in the layout.
  const std::string layout =
      "<Layout><w><nodePath>Mod.A</nodePath></w>"
      "<img><component>StaticImageWidget</component><imageData><name>logo.png</name></imageData></img>"
      "<w><frame><nodePath>Mod.B</nodePath></frame></w></Layout>";
  WebVisualization::Page& page = browser->page();
  page.setLanguage("Deutsch");
  browser->setLayoutCmdHandler(layout);
  EXPECT_EQ(page.getStaticImages(), Strings{"logo.png"});
  ASSERT_TRUE(save(folder / "vis.q_p"));
  EXPECT_FALSE(page.hasUnsavedChanges());
  // Drops the requests made so far, so that just the one made by opening is counted further down.
  requests();

  // Other values than the saved ones, so that what is read after open() must come from the
  // archive.
  page.setLanguage("Français");
  page.copyStaticImages({"other.png"});
  open(folder / "vis.q_p");
  EXPECT_EQ(page.language(), "Deutsch");
  EXPECT_EQ(page.subscriptions(), (Strings{"Mod.A", "Mod.B"}));
  EXPECT_EQ(subscriptionsOf(page.layoutData()), (Strings{"Mod.A", "Mod.B"}));
  EXPECT_NE(page.layoutData().find("<name>logo.png</name>"), std::string::npos);
  EXPECT_TRUE(page.hasUnsavedChanges());     // applying a layout counts as a change
  EXPECT_TRUE(page.getStaticImages().empty());  // until the browser sends its layout
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // Opening makes one forced request with the restored paths, so the browser gets data without
  // waiting for a run.
  EXPECT_TRUE(sent[0].forceWritten);
  EXPECT_EQ(sent[0].subscriptions, (Strings{"Mod.A", "Mod.B"}));
  EXPECT_TRUE(deleted.empty());
}

TEST_F(SettingsTest, TheUnsavedFlagIsClearedOnlyAfterTheSaveSucceeded) {
  WebVisualization::Page& page = browser->page();
  page.setLayoutData("<Layout/>");
  // The archive cannot be written below a regular file.
  fs::ofstream(folder / "plain-file").put('x');
  // saveTo fails because the parent of the target is a regular file; save() reports that failure
  // and the flag stays.
  EXPECT_FALSE(save(folder / "plain-file" / "x.q_p"));
  EXPECT_TRUE(page.hasUnsavedChanges());

  // A layout that comes in while the archive is written is not in it.
  auto project = newProject();
  browser->handleProjectSave(*project);
  // The manual clock does not move by itself, so this gives the second layout a later time than
  // the stored one.
  clock->advance(1);
  browser->setLayoutCmdHandler("<Layout><w/></Layout>");
  ASSERT_TRUE(project->saveTo(folder / "x.q_p"));
  // The save itself succeeded, but with the older layout; the page already holds the newer one, so
  // it still counts as unsaved.
  browser->handleProjectSaveFinished(true);
  EXPECT_TRUE(page.hasUnsavedChanges());

  // A finished save whose settings were not stored clears nothing either.
  browser->handleProjectSaveFinished(true);
  EXPECT_TRUE(page.hasUnsavedChanges());

  ASSERT_TRUE(save(folder / "x.q_p"));
  EXPECT_FALSE(page.hasUnsavedChanges());
}

TEST_F(SettingsTest, OpeningAProjectWithoutUsableSettingsLeavesTheResetPage) {
  const std::string kFile = "Visualization.xml";
  struct Case {
    const char* name;
    const char* settings;  // null: the project has no settings file
    const char* logged;
  };
  // Each file is unusable in its own way, and in each case the page ends at its defaults: English,
  // an empty Layout element, no subscriptions and no unsaved changes. The Deutsch in the broken
  // text must not be taken over.
  const Case cases[] = {
      {"no file", nullptr, "Visualization: Empty visualization configuration"},
      {"not well-formed", "<Visualization language=\"Deutsch\"><Layout>", nullptr},
      {"empty language", "<Visualization version=\"2\" language=\"\"/>", nullptr},
  };
  for (const Case& c : cases) {
    auto project = newProject();
    if (c.settings) {
      const std::string s = c.settings;
      ASSERT_TRUE(project->setFile(kFile, std::vector<uint8_t>(s.begin(), s.end())));
    }
    ASSERT_TRUE(project->saveTo(folder / "bare.q_p"));
    WebVisualization::Page& page = browser->page();
    // The page is filled with other values first, so that the defaults checked below show a reset.
    page.setLanguage("Deutsch");
    page.setLayoutData("<Layout><w/></Layout>");
    page.copySubscribers({"Mod.A"});
    CapturedLog log;
    open(folder / "bare.q_p");
    if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << c.name;
    EXPECT_EQ(page.language(), "English") << c.name;
    EXPECT_EQ(page.layoutData(), "<Layout/>") << c.name;
    EXPECT_TRUE(page.subscriptions().empty()) << c.name;
    EXPECT_FALSE(page.hasUnsavedChanges()) << c.name;
    // Data is asked for once even when there are no settings to apply.
    EXPECT_EQ(requests().size(), 1u) << c.name;
  }

  // A failed load resets and asks for data, but applies nothing of the project.
  auto project = newProject();
  browser->page().setLayoutData("<Layout><w><nodePath>Mod.A</nodePath></w></Layout>");
  // This puts usable settings with Mod.A into the project, so the default layout afterwards shows
  // that the false result alone keeps them from being applied.
  browser->handleProjectSave(*project);
  browser->handleProjectLoading();
  browser->handleProjectLoadingFinished(false, *project);
  EXPECT_EQ(browser->page().layoutData(), "<Layout/>");
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(SettingsTest, WidgetsGiveTheirNodePathsInOrder) {
  struct Case {
    const char* layout;
    Strings paths;
  };
  // A widget's own nodePath comes before the one in its frame, whatever their order in the text: F
  // stands first, yet the list is N, F. The N of the second widget is listed again, since
  // duplicates are kept. Layout is also found below another root element, but without a Layout
  // there are no paths, and spaces around a path stay.
  const Case cases[] = {
      {"<Layout><w><nodePath>P1</nodePath><overlays><a>P2</a><b>P3</b>"
       "<idataResultTextPath>P4</idataResultTextPath></overlays></w></Layout>",
       {"P1", "P2", "P3", "P4"}},
      // The result text first among the overlays is listed twice.
      {"<Layout><w><overlays><idataResultTextPath>P4</idataResultTextPath><b>P5</b></overlays></w></Layout>",
       {"P4", "P5", "P4"}},
      // A first overlay without text hides its sibling; empty texts give nothing.
      {"<Layout><w><nodePath/><overlays><a/><b>P5</b></overlays><overlays><a>P6</a></overlays></w></Layout>",
       {"P6"}},
      {"<Root><x/><Layout><w><frame><nodePath>F</nodePath></frame><nodePath>N</nodePath></w>"
       "<v><nodePath>N</nodePath></v></Layout></Root>",
       {"N", "F", "N"}},
      {"<Root><w><nodePath>P1</nodePath></w></Root>", {}},
      {"<Layout><w><nodePath> spaced </nodePath></w></Layout>", {" spaced "}},
  };
  for (const Case& c : cases) EXPECT_EQ(subscriptionsOf(c.layout), c.paths) << c.layout;
}

TEST_F(SettingsTest, BrowserLayoutsReplaceImagesAndSubscriptionsOnlyWhenTheyChange) {
  // Builds a layout with one image widget and one node widget, so images and paths can be varied
  // separately.
  auto layout = [](const std::string& images, const std::string& path) {
    return "<Layout><s><component>StaticImageWidget</component>" + images +
           "</s><w><nodePath>" + path + "</nodePath></w></Layout>";
  };
  const std::string both = layout(
      "<imageDataOK><name>ok.png</name></imageDataOK><imageDataNOK><name>nok.png</name></imageDataNOK>",
      "Mod.A");
  const std::string okOnly = layout("<imageDataOK><name>ok.png</name></imageDataOK>", "Mod.A");
  WebVisualization::Page& page = browser->page();

  browser->setLayoutCmdHandler(both);
  EXPECT_EQ(page.getStaticImages(), (Strings{"ok.png", "nok.png"}));
  EXPECT_EQ(page.subscriptions(), Strings{"Mod.A"});
  EXPECT_EQ(requests().size(), 1u);

  // The same layout again: a new id and the flag, nothing else.
  page.setHasUnsavedChanges(false);
  // The id is read before the clock moves, so the repeated layout can be seen to get another one.
  const std::string id = page.layoutID();
  clock->advance(5);
  browser->setLayoutCmdHandler(both);
  EXPECT_NE(page.layoutID(), id);
  EXPECT_TRUE(page.hasUnsavedChanges());
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(deleted.empty());

  // Names in the old image list that the new layout no longer has are deleted: of ok.png and
  // nok.png just nok.png goes.
  browser->setLayoutCmdHandler(okOnly);
  EXPECT_EQ(deleted, Strings{"nok.png"});
  EXPECT_EQ(page.getStaticImages(), Strings{"ok.png"});
  EXPECT_TRUE(requests().empty());  // same subscriptions

  // Not well-formed: nothing changes.
  const std::string before = page.layoutData();
  browser->setLayoutCmdHandler("<Layout><s>");
  EXPECT_EQ(page.layoutData(), before);
  EXPECT_EQ(page.getStaticImages(), Strings{"ok.png"});
  EXPECT_EQ(page.subscriptions(), Strings{"Mod.A"});
  EXPECT_EQ(deleted, Strings{"nok.png"});
  EXPECT_TRUE(requests().empty());
}

}  // namespace
