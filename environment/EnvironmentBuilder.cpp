/*
 * Turns table rows into variables and fills an environment with them. The base builder appends the
 * rows in table order, and a row may take its default or its whole content from an earlier one, so
 * that order matters. A platform builder runs the base builder first, then keeps just the
 * variables its table names and puts its own defaults over them.
 */
#include "environment/EnvironmentBuilder.h"

#include "environment/VariableTable.h"

namespace {

cSingleEnv variableOf(const VariableRow& row, const cEnvironment& environment)
    REQUIRES(environment.mutex) {
  cSingleEnv variable(row.key);
  if (row.friendlyName) variable.friendlyName = row.friendlyName;
  variable.format = row.format;
  variable.type = row.type;
  if (row.minValue) variable.minValue = row.minValue;
  if (row.maxValue) variable.maxValue = row.maxValue;
  if (row.alternatives) variable.alternatives = *row.alternatives;
  if (row.excludedValues) variable.excludedValues = *row.excludedValues;
  variable.resetByNetReset = row.flags & kNetReset;
  variable.resetByFactoryReset = row.flags & kFactoryReset;
  variable.visible = row.flags & kVisible;
  variable.notifyOnChange = row.flags & kNotify;
  variable.restartRequired = row.flags & kRestart;
  variable.softReboot = row.flags & kSoftReboot;
  variable.persistent = row.flags & kPersistent;
  variable.secret = row.flags & kSecret;

  std::string defaultValue = row.defaultValue;
  if (row.kind == RowKind::DefaultFromKey) {
    // The named variable must come from an earlier row, or at throws std::out_of_range. Its
    // current value is taken, not its default.
    defaultValue = environment.getEntries().at(row.defaultValue).value;
  }
  // A secret that the build did not configure stays empty ("not set").
  variable.setValue(row.initialValue ? row.initialValue : defaultValue);
  // An initialValue sets the starting value alone; a reset goes back to this default.
  variable.defaultValue = defaultValue;
  return variable;
}

}  // namespace

void VexaloEnvironmentBuider::build(cEnvironment& environment) const {
  environment.resetIndexer();
  environment.resetEnvMap();
  // Names are appended, and poSaveSingleEnvToXml finds them by enum number, so both tables must be
  // empty here for the positions to match.
  for (const std::string& name : formatNames()) environment.getFormats().push_back(name);
  for (const std::string& name : typeNames()) environment.getAccessModes().push_back(name);

  const cSingleEnv* previous = nullptr;
  for (const VariableRow& row : baseVariableTable()) {
    cSingleEnv variable;
    if (row.kind == RowKind::CopyOfPrevious) {
      variable = *previous;
      variable.name = row.key;
      variable.friendlyName = row.friendlyName;
      variable.visible = false;
    } else {
      variable = variableOf(row, environment);
    }
    environment.appendEntry(variable);
    // Points at the map's copy, since the local variable ends with this pass; later inserts do not
    // move std::map elements. The first row has no predecessor, so it must not be CopyOfPrevious.
    previous = &environment.getEntries().at(variable.name);
  }
}

void PlatformEnvironmentBuilder::build(cEnvironment& environment) const {
  VexaloEnvironmentBuider().build(environment);
  cEnvironment::EntryMap kept;
  for (const std::string& key : table_.kept) kept[key] = environment.getEntries().at(key);
  for (const auto& [key, value] : table_.defaults) {
    cSingleEnv& variable = kept.at(key);
    variable.setValue(value);
    variable.defaultValue = value;
  }
  environment.getEntries() = std::move(kept);
}

OmbrelEnvironmentBuider::OmbrelEnvironmentBuider()
    : PlatformEnvironmentBuilder(ombrelPlatformTable()) {}

VelmarEnvironmentBuider::VelmarEnvironmentBuider()
    : PlatformEnvironmentBuilder(velmarPlatformTable()) {}
