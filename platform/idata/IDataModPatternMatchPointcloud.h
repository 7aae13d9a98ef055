/*
 * Holds a taught model as a plain copy of a cloud's points, which can also be replaced directly.
 */
#pragma once
// A point-cloud pattern-match module: teaching keeps the model cloud's points.

#include <string>

#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataPointcloudXYZI.h"

class IDataModPatternMatchPointcloud : public IDataMod {
 public:
  explicit IDataModPatternMatchPointcloud(const std::string& description = "Module Pattern Match")
      : IDataMod(description) {}

  // The copy replaces the former model even when the cloud is empty; the result is then false and
  // no model remains.
  bool teach(const IDataPointcloudXYZI& cloud) {
    m_oModel = cloud.points();
    return !m_oModel.empty();
  }
  const std::vector<IDataPointcloudXYZI::Point>& model() const { return m_oModel; }
  void vSetModel(std::vector<IDataPointcloudXYZI::Point> model) { m_oModel = std::move(model); }

 private:
  std::vector<IDataPointcloudXYZI::Point> m_oModel;
};
