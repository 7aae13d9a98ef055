/*
 * Checks the project file extension test, and that files kept in a project can be stored, read and
 * removed by exact name.
 */
#include "project/Q_P_Project.h"

#include <gtest/gtest.h>

namespace {

TEST(Q_P_Project, ProjectExtensionInAnyCase) {
  struct Case {
    const char* name;
    // The dot is required but a stem is not: ".q_p" passes and "q_p" does not.
    bool valid;
  } cases[] = {{"a.q_p", true}, {"A.Q_P", true}, {".q_p", true}, {"q_p", false},
               {"a.q_p.bak", false}, {"a.j_p", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(Q_P_Project::hasValidProjectExtension(c.name), c.valid) << c.name;
}

TEST(Q_P_Project, FilesAndFolders) {
  Q_P_Project project;
  const std::vector<uint8_t> image = {1, 2, 3};
  EXPECT_TRUE(project.setFile("Visu_Images/a.png", image));
  // This name starts like the folder of the other file but has no slash, so removing
  // "Visu_Images/a.png" must leave it readable.
  EXPECT_TRUE(project.setFile("Visu_ImagesX", image));
  std::vector<uint8_t> read;
  EXPECT_TRUE(project.getFile("Visu_Images/a.png", read));
  EXPECT_EQ(read, image);
  EXPECT_FALSE(project.getFile("missing", read));
  EXPECT_TRUE(project.removeFile("Visu_Images/a.png"));
  EXPECT_FALSE(project.getFile("Visu_Images/a.png", read));
  EXPECT_TRUE(project.getFile("Visu_ImagesX", read));
  EXPECT_FALSE(project.removeFile("Visu_Images/a.png"));
}

}  // namespace
