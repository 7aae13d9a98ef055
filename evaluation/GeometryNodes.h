#pragma once
// Geometry nodes set component by component from attribute texts, and a polygon
// read back as text. The caller holds g_RunMutex. Each setter finds the node,
// refuses a linked node unless `release` (which drops the link), checks the
// node's class and hands each non-empty text to its component; the result is
// that of the last component handled (the box: E_TCP_IDATA_INVALID_VALUE when
// any failed).

#include <string>
#include <utility>
#include <vector>

#include "MessageQueue/TcpResult.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "runtime/GlobalSemaphores.h"

class IData;

using GeoText = const std::string&;

eTCP_RESULT eSetGeoPoint(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, bool release);
eTCP_RESULT eSetGeoLine(IData* root, GeoText path, GeoText x1, GeoText y1, GeoText z1, GeoText x2,
                        GeoText y2, GeoText z2, bool release);
eTCP_RESULT eSetGeoCoordinate(IData* root, GeoText path, GeoText x, GeoText y, GeoText z,
                              GeoText phi, GeoText theta, GeoText psi, bool release);
eTCP_RESULT eSetGeoRectangle(IData* root, GeoText path, GeoText x, GeoText y, GeoText z,
                             GeoText phi, GeoText theta, GeoText psi, GeoText width,
                             GeoText height, bool release);
// Circle components go through the node path form: a number must fit a float and
// a linked component is refused.
eTCP_RESULT eSetGeoCircle(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText phi,
                          GeoText theta, GeoText psi, GeoText dia, bool release);
eTCP_RESULT eSetGeoArc(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText phi,
                       GeoText theta, GeoText psi, GeoText dia, GeoText angleStart,
                       GeoText angleSpan, bool release);
// The box's module decides first (IDataMod::eCheckBoxProposal); components are
// clamped into their limits.
eTCP_RESULT eSetGeoBox(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText width,
                       GeoText height, GeoText depth, bool release) REQUIRES(g_RunMutex);
eTCP_RESULT eSetGeoPolygon(IData* root, GeoText path,
                           const std::vector<IDataGeoPolygon::Point3D>& points, bool release);
eTCP_RESULT eSetGeoPolygon(IData* root, GeoText path, const IDataGeoPolygon& source, bool release);

// Points as x|y|z joined by "@", each number default-formatted.
std::pair<uint32_t, std::string> eGetGeoPolygon(const IData* root, GeoText path);
