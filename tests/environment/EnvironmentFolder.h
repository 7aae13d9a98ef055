#pragma once
// A process environment of the default platform and a fresh folder of its own
// for its file ("flash.xml"), removed at the end.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"

class EnvironmentFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("envxml-%%%%%%%%");
    boost::filesystem::create_directories(folder);
    file = folder / "flash.xml";
    EnvironmentFactory().createEnvironment("smart-lumtrak", env);
  }
  void TearDown() override { boost::filesystem::remove_all(folder); }

  boost::filesystem::path folder, file;
  cEnvironment env;
};
