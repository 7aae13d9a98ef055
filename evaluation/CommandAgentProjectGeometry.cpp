// Project rows of the geometry nodes.

#include "evaluation/CommandAgentProjectRequest.h"
#include "evaluation/CommandTextParsers.h"
#include "evaluation/GeometryNodes.h"

namespace {

// Every setter commits and runs on success.
void vAnswer(ProjectRequest& r, eTCP_RESULT code) REQUIRES(g_RunMutex) { r.vCommitUnless(code, true); }

// The attributes go to the setter as text, with no check here; the code it returns alone decides
// between commit and error.
void vPoint(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoPoint(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                          r.flag("RELEASE_LINK")));
}

void vLine(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoLine(r.root(), r.text("PATH"), r.text("X1"), r.text("Y1"), r.text("Z1"),
                         r.text("X2"), r.text("Y2"), r.text("Z2"), r.flag("RELEASE_LINK")));
}

// Path, position and angles are all passed as text, so the compiler notices no swapped pair: the
// order here must be that of the setter's parameters.
void vCoordinate(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoCoordinate(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                               r.text("PHI"), r.text("THETA"), r.text("PSI"),
                               r.flag("RELEASE_LINK")));
}

void vRectangle(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoRectangle(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                              r.text("PHI"), r.text("THETA"), r.text("PSI"), r.text("WIDTH"),
                              r.text("HEIGHT"), r.flag("RELEASE_LINK")));
}

void vCircle(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoCircle(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                           r.text("PHI"), r.text("THETA"), r.text("PSI"), r.text("DIA"),
                           r.flag("RELEASE_LINK")));
}

void vArc(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoArc(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                        r.text("PHI"), r.text("THETA"), r.text("PSI"), r.text("DIA"),
                        r.text("ANGLE_START"), r.text("ANGLE_SPAN"), r.flag("RELEASE_LINK")));
}

// Takes a position and three sizes but no angles, unlike the rectangle.
void vBox(ProjectRequest& r) REQUIRES(g_RunMutex) {
  vAnswer(r, eSetGeoBox(r.root(), r.text("PATH"), r.text("X"), r.text("Y"), r.text("Z"),
                        r.text("WIDTH"), r.text("HEIGHT"), r.text("DEPTH"),
                        r.flag("RELEASE_LINK")));
}

// Does not end in vAnswer like the other setters, because UPDATE can hold back the commit and the
// run.
void vSetPolygon(ProjectRequest& r) REQUIRES(g_RunMutex) {
  // Without an UPDATE attribute the new polygon is committed.
  int update = 1;
  // An UPDATE that is present but unreadable ends the request before the node is touched; the
  // result stays as the request was set up.
  if (r.has("UPDATE") && r.number("UPDATE", update) != 0) return;
  if (!r.has("POINTS")) return;
  std::vector<IDataGeoPolygon::Point3D> points;
  // A true return means failure. The whole list is parsed before the setter is called, so a
  // malformed one changes no node.
  if (parsePolygonPoints(r.text("POINTS"), points)) return;  // malformed
  const eTCP_RESULT code =
      eSetGeoPolygon(r.root(), r.text("PATH"), points, r.flag("RELEASE_LINK"));
  if (code != E_TCP_OK) {
    r.result = code;
    return;
  }
  // Only 1 commits: UPDATE 0, and equally 2, leaves the points set and answers success without
  // commitAndRun.
  if (update == 1) {
    r.commitAndRun();
  } else {
    r.ok();
  }
}

void vGetPolygon(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) return;
  // PATH is read again after this, so the parsed attributes must not depend on the payload being
  // kept.
  r.m.clearData();
  const std::pair<uint32_t, std::string> answer = eGetGeoPolygon(r.root(), r.text("PATH"));
  // Set before the code is looked at: a failed request also carries the text that eGetGeoPolygon
  // returned.
  r.m.setData(answer.second);
  if (answer.first == E_TCP_OK) {
    r.ok();
  } else {
    r.result = static_cast<eTCP_RESULT>(answer.first);
  }
}

constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_SET_GEO_POINT, true, vPoint},
    {E_CMD_PROJECT_SET_GEO_LINE, true, vLine},
    {E_CMD_PROJECT_SET_GEO_COORD, true, vCoordinate},
    {E_CMD_PROJECT_SET_GEO_RECT, true, vRectangle},
    {E_CMD_PROJECT_SET_GEO_CIRCLE, true, vCircle},
    {E_CMD_PROJECT_SET_GEO_ARC, true, vArc},
    {E_CMD_PROJECT_SET_GEO_BOX, true, vBox},
    {E_CMD_PROJECT_SET_GEO_POLYGON, true, vSetPolygon},
    {E_CMD_PROJECT_GET_GEO_POLYGON, true, vGetPolygon},
};

}  // namespace

// The table is local to this file; other files reach its rows through this lookup.
const ProjectRow* poGeometryRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
