#include "web/ProjectList.h"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"

namespace {

TEST(ProjectList, AppendsTheCardsProjectsSorted) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  const FileSystem::path folder = FileSystem::projectsPath();
  std::vector<std::string> names{"kept"};
  createProjectList(names);  // no folder yet: nothing, and no exception
  EXPECT_EQ(names, std::vector<std::string>{"kept"});

  ASSERT_TRUE(FileSystem::createDirIfMissing(folder / "line2"));
  for (const char* name : {"b.q_p", "a.q_p", "line2/c.q_p", "a.q_p.bak", "a.q_p.tmp", "x.txt"}) {
    std::ofstream((folder / name).string()) << "x";
  }
  createProjectList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.q_p", "b.q_p", "c.q_p"}));
  boost::filesystem::remove_all(folder);
}

}  // namespace
