// Project rows that teach modules and add region geometries.

#include "evaluation/CommandAgentProjectRequest.h"
#include "evaluation/CommandTextParsers.h"
#include "evaluation/EvaluationAccess.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataModPatternMatchPointcloud.h"
#include "platform/idata/IDataModThresh.h"
#include "platform/idata/IDataRegionSet.h"

namespace {

// Null covers both a missing tree and an unknown path. A dynamic_cast of null is null again, so
// callers that cast the result need only one check.
IData* poNodeAt(ProjectRequest& r, const char* attribute) REQUIRES(g_RunMutex) {
  return r.root() != nullptr ? r.root()->poGetIDataByPath(r.text(attribute)) : nullptr;
}

void vTeachThreshold(ProjectRequest& r) REQUIRES(g_RunMutex) {
  int x = 0;
  int y = 0;
  if (!r.has("PATH") || r.number("X", x) != 0 || r.number("Y", y) != 0) return;
  auto* module = dynamic_cast<IDataModThresh*>(poNodeAt(r, "PATH"));
  // A nonzero code from teach() is a refusal: nothing is committed and the starting error stays.
  if (module == nullptr || module->teach(x, y) != 0) return;
  r.commitAndRun();
}

void vAddRegionGeometry(ProjectRequest& r) REQUIRES(g_RunMutex) {
  const std::string operations = r.text("OPERATION");
  if (r.text("REGIONSET").empty() || operations.empty()) return;
  auto* set = dynamic_cast<IDataRegionSet*>(poNodeAt(r, "REGIONSET"));
  if (set == nullptr) return;
  std::vector<long> codes;
  // The operations are parsed before the geometry is created, so a bad list leaves nothing to
  // clean up.
  if (parseRegionOperations(operations, codes) || codes.empty()) return;
  IData* created = IData::poCreateIData(r.text("GEOMETRY"));
  auto* geometry = dynamic_cast<IDataGeo*>(created);
  if (geometry == nullptr) {
    // An object of another class than IDataGeo is still owned here; deleting null does nothing.
    delete created;
    return;
  }
  std::string paths;
  for (long code : codes) {
    // With the operations "3;7" the geometry is appended with 3 and then with 7, and the path read
    // after each append joins the answer, separated by ";".
    set->vAppend(geometry, code);
    if (!paths.empty()) paths += ";";
    paths += geometry->oGetPath();
  }
  r.m.setData(paths);
  r.commit();
}

void vTeachPointCloud(ProjectRequest& r) REQUIRES(g_RunMutex) {
  // Set before the checks because each of them returns early.
  r.run = true;  // in every case
  if (!r.has("POINTS") || !r.has("PATH")) return;
  IDataPointcloudXYZI cloud(IDataPointcloudXYZI::friendlyName, E_IO_TYPE_INPUT);
  if (parsePointCloudPoints(r.text("POINTS"), cloud.points())) return;
  // The cloud is described as a single row: "1@2@3;4@5@6" gives width 2 and height 1.
  cloud.u32Width = static_cast<uint32_t>(cloud.points().size());
  cloud.u32Height = 1;
  IData* node = poNodeAt(r, "PATH");
  auto* module = node != nullptr ? dynamic_cast<IDataModPatternMatchPointcloud*>(node->poGetModule())
                                 : nullptr;
  if (module == nullptr) return;
  module->teach(cloud);
  r.ok();
}

// The white balance cannot be taught: the answer stays an error.
void vTeachWhiteBalance(ProjectRequest& r) REQUIRES(g_RunMutex) {
  int x = 0;
  int y = 0;
  int size = 0;
  r.number("X", x);
  r.number("Y", y);
  r.number("SIZE", size);
  // The error answer carries no payload.
  r.m.clearData();
  r.run = true;
}

// The last two rows accept an unparsed header, so their request for a run holds even then.
constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_TEACH_THRESHOLD, true, vTeachThreshold},
    {E_CMD_PROJECT_ADD_REGION_GEO, true, vAddRegionGeometry},
    {E_CMD_PROJECT_TEACH_PATTERN_MATCH_PCL, false, vTeachPointCloud},
    {E_CMD_PROJECT_TEACH_WHITE_BALANCE, false, vTeachWhiteBalance},
};

}  // namespace

const ProjectRow* poTeachRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
