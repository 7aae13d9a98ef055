#pragma once
// Base of the value nodes.

#include "platform/idata/IData.h"

class IDataBasic : public IData {
 public:
  using IData::IData;
  // Whether the value lies in its accepted range; results report their check here.
  virtual bool bInRange() const { return true; }
};
