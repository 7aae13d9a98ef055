/*
 * Declares shapes whose components live as child nodes rather than as members. The constructors
 * create the children, and each accessor searches for its child by description and casts it to the
 * expected class. Nothing is cached, so an accessor follows later changes to the children and
 * gives null when the child is gone, renamed or of another class.
 */
#pragma once
// The composed geometry classes. None derives from another: the callers tell
// them apart by class. Components are children named as their accessors.

#include <string>

#include "platform/idata/IDataGeo.h"

// IDataGeoLineResult extends this class with a "Point 3", so the names of its own children must
// stay distinct from that one.
class IDataGeoLine : public IDataGeo {
 public:
  // With only a description given, as the node factory does, the line and its points are inputs;
  // result classes pass their own io type.
  explicit IDataGeoLine(const std::string& description = "Line",
                        eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  IDataGeoPoint* poPoint1() const { return poChild<IDataGeoPoint>("Point 1"); }
  IDataGeoPoint* poPoint2() const { return poChild<IDataGeoPoint>("Point 2"); }
};

// An origin and three angles.
class IDataGeoCoordinate : public IDataGeo {
 public:
  explicit IDataGeoCoordinate(const std::string& description = "Coordinate",
                              eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  IDataGeoPoint* poOrigin() const { return poChild<IDataGeoPoint>("Origin"); }
  // The angles are plain doubles; no unit or range is enforced here.
  IDataBasicDouble* poPhi() const { return poDoubleChild("Phi"); }
  IDataBasicDouble* poTheta() const { return poDoubleChild("Theta"); }
  IDataBasicDouble* poPsi() const { return poDoubleChild("Psi"); }
};

class IDataGeoRectangle : public IDataGeo {
 public:
  explicit IDataGeoRectangle(const std::string& description = "Rectangle",
                             eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  // Holds the origin and angles of the rectangle; width and height are its own children.
  IDataGeoCoordinate* poFrame() const { return poChild<IDataGeoCoordinate>("Frame"); }
  IDataBasicDouble* poWidth() const { return poDoubleChild("Width"); }
  IDataBasicDouble* poHeight() const { return poDoubleChild("Height"); }
};

class IDataGeoCircle : public IDataGeo {
 public:
  explicit IDataGeoCircle(const std::string& description = "Circle",
                          eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  // A full coordinate, not just a point, so the centre position is poCenter()->poOrigin().
  IDataGeoCoordinate* poCenter() const { return poChild<IDataGeoCoordinate>("Center"); }
  IDataBasicDouble* poDiameter() const { return poDoubleChild("Diameter"); }
};

// Not a circle by class, though it has the same centre and diameter: a cast to IDataGeoCircle
// fails for it.
class IDataGeoArc : public IDataGeo {
 public:
  explicit IDataGeoArc(const std::string& description = "Arc",
                       eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  IDataGeoCoordinate* poCenter() const { return poChild<IDataGeoCoordinate>("Center"); }
  IDataBasicDouble* poDiameter() const { return poDoubleChild("Diameter"); }
  IDataBasicDouble* poAngleStart() const { return poDoubleChild("Angle Start"); }
  // Stored as an extent beside the start angle; no end angle is kept.
  IDataBasicDouble* poAngleSpan() const { return poDoubleChild("Angle Span"); }
};

// An origin point, width, height and depth.
class IDataGeoBox : public IDataGeo {
 public:
  explicit IDataGeoBox(const std::string& description = "Box",
                       eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  // Returns a point, unlike the rectangle's frame and the circle's centre, which are coordinates.
  IDataGeoPoint* poOrigin() const { return poChild<IDataGeoPoint>("Origin"); }
  IDataBasicDouble* poWidth() const { return poDoubleChild("Width"); }
  IDataBasicDouble* poHeight() const { return poDoubleChild("Height"); }
  IDataBasicDouble* poDepth() const { return poDoubleChild("Depth"); }
};
