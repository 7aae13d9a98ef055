// The classes a node can be created from by name, and copied by class.

#include <map>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataModOcr.h"
#include "platform/idata/IDataModPatternMatchPointcloud.h"
#include "platform/idata/IDataModThresh.h"
#include "platform/idata/IDataRegionSet.h"
#include "utils/Mutex.h"

namespace {

using Maker = IData* (*)(const std::string&);

// The name is the only constructor argument given, so a class that cannot be built from one string
// needs a maker of its own in the table.
template <typename T>
IData* make(const std::string& name) {
  return new T(name);
}

IData* makeEnum(const std::string& name) { return new IDataBasicEnum(name, {}); }
// The requested name is dropped because the constructor is called without one; copyOne sets the
// description afterwards for this reason.
IData* makeApplication(const std::string&) { return new IDataModApplication(); }
// Its image makes it with its geometry; one made alone is an empty grey channel.
IData* makeImageChannel(const std::string& name) { return new IDataImageChannel(name, 0, 0, 0); }

// Three views of the same registrations: name to maker for creation, class to maker for copying,
// class to name for lookup. They change together under the mutex, through add.
struct Registry {
  Mutex mutex;
  std::map<std::string, Maker> byName GUARDED_BY(mutex);
  std::map<std::type_index, Maker> byType GUARDED_BY(mutex);
  std::map<std::type_index, std::string> names GUARDED_BY(mutex);

  // A later registration replaces the earlier one under the same key. A class registered as "A"
  // and then as "B" can be created by both names, but its class name reads "B" and copies use the
  // maker given with "B".
  void add(const std::string& name, const std::type_info& type, Maker maker) REQUIRES(mutex) {
    byName[name] = maker;
    byType[std::type_index(type)] = maker;
    names[std::type_index(type)] = name;
  }
  template <typename T>
  void add(const std::string& name, Maker maker = make<T>) REQUIRES(mutex) {
    add(name, typeid(T), maker);
  }
};

// Built on the first call, which the language makes thread-safe, so it also works from static
// initialisers in any order. The table is not deleted, so it stays usable while other statics are
// destroyed at exit.
Registry& registry() {
  static Registry* table = [] {
    auto* r = new Registry();
    // No other thread can reach the table yet; the lock is taken because add requires it.
    MutexLock lock(r->mutex);
    r->add<IDataBasicBool>("IDataBasicBool");
    r->add<IDataBasicDouble>("IDataBasicDouble");
    r->add<IDataBasicEnum>("IDataBasicEnum", makeEnum);
    r->add<IDataBasicInt>("IDataBasicInt");
    r->add<IDataBasicInt64>("IDataBasicInt64");
    r->add<IDataBasicString>("IDataBasicString");
    r->add<IDataBinary>("IDataBinary");
    r->add<IDataImage>("IDataImage");
    r->add<IDataImageChannel>("IDataImageChannel", makeImageChannel);
    r->add<IDataDevComFtp>("IDataDevComFtp");
    r->add<IDataDevComTcpIp>("IDataDevComTcpIp");
    r->add<IDataDevComUdp>("IDataDevComUdp");
    r->add<IDataDevInput>("IDataDevInput");
    r->add<IDataGeoPoint>("IDataGeoPoint");
    r->add<IDataGeoLine>("IDataGeoLine");
    r->add<IDataGeoCoordinate>("IDataGeoCoordinate");
    r->add<IDataGeoRectangle>("IDataGeoRectangle");
    r->add<IDataGeoCircle>("IDataGeoCircle");
    r->add<IDataGeoArc>("IDataGeoArc");
    r->add<IDataGeoBox>("IDataGeoBox");
    r->add<IDataGeoPolygon>("IDataGeoPolygon");
    r->add<IDataMod>("IDataMod");
    r->add<IDataModApplication>("IDataModApplication", makeApplication);
    r->add<IDataModThresh>("IDataModThresh");
    r->add<IDataModOcr>("IDataModOcr");
    r->add<IDataOcrFont>("IDataOcrFont");
    r->add<IDataModPatternMatchPointcloud>("IDataModPatternMatchPointcloud");
    r->add<IDataRegionSet>("IDataRegionSet");
    r->add<IDataPointcloudXYZI>("IDataPointcloudXYZI");
    return r;
  }();
  return *table;
}

// Matches the exact class only: a class derived from a registered one gives null, not the maker of
// its base.
Maker makerFor(const std::type_info& type) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.byType.find(std::type_index(type));
  return it == r.byType.end() ? nullptr : it->second;
}

}  // namespace

// The new node gets the class name as its description where its maker uses the name. An unknown
// class name gives null; the caller owns the result.
IData* IData::poCreateIData(const std::string& className) {
  Registry& r = registry();
  Maker maker = nullptr;
  {
    // Only the lookup is locked. The maker runs after the release, so a node constructor that uses
    // the registry itself does not meet a mutex held here.
    MutexLock lock(r.mutex);
    auto it = r.byName.find(className);
    if (it != r.byName.end()) maker = it->second;
  }
  return maker != nullptr ? maker(className) : nullptr;
}

// Goes by the node's dynamic class, not by the type of the reference; an unregistered class gives
// an empty string.
std::string IData::oClassNameOf(const IData& node) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.names.find(std::type_index(typeid(node)));
  return it == r.names.end() ? std::string() : it->second;
}

std::vector<std::string> IData::oKnownClassNames() {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  std::vector<std::string> out;
  // The map's order makes the list sorted, so "IDataBasicInt" comes before "IDataBasicInt64".
  for (const auto& entry : r.byName) out.push_back(entry.first);
  return out;
}

// Returns true in every case, also when it replaced an earlier entry.
bool IData::bRegisterClass(const std::string& className, const std::type_info& type,
                           IData* (*maker)(const std::string&)) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  r.add(className, type, maker);
  return true;
}

namespace {

// The node alone, with its own settings and value but no children.
IData* copyOne(const IData& node) {
  // Looked up by the node's actual class, so that the value copied below goes into a node of the
  // same class.
  Maker maker = makerFor(typeid(node));
  if (maker == nullptr) return nullptr;
  IData* copy = maker(node.oGetDescription());
  // The fresh node's own children make way for copies of the node's.
  while (!copy->children().empty()) delete copy->children().back();
  copy->oSetDescription(node.oGetDescription());
  copy->vSetIoType(node.eGetIoType());
  copy->vSetState(node.s32GetState());
  copy->vSetGuiVisible(node.bGuiVisible(), node.s32GuiLevel());
  copy->vSetUseForColorMarking(node.bUseForColorMarking(), false);
  copy->vCopyValueFrom(node);
  return copy;
}

}  // namespace

// Its own stack of the nodes whose children are still to be copied.
IData* IData::poCopy() const {
  // One node of an unregistered class anywhere in the subtree makes the whole result null, since a
  // partial copy is not handed out.
  IData* top = copyOne(*this);
  if (top == nullptr) return nullptr;
  std::vector<std::pair<const IData*, IData*>> pending{{this, top}};
  while (!pending.empty()) {
    // Taken by value, since the pop that follows ends the life of the stack entry.
    const auto [original, copy] = pending.back();
    pending.pop_back();
    for (const IData* child : original->m_oChildren) {
      IData* childCopy = copyOne(*child);
      if (childCopy == nullptr) {
        delete top;
        return nullptr;
      }
      // Attached before its own children are visited, so every finished copy already hangs below
      // top if a later one fails. Children are appended in the original's order; the stack affects
      // only which parent comes next.
      copy->vAppendChild(childCopy);
      pending.emplace_back(child, childCopy);
    }
  }
  return top;
}
