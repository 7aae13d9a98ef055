// The tree member of a project a client can hand the device ("tree.xml"): read
// into a tree, which is saved again and must read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive/Archiver.h"
#include "platform/idata/IData.h"
#include "platform/serializer/Transporter.h"
#include "platform/spreadsheet/IDataModSpreadSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = IDataModSpreadSheet::bRegister();
  (void)registered;
  VectorAdapter content;
  {
    Archive::Archiver writer(content, 0);
    writer.push_back(Transporter::kTreeMember, std::vector<uint8_t>(data, data + size));
  }
  Transporter::ProjectDeserializer reader;
  std::unique_ptr<IData> tree(reader.loadFromMemory(content));
  if (!tree) return 0;
  VectorAdapter again;
  Transporter::ProjectSerializer writer;
  writer.saveToMemory(again, tree.get());
  // What the device takes it must load again once saved.
  std::unique_ptr<IData> back(reader.loadFromMemory(again));
  if (!back) __builtin_trap();
  return 0;
}
