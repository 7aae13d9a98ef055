// Project files a client can hand the device: the first byte picks the reader
// (0 tar archive, 1 "filter.xml", 2 "meta.xml", 3 a two-vector payload with a
// project record, 4 an image record file, 5 a point-cloud record file, as
// playback reads them, 6 an OCR font file), the rest is its input. A font
// file that reads must save back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/archive/Archiver.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "platform/device/SampleReaders.h"
#include "platform/idata/IDataOcrFont.h"
#include "project/Metadata.h"
#include "project/TeachPlusFilter.h"
#include "project/TransferRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> input(data + 1, data + size);
  switch (data[0] % 7) {
    case 0: {
      const VectorAdapter in(input);
      Archive::Archiver reader(in, 0);
      VectorAdapter out;
      for (const std::string& name : reader.list(Archive::NoFilter())) reader.extract(out, name);
      // The one walk, within small bounds: the fuzzer also finds headers beyond them.
      Archive::Archiver walker(in, 0);
      walker.setBounds({1u << 20, 4u << 20, 256});
      std::size_t total = 0;
      walker.forEach([&](const Archive::Member& member) {
        total += member.bytes.size();
        return true;
      });
      break;
    }
    case 1: {
      TeachPlusFilter list(nullptr);
      list.fromXmlData(input);
      std::vector<uint8_t> back;
      list.toXmlData(back);
      boost::filesystem::path name;
      list.addRecordAtPosition(0, name);
      list.getChunk();
      break;
    }
    case 2: {
      Metadata model;
      model.fromXmlData(input);
      model.setTitleIfNotExistent("t");
      std::vector<uint8_t> back;
      model.toXmlData(back);
      break;
    }
    case 4: {
      auto image = Device::ImageReader::loadImage(input);
      // Every pixel the reader claims is there is read.
      if (image) {
        volatile uint8_t sum = 0;
        for (uint8_t byte : image->pixels) sum = static_cast<uint8_t>(sum + byte);
        if (image->pixels.size() !=
            static_cast<size_t>(image->width) * image->height * image->bytesPerPixel) {
          __builtin_trap();
        }
      }
      break;
    }
    case 5:
      Device::PointCloudReader::loadPointcloud(input);
      break;
    case 6: {
      IDataOcrFont font;
      if (font.bLoadFromBuffer(input.data(), input.size())) {
        std::vector<uint8_t> back;
        font.vSaveToBuffer(back);
        if (back != input) std::abort();
      }
      break;
    }
    default: {
      std::vector<uint8_t> payload = input;
      VectorAdapter base(payload);
      MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
      ProjectDspToArmData reply(vectors);
      vectors.selectVector(1);
      BinarySerializer::deserialize(reply, vectors);
      ProjectArmToDspData load(vectors);
      BinarySerializer::deserialize(load, vectors);
      break;
    }
  }
  return 0;
}
