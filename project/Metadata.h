#pragma once
// The model of a project's "meta.xml": version, creator and creation time,
// last author and save time, category and its icon. It keeps the document it
// loaded and changes only date, author and version in it, so that whatever
// else the file holds survives. A file that is missing, does not parse or has
// no meta element is not kept: the next write builds the standard document.
// Not thread-safe: used under the project owner's lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLHandle;
}  // namespace tinyxml2

class Metadata {
 public:
  Metadata();
  ~Metadata();
  Metadata(Metadata&&) noexcept;
  Metadata& operator=(Metadata&&) noexcept;

  void fromXmlData(const std::vector<uint8_t>& bytes);
  // Inserts the "meta.xml" text at the front of bytes.
  void toXmlData(std::vector<uint8_t>& bytes);

  void setVersion(const std::string& version) { m_sVersion = version; }
  void updateCreatorAndAuthor(const std::string& name);
  std::string getAuthor() const { return m_sAuthor; }
  void setCategoryIcon(const std::string& icon) { m_sCategoryIcon = icon; }
  void setTitleIfNotExistent(const std::string& title);
  void updateTimestampsBeforeSaving();
  static void modifyElement(tinyxml2::XMLHandle handle, const char* name, const std::string& text);

 private:
  std::string m_sVersion;
  std::string m_sCreator;
  std::string m_sCreatedDate;
  std::string m_sAuthor;
  std::string m_sDate;
  std::string m_sCategory;
  std::string m_sCategoryIcon;
  bool m_bNewModel = true;
  std::unique_ptr<tinyxml2::XMLDocument> m_poDocument;
};

// out := the text of element's child called name ("" without text); unchanged
// when there is no such child.
void xmlLoadAttribute(const tinyxml2::XMLElement* element, const char* name, std::string& out);

// The current UTC time as YYYY-MM-DDTHH:MM:SS, with .ffffff when the
// microseconds are not zero.
std::string currentIsoTimestamp();
// The same text for a given time (tests).
std::string isoTimestamp(int64_t secondsSinceEpoch, int32_t microseconds);
