// The report as the XML document sent to its receiver.

#include <tinyxml2.h>

#include "MessageQueue/Message.h"
#include "environment/Report.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Null for an unlisted direction makes the caller leave out DIR altogether.
const char* directionText(int direction) {
  switch (direction) {
    case cReportIo::kDirectionNothing:
      return "nothing";
    case cReportIo::kDirectionInput:
      return "input";
    case cReportIo::kDirectionOutput:
      return "output";
    default:
      return nullptr;
  }
}

const char* memTypeText(int type) {
  // Mem_Num itself passes, since the table has Mem_Num + 1 = 4 names; a type below 0 or above 3
  // gives an empty text.
  if (type < cReportMem::Mem_Unknown || type > cReportMem::Mem_Num) return "";
  return cReportMem::m_oMemTypes[type].c_str();
}

// The document creates and owns the element, so the returned pointer is valid only as long as doc
// lives.
XMLElement* section(XMLDocument& doc, XMLElement& root, const char* id) {
  XMLElement* element = doc.NewElement("MonitoredData");
  element->SetAttribute("ID", id);
  root.InsertEndChild(element);
  return element;
}

XMLElement* data(XMLDocument& doc, XMLElement& parent) {
  XMLElement* element = doc.NewElement("Data");
  parent.InsertEndChild(element);
  return element;
}

}  // namespace

// Builds the tree in memory, prints it and hands the bytes to the message. The length is returned
// even when message is null and nothing is stored.
int cReport::serializeToXml(boost::movelib::unique_ptr<Message>& message) const {
  XMLDocument doc;
  // The text is everything between <? and ?>, which is why it begins with xml itself.
  doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
  XMLElement* root = doc.NewElement("Vexalo_Report");
  doc.InsertEndChild(root);

  XMLElement* source = doc.NewElement("DataSource");
  source->SetAttribute("ETHADDR_SRC", m_strEthAddrSrc.c_str());
  source->SetAttribute("IPADDR_SRC", m_strIpAddrSrc.c_str());
  source->SetAttribute("IPADDR_DST", m_strIpAddrDst.c_str());
  source->SetAttribute("DEVICENAME", m_strDeviceName.c_str());
  root->InsertEndChild(source);

  // The flag alone decides whether the section exists: set with an empty vector it still yields an
  // empty MonitoredData element. The two sections below work the same way.
  if (m_bIoState) {
    XMLElement* io = section(doc, *root, "IoState");
    for (const cReportIo& line : m_vecIo) {
      XMLElement* element = data(doc, *io);
      // Channels count from 0 in the report and from 1 in the document, so channel 3 is sent as
      // CH="4".
      element->SetAttribute("CH", line.m_s32Channel + 1);
      element->SetAttribute("STATE", line.m_s32State);
      if (const char* dir = directionText(line.m_s32Direction)) element->SetAttribute("DIR", dir);
    }
  }
  if (m_bMemConsumption) {
    XMLElement* mem = section(doc, *root, "MemConsumption");
    for (const cReportMem& entry : m_vecMem) {
      XMLElement* element = data(doc, *mem);
      element->SetAttribute("MEM_TYPE", memTypeText(entry.m_s32MemType));
      element->SetAttribute("PATH", entry.m_strPath.c_str());
      element->SetAttribute("SIZE", entry.m_s32Size);
      element->SetAttribute("UNIT", entry.m_strUnit.c_str());
    }
  }
  if (m_bProcessTime) {
    XMLElement* times = section(doc, *root, "ProcessTime");
    for (const cReportProcessTime& entry : m_vecProcessTime) {
      XMLElement* element = data(doc, *times);
      element->SetAttribute("MODULE_PATH", entry.m_strModulePath.c_str());
      element->SetAttribute("PROCESS_TIME", entry.m_s32Time);
      element->SetAttribute("UNIT", entry.m_strUnit.c_str());
    }
  }

  tinyxml2::XMLPrinter printer(nullptr, false);
  doc.Print(&printer);
  // CStrSize includes the terminating null: 101 gives a length of 100, and 0 stays 0 instead of
  // becoming -1.
  const int length = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;
  if (message) message->setData(printer.CStr(), static_cast<size_t>(length));
  return length;
}
