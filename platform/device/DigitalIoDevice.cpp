/*
 * Ties three features' value properties to the scripted sensor through observers registered in the
 * constructor. Setting a property leaves the sensor alone; a notification runs the handler, which
 * consults the feature's RwHint and copies the value one way or the other. LineSelector has to be
 * notified with a write hint before LineMode or LineStatus can reach another line, since both act
 * on the number it leaves in m_s32Selected, which starts at 0.
 */
#include "platform/device/DigitalIoDevice.h"

#include <string>

#include "platform/device/DevicePropertiesUtils.h"
#include "platform/device/PropertyEnum.h"

namespace Device {

namespace {

PropertyEnum lineModes() {
  return PropertyEnum({{0, "Input", "Input"}, {1, "Output", "Output"}});
}

// A feature without the hint, or with one that holds no int, counts as writing.
bool readsDevice(const Feature& feature) {
  return feature.intSetting("RwHint", Utils::kRwHintWrite) == Utils::kRwHintRead;
}

}  // namespace

DigitalIoDevice::DigitalIoDevice(std::shared_ptr<ScriptedSensor> sensor, int selectorLines)
    : m_poSensor(std::move(sensor)) {
  std::vector<PropertyEnum::Enumerator> lines;
  for (int i = 0; i < selectorLines; ++i) {
    const std::string name = "Line" + std::to_string(i);
    lines.push_back({i, name, name});
  }
  FeatureCategory& io = addCategory(kCategory);
  Feature& selector = io.addFeature("LineSelector", PropertyEnum(lines));
  Feature& mode = io.addFeature("LineMode", lineModes());
  Feature& status = io.addFeature("LineStatus", false);
  // The features live as long as this device, which owns them.
  selector.valueProperty().addObserver([this, &selector](Property& p) { onSelector(selector, p); });
  mode.valueProperty().addObserver([this, &mode](Property& p) { onMode(mode, p); });
  status.valueProperty().addObserver([this, &status](Property& p) { onStatus(status, p); });
}

void DigitalIoDevice::onSelector(Feature& feature, Property& value) {
  const PropertyEnum* selection = value.value<PropertyEnum>();
  if (selection == nullptr) return;
  if (!readsDevice(feature)) {
    MutexLock lock(m_oMutex);
    m_s32Selected = static_cast<int>(selection->current().value);
    return;
  }
  // Works on a copy because the property hands out its value as const. PropertyEnum values never
  // compare equal in sameValue(), so the set below marks the property changed even when the line
  // is the same.
  PropertyEnum read = *selection;
  read.select(selected());
  // Not setAndNotify(): that would re-enter this observer, still under the read hint, without end.
  value.set(read, std::string());
}

int DigitalIoDevice::selected() const {
  MutexLock lock(m_oMutex);
  return m_s32Selected;
}

void DigitalIoDevice::onMode(Feature& feature, Property& value) {
  const int selected = this->selected();
  // The whole line is fetched and put back, so changing the mode keeps the level.
  ScriptedSensor::IoLine line = m_poSensor->ioLine(selected);
  if (readsDevice(feature)) {
    PropertyEnum read = lineModes();
    read.select(line.output ? 1 : 0);
    value.set(read, std::string());
    return;
  }
  if (const PropertyEnum* written = value.value<PropertyEnum>()) {
    line.output = written->current().value != 0;
    m_poSensor->setIoLine(selected, line);
  }
}

void DigitalIoDevice::onStatus(Feature& feature, Property& value) {
  const int selected = this->selected();
  ScriptedSensor::IoLine line = m_poSensor->ioLine(selected);
  if (readsDevice(feature)) {
    value.set(line.level, std::string());
    return;
  }
  if (const bool* written = value.value<bool>()) {
    line.level = *written;
    m_poSensor->setIoLine(selected, line);
  }
}

}  // namespace Device
