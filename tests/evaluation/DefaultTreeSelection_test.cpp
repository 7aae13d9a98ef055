/*
 * Checks how the kind of a new project's tree is chosen, how the device identifiers are logged,
 * and what tree comes out. The choice depends on an optional kind and on the "Description" entry
 * of the global environment, so the environment is built before anything is selected. The last
 * test goes the whole way from kind to tree.
 */
#include "evaluation/DefaultTreeSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "environment/EnvLockGuard.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataModApplication.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/evaluation/EvaluationSupport.h"

namespace {

struct KindCase {
  const char* name;
  // An absent kind gives 205 whatever the description says. Kind 200 leaves the choice to the
  // description, with 205 when none matches exactly, as for an empty one. Other kinds such as 7
  // are returned as they are.
  std::optional<int> kind;
  const char* description;  // the environment's "Description"
  int chosen;
};

class TreeChoice : public testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override { evaluation_test::buildEnvironment(); }
};

TEST_P(TreeChoice, FollowsTheKindOrTheDescription) {
  const KindCase& c = GetParam();
  {
    // The inner block releases the environment before the selection has to read it.
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setValue("Description", c.description);
  }
  EXPECT_EQ(selectTreeBasedOnDevice(c.kind), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeChoice,
    testing::Values(KindCase{"NoKindIsTheDefault", std::nullopt, "Vexalo OCR", 205},
                    KindCase{"AKindIsTaken", 7, "Vexalo OCR", 7},
                    KindCase{"AKnownKindIsTaken", 203, "Vexalo", 203},
                    KindCase{"ByDescriptionVexalo", 200, "Vexalo", 201},
                    KindCase{"ByDescriptionVision", 200, "Vexalo Vision", 202},
                    KindCase{"ByDescriptionDecode", 200, "Vexalo Decode", 203},
                    KindCase{"ByDescriptionOcr", 200, "Vexalo OCR", 204},
                    KindCase{"TheDescriptionIsComparedExactly", 200, "vexalo", 205},
                    KindCase{"NoTrailingBlank", 200, "Vexalo ", 205},
                    KindCase{"AnEmptyDescription", 200, "", 205}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(DefaultTreeSelection, TheIdentifierLineNamesEachIdentifier) {
  const struct {
    std::vector<std::string> identifiers;
    const char* line;
  } cases[] = {
      {{}, "Creating IData with no identifiers (lumtrak-1 default)"},
      {{"cam-1"}, "Creating IData with identifiers: (cam-1) "},
      {{"a", "b c"}, "Creating IData with identifiers: (a) (b c) "},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    debugPrintDeviceIdentifiers(c.identifiers);
    // The whole list is compared, so exactly one line may be written. Each identifier has its own
    // brackets and a blank after it, the last one included.
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

// The tree of the chosen kind; a kind the library does not build gives none.
TEST(DefaultTreeSelection, ANewProjectIsTheTreeOfTheChosenKind) {
  evaluation_test::buildEnvironment();
  std::unique_ptr<IData> root(poNewProject(std::nullopt, {}));
  EXPECT_NE(dynamic_cast<IDataModApplication*>(root.get()), nullptr);
  // The selection lets 7 through unchecked, so an unknown kind first shows as a null tree here,
  // and callers have to expect that.
  EXPECT_EQ(poNewProject(7, {"x"}), nullptr);
}

}  // namespace
