#include "platform/serializer/TreeReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"

// The string comparisons the program makes, the parsers' libraries included:
// they find an attribute by name. A count, unlike a time, is the same on
// every machine.
namespace {
std::size_t g_comparisons = 0;
}

extern "C" int strcmp(const char* a, const char* b) noexcept {
  ++g_comparisons;
  while (*a != '\0' && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

extern "C" int strncmp(const char* a, const char* b, std::size_t n) noexcept {
  ++g_comparisons;
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b || *a == '\0') return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
  }
  return 0;
}

namespace {

std::string junk(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text;
}

struct Shape {
  const char* what;
  std::string (*text)(std::size_t count);
  // Whether the values after the many attributes were read.
  bool (*read)(const IData& tree);
};

bool readsSeven(const IData& tree) {
  auto* node = dynamic_cast<const IDataBasicInt*>(&tree);
  return node != nullptr && node->value() == 7;
}

const Shape kShapes[] = {
    {"a node's own element",
     [](std::size_t count) {
       return "<tree format=\"2\"><node class=\"IDataBasicInt\" name=\"i\"" + junk(count) +
              " value=\"7\" max=\"9\"/></tree>";
     },
     readsSeven},
    {"a content element",
     [](std::size_t count) {
       return "<tree format=\"2\"><node class=\"IDataBasicEnum\" name=\"e\" value=\"2\"><entry" + junk(count) +
              " value=\"2\" name=\"two\"/></node></tree>";
     },
     [](const IData& tree) {
       auto* node = dynamic_cast<const IDataBasicEnum*>(&tree);
       return node != nullptr && node->entries().size() == 1 && node->entries().front().second == "two";
     }},
};

// Comparisons made to read the shape with `count` attributes besides its own.
std::size_t comparisonsToRead(const Shape& shape, std::size_t count) {
  const std::string text = shape.text(count);
  std::vector<std::string> errors;
  g_comparisons = 0;
  std::unique_ptr<IData> tree(Transporter::poReadTree(text.data(), text.size(), errors, nullptr));
  const std::size_t made = g_comparisons;
  EXPECT_TRUE(tree && shape.read(*tree)) << shape.what << ", " << count << ": "
                                         << (errors.empty() ? "" : errors.front());
  return made;
}

// Ten times the attributes cost ten times the work, not a hundred.
TEST(TreeReader, AnElementOfManyAttributesIsReadInWorkLinearInTheirCount) {
  for (const Shape& shape : kShapes) {
    const std::size_t few = comparisonsToRead(shape, 20'000);
    const std::size_t many = comparisonsToRead(shape, 200'000);
    EXPECT_LE(many, 15 * few) << shape.what << ": " << few << " then " << many;
  }
}

// The first format too: four times the attributes, four times the work.
TEST(TreeReader, AnElementOfManyAttributesOfTheFirstFormatIsReadInWorkLinearInTheirCount) {
  const Shape shapes[] = {
      {"a node's own element",
       [](std::size_t count) {
         return "<tree><node class=\"IDataBasicInt\" name=\"i\"" + junk(count) + " value=\"7\"/></tree>";
       },
       readsSeven},
      {"a content element",
       [](std::size_t count) {
         return "<tree><node class=\"IDataBasicInt\" name=\"i\" value=\"7\"><x" + junk(count) +
                "/></node></tree>";
       },
       readsSeven},
  };
  for (const Shape& shape : shapes) {
    const std::size_t few = comparisonsToRead(shape, 10'000);
    const std::size_t many = comparisonsToRead(shape, 40'000);
    EXPECT_LE(many, 6 * few) << shape.what << ": " << few << " then " << many;
  }
}

}  // namespace
