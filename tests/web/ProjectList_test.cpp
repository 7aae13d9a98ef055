/*
 * Checks that createProjectList appends the project files to a list and leaves the entries already
 * there in front.
 */
#include "web/ProjectList.h"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"

namespace {

TEST(ProjectList, AppendsTheCardsProjectsSorted) {
  const PrivateRoots roots;
  const FileSystem::path folder = roots.files().projectsPath();
  std::vector<std::string> names{"kept"};
  createProjectList(roots.files(), names);  // no folder yet: nothing, and no exception
  EXPECT_EQ(names, std::vector<std::string>{"kept"});

  ASSERT_TRUE(FileSystem::createDirIfMissing(folder / "line2"));
  // The file in line2 is found too, and listed without its folder. Names that merely contain .q_p
  // before another extension are left out.
  for (const char* name : {"b.q_p", "a.q_p", "line2/c.q_p", "a.q_p.bak", "a.q_p.tmp", "x.txt"}) {
    std::ofstream((folder / name).string()) << "x";
  }
  createProjectList(roots.files(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.q_p", "b.q_p", "c.q_p"}));
}

}  // namespace
