// Geometry nodes of the default tree set component by component.

#include "evaluation/GeometryNodes.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataGeoShapes.h"

namespace {

// Ends in a dot so that a node name can be appended directly.
const std::string kEval = std::string(DefaultTree::kEvaluation) + ".";
using Points = std::vector<IDataGeoPolygon::Point3D>;

class GeometryNodesTest : public testing::Test {
 protected:
  // Each test gets a tree of its own; the nodes found by path belong to it and must not be deleted
  // by a test.
  std::unique_ptr<IData> root{DefaultTree::poBuild()};
  // Gives null when the node is missing or is no point. The tests use the result unchecked,
  // relying on the default tree.
  IDataGeoPoint* point() { return dynamic_cast<IDataGeoPoint*>(root->poGetIDataByPath(kEval + "Point")); }
};

TEST_F(GeometryNodesTest, EachPointComponentStandsAlone) {
  // An empty text leaves its component alone. X is written although Z is refused, so an error does
  // not mean an unchanged point.
  EXPECT_EQ(eSetGeoPoint(root.get(), kEval + "Point", "1.5", "", "word", false),
            E_TCP_IDATA_INVALID_VALUE);
  EXPECT_EQ(point()->poX()->value(), 1.5);
  EXPECT_EQ(point()->poY()->value(), 0.0);
  // The last component's success hides the first one's refusal.
  EXPECT_EQ(eSetGeoPoint(root.get(), kEval + "Point", "word", "", "2", false), E_TCP_OK);
  EXPECT_EQ(point()->poX()->value(), 1.5);
  EXPECT_EQ(point()->poZ()->value(), 2.0);
}

TEST_F(GeometryNodesTest, ClassAndLinkAreChecked) {
  EXPECT_EQ(eSetGeoLine(root.get(), kEval + "Point", "1", "", "", "", "", "", false),
            E_TCP_IDATA_EXECUTION);
  // With a link set, a write is refused and the value stays, unless the last argument is true.
  point()->vSetDynamic(root->poGetIDataByPath(kEval + "Line.Point 1"));
  EXPECT_EQ(eSetGeoPoint(root.get(), kEval + "Point", "3", "", "", false), E_TCP_IDATA_EXECUTION);
  EXPECT_EQ(point()->poX()->value(), 0.0);
  EXPECT_EQ(eSetGeoPoint(root.get(), kEval + "Point", "3", "", "", true), E_TCP_OK);
  EXPECT_EQ(point()->poX()->value(), 3.0);
}

TEST_F(GeometryNodesTest, CircleNumbersMustFitAFloat) {
  // 1e39 fits a double but lies above the largest float, about 3.4e38, so the check is on the
  // narrower type.
  EXPECT_EQ(eSetGeoCircle(root.get(), kEval + "Circle", "", "", "", "", "", "", "1e39", false),
            E_TCP_IDATA_INVALID_VALUE);
  EXPECT_EQ(eSetGeoCircle(root.get(), kEval + "Circle", "2", "", "", "", "", "", "8", false),
            E_TCP_OK);
  auto* circle = dynamic_cast<IDataGeoCircle*>(root->poGetIDataByPath(kEval + "Circle"));
  EXPECT_EQ(circle->poDiameter()->value(), 8.0);
  EXPECT_EQ(circle->poCenter()->poOrigin()->poX()->value(), 2.0);
}

TEST_F(GeometryNodesTest, BoxClampsAndCollapsesFailures) {
  auto* box = dynamic_cast<IDataGeoBox*>(root->poGetIDataByPath(kEval + "Box"));
  box->poWidth()->setMaximum(100.0);
  // 500 is clamped to the maximum of 100 without an error; the refused "x" alone makes the result.
  // The depth behind it is still written, and its success does not hide the failure as it would
  // for a point.
  EXPECT_EQ(eSetGeoBox(root.get(), kEval + "Box", "1", "2", "3", "500", "x", "4", false),
            E_TCP_IDATA_INVALID_VALUE);
  EXPECT_EQ(box->poOrigin()->poZ()->value(), 3.0);
  EXPECT_EQ(box->poWidth()->value(), 100.0);
  EXPECT_EQ(box->poDepth()->value(), 4.0);
}

TEST_F(GeometryNodesTest, PolygonRoundTripsAsText) {
  ASSERT_EQ(eSetGeoPolygon(root.get(), kEval + "Polygon", Points{{1, 2, 3}, {4.5, 0, -1}}, false),
            E_TCP_OK);
  const auto answer = eGetGeoPolygon(root.get(), kEval + "Polygon");
  EXPECT_EQ(answer.first, 0u);
  // Components are parted by "|" and points by "@", with no sign after the last point and no
  // padding zeros: 4.5 stays "4.5" and 1 stays "1".
  EXPECT_EQ(answer.second, "1|2|3@4.5|0|-1");
  EXPECT_EQ(eGetGeoPolygon(root.get(), kEval + "Point").first, uint32_t{E_TCP_IDATA_EXECUTION});
  EXPECT_EQ(eGetGeoPolygon(root.get(), kEval + "None").first, uint32_t{E_TCP_IDATA_INVALID_PATH});
  // An empty list is a valid value that clears the polygon, not a request to leave it as it is.
  ASSERT_EQ(eSetGeoPolygon(root.get(), kEval + "Polygon", Points{}, false), E_TCP_OK);
  EXPECT_EQ(eGetGeoPolygon(root.get(), kEval + "Polygon").second, "");
}

}  // namespace
