// The classes a node can be created from by name.

#include <functional>
#include <map>

#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"

namespace {

template <typename T>
IData* make(const std::string& name) {
  return new T(name);
}

const std::map<std::string, std::function<IData*(const std::string&)>>& classes() {
  static const std::map<std::string, std::function<IData*(const std::string&)>> table = {
      {"IDataBasicBool", make<IDataBasicBool>},
      {"IDataBasicDouble", make<IDataBasicDouble>},
      {"IDataBasicEnum",
       [](const std::string& name) { return new IDataBasicEnum(name, {}); }},
      {"IDataBasicInt", make<IDataBasicInt>},
      {"IDataBasicInt64", make<IDataBasicInt64>},
      {"IDataBasicString", make<IDataBasicString>},
      {"IDataDevComFtp", make<IDataDevComFtp>},
      {"IDataDevComTcpIp", make<IDataDevComTcpIp>},
      {"IDataDevComUdp", make<IDataDevComUdp>},
      {"IDataDevInput", make<IDataDevInput>},
      {"IDataMod", make<IDataMod>},
      {"IDataModApplication", [](const std::string&) { return new IDataModApplication(); }},
  };
  return table;
}

}  // namespace

IData* IData::poCreateIData(const std::string& className) {
  auto it = classes().find(className);
  return it == classes().end() ? nullptr : it->second(className);
}
