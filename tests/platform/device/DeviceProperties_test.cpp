/*
 * Checks how device properties take new values: whether a set marks them as changed, when
 * observers run, and what a typed read gives. Properties are driven both directly and through
 * setRwHint, which keeps its hint as one more property inside a feature container. Setting and
 * notifying are separate steps, so a test can read m_bChanged after a set without an observer
 * having run.
 */
#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <string>
#include <vector>

#include "platform/device/DevicePropertiesContainer.h"
#include "platform/device/DevicePropertiesProperty.h"
#include "platform/device/DevicePropertiesUtils.h"
#include "platform/device/PropertyEnum.h"

namespace {

// A container that owns what setFeatureProp appends to it.
class OwningContainer : public jutils::TContainer<Device::Property*> {
 public:
  // Deletes the raw pointers still in m_oItems, so a property put there must come from new and
  // must not be deleted elsewhere.
  ~OwningContainer() override {
    for (Device::Property* p : m_oItems) delete p;
  }
};

TEST(DeviceProperties, RwHintIsAppendedOnceAndChangedOnlyByAnotherHint) {
  OwningContainer feature;
  Device::Utils::setRwHint(feature, 1);
  ASSERT_EQ(feature.items().size(), 1u);
  Device::Property* hint = feature.items()[0];
  EXPECT_EQ(hint->getName(), "RwHint");
  ASSERT_NE(hint->value<int>(), nullptr);
  EXPECT_EQ(*hint->value<int>(), 1);
  EXPECT_TRUE(hint->m_bChanged);

  // The same hint again clears the flag: m_bChanged tells about the latest set, not about all sets
  // so far.
  Device::Utils::setRwHint(feature, 1);
  EXPECT_FALSE(hint->m_bChanged);
  Device::Utils::setRwHint(feature, 0);
  EXPECT_TRUE(hint->m_bChanged);
  EXPECT_EQ(*hint->value<int>(), 0);
  EXPECT_EQ(feature.items().size(), 1u);
}

TEST(DeviceProperties, SettingAnotherTypeReplacesTheValue) {
  OwningContainer feature;
  feature << new Device::Property("RwHint", std::string("1"));
  Device::Utils::setRwHint(feature, 1);
  EXPECT_TRUE(feature.items()[0]->m_bChanged);
  EXPECT_EQ(*feature.items()[0]->value<int>(), 1);
}

TEST(DeviceProperties, EqualityByTypeAndValue) {
  struct Case {
    boost::any a, b;
    bool equal;
  } cases[] = {
      {true, true, true},
      {3, 3, true},
      {3, 4, false},
      {3, 3.0, false},
      {2.5, 2.5, true},
      {std::string("x"), std::string("x"), true},
      {boost::any(), boost::any(), false},
      {Device::PropertyEnum(), Device::PropertyEnum(), false},
  };
  // The names differ in each comparison, so equality rests on type and value alone: 3 and 3.0 are
  // unequal by type, and two empty values are unequal too.
  for (const Case& c : cases) {
    EXPECT_EQ(jutils::Input("a", c.a) == jutils::Input("b", c.b), c.equal) << c.a.type().name();
  }
}

TEST(DeviceProperties, AnEnumerationIsChangedByEverySet) {
  Device::Property p("Mode", Device::PropertyEnum({{1, "One", "One"}}));
  p.set(Device::PropertyEnum({{1, "One", "One"}}), "");
  EXPECT_TRUE(p.m_bChanged);
}

TEST(DeviceProperties, SetKeepsTheNameWhenGivenNoneAndNeverNotifies) {
  Device::Property p("Level", false);
  int calls = 0;
  p.addObserver([&calls](Device::Property&) { ++calls; });
  p.set(true, "");
  EXPECT_EQ(p.getName(), "Level");
  p.set(false, "Renamed");
  EXPECT_EQ(p.getName(), "Renamed");
  // The value is already false, so this set changes nothing and the new name is dropped with it.
  p.set(false, "Unchanged");
  EXPECT_EQ(p.getName(), "Renamed");
  EXPECT_FALSE(p.m_bChanged);
  EXPECT_EQ(calls, 0);
  p.setAndNotify(true, "");
  p.notifyThis();
  EXPECT_EQ(calls, 2);
}

TEST(DeviceProperties, ValueGivesTheContainedTypeOrItsPointer) {
  int target = 7;
  EXPECT_EQ(jutils::Input("b", true).value<int>(), nullptr);
  // A stored int* is given back as it is, so the caller reaches target itself.
  EXPECT_EQ(jutils::Input("p", &target).value<int>(), &target);
  EXPECT_EQ(*jutils::Input("i", 5).value<int>(), 5);
  EXPECT_EQ(jutils::Input().value<bool>(), nullptr);
}

TEST(DeviceProperties, AnEmptyObserverStopsTheNotification) {
  Device::Property p("x", 1);
  std::vector<int> calls;
  p.addObserver([&calls](Device::Property&) { calls.push_back(1); });
  p.addObserver(Device::Property::Observer());
  p.addObserver([&calls](Device::Property&) { calls.push_back(3); });
  // Observers run in the order they were added: 1 is recorded, the empty one throws, and 3 is not
  // reached.
  EXPECT_THROW(p.notifyThis(), boost::bad_function_call);
  EXPECT_EQ(calls, std::vector<int>{1});

  Device::Property quiet("y", 1);
  EXPECT_NO_THROW(quiet.notifyThis());
}

}  // namespace
