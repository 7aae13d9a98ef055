/*
 * Reads a project's "meta.xml" into string fields and writes it back through a tinyxml2 document
 * that stays in memory. fromXmlData fills the fields and keeps the parsed document; toXmlData
 * updates that document, or builds one and keeps it for the next write. Timestamps and author have
 * to be set before toXmlData, while a title needs a document that is already held.
 */
#include "project/Metadata.h"

#include <tinyxml2.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

const char* const kDeclaration = "xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"";

// The printer's size counts the closing null byte, so one is taken off: a text of 100 characters
// has CStrSize 101 and inserts 100 bytes. What bytes already held moves behind the text.
void insertPrinted(tinyxml2::XMLDocument& document, std::vector<uint8_t>& bytes) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  const char* text = printer.CStr();
  bytes.insert(bytes.begin(), text, text + printer.CStrSize() - 1);
}

}  // namespace

// Defaulted here, where tinyxml2.h is included: the header only declares XMLDocument, and the
// unique_ptr needs the complete type to destroy it.
Metadata::Metadata() = default;
Metadata::~Metadata() = default;
Metadata::Metadata(Metadata&&) noexcept = default;
Metadata& Metadata::operator=(Metadata&&) noexcept = default;

void xmlLoadAttribute(const tinyxml2::XMLElement* element, const char* name, std::string& out) {
  const tinyxml2::XMLElement* child = element ? element->FirstChildElement(name) : nullptr;
  if (!child) return;
  const char* text = child->GetText();
  out = text ? text : "";
}

// For example, (1, 500000) gives 1970-01-01T00:00:01.500000 and (1, 0) gives 1970-01-01T00:00:01.
std::string isoTimestamp(int64_t secondsSinceEpoch, int32_t microseconds) {
  using namespace boost::posix_time;
  const ptime epoch(boost::gregorian::date(1970, 1, 1));
  const ptime t = epoch + seconds(static_cast<long>(secondsSinceEpoch)) + microsec(microseconds);
  return to_iso_extended_string(t);
}

std::string currentIsoTimestamp() {
  return boost::posix_time::to_iso_extended_string(
      boost::posix_time::microsec_clock::universal_time());
}

void Metadata::fromXmlData(const std::vector<uint8_t>& bytes) {
  // Cleared even when the parse below fails, so after a load creator and creation date are no
  // longer overwritten. A field whose element is missing keeps its earlier value.
  m_bNewModel = false;
  m_poDocument.reset();
  auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  if (bytes.empty() ||
      document->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
          tinyxml2::XML_SUCCESS) {
    return;
  }
  const tinyxml2::XMLElement* meta = document->FirstChildElement("meta");
  if (!meta) return;
  xmlLoadAttribute(meta, "version", m_sVersion);
  xmlLoadAttribute(meta, "creator", m_sCreator);
  xmlLoadAttribute(meta, "createdDate", m_sCreatedDate);
  xmlLoadAttribute(meta, "author", m_sAuthor);
  xmlLoadAttribute(meta, "date", m_sDate);
  xmlLoadAttribute(meta, "category", m_sCategory);
  xmlLoadAttribute(meta, "category-icon", m_sCategoryIcon);
  // Kept last, past the check for meta, so a loaded document that is held has that element.
  m_poDocument = std::move(document);
}

void Metadata::modifyElement(tinyxml2::XMLHandle handle, const char* name, const std::string& text) {
  tinyxml2::XMLElement* child = handle.FirstChildElement("meta").FirstChildElement(name).ToElement();
  if (child) child->SetText(text.c_str());
}

void Metadata::toXmlData(std::vector<uint8_t>& bytes) {
  if (m_poDocument) {
    tinyxml2::XMLHandle handle(m_poDocument.get());
    modifyElement(handle, "date", m_sDate);
    modifyElement(handle, "author", m_sAuthor);
    modifyElement(handle, "version", m_sVersion);
  } else {
    m_poDocument = std::make_unique<tinyxml2::XMLDocument>();
    m_poDocument->InsertEndChild(m_poDocument->NewDeclaration(kDeclaration));
    tinyxml2::XMLElement* meta = m_poDocument->NewElement("meta");
    m_poDocument->InsertEndChild(meta);
    // title has no field and starts as an empty element, which setTitleIfNotExistent can fill
    // later. Empty values still get their element, because modifyElement changes an existing child
    // but creates none.
    const std::pair<const char*, const std::string*> children[] = {
        {"version", &m_sVersion},  {"title", nullptr},        {"creator", &m_sCreator},
        {"createdDate", &m_sCreatedDate}, {"author", &m_sAuthor}, {"date", &m_sDate},
        {"category", &m_sCategory}, {"category-icon", &m_sCategoryIcon}};
    for (const auto& child : children) {
      tinyxml2::XMLElement* element = meta->InsertNewChildElement(child.first);
      if (child.second && !child.second->empty()) element->SetText(child.second->c_str());
    }
  }
  insertPrinted(*m_poDocument, bytes);
}

void Metadata::updateCreatorAndAuthor(const std::string& name) {
  m_sAuthor = name;
  if (m_bNewModel) m_sCreator = name;
}

void Metadata::setTitleIfNotExistent(const std::string& title) {
  if (!m_poDocument) return;
  tinyxml2::XMLElement* meta = m_poDocument->FirstChildElement("meta");
  tinyxml2::XMLElement* element = meta ? meta->FirstChildElement("title") : nullptr;
  if (element && !element->GetText()) element->SetText(title.c_str());
}

void Metadata::updateTimestampsBeforeSaving() {
  m_sDate = currentIsoTimestamp();
  // Copied, not read from the clock again, so both dates of a new model are equal.
  if (m_bNewModel) m_sCreatedDate = m_sDate;
}
