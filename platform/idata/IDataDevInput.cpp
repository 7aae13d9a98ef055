#include "platform/idata/IDataDevInput.h"

#include "platform/idata/IDataImage.h"

IData* IDataDevInput::data() const {
  for (IData* child : children()) {
    if (dynamic_cast<IDataImage*>(child) != nullptr) return child;
  }
  return nullptr;
}
