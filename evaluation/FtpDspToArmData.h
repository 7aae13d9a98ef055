#pragma once
// The save request of a result file, from the file-output proxy to the command
// thread, in the binary record encoding (little-endian; a string or the image is a
// u64 byte count and the bytes), fields in the order below.

#include <cstdint>
#include <string>
#include <vector>

class Message;

struct FtpDspToArmData {
  static constexpr uint32_t kToFtpServer = 0;
  static constexpr uint32_t kToSdCard = 1;

  uint32_t destination = 0;       // 0 FTP server, 1 SD card; any other: nothing saved
  uint32_t errorBitSelector = 0;  // 0: failures are warnings; else errors
  std::string baseName;
  uint32_t imageType = 0;  // 0 bitmap, 1 JPEG, 2 point cloud
  std::string fileName;
  std::string text;            // empty: no text file
  std::vector<uint8_t> image;  // empty: no image file

  // base + name + ".txt"
  std::string textFileName() const;
  // base + name + ".bmp", ".jpg" or ".xyzi"; empty for another image type.
  std::string imageFileName() const;
};

std::vector<uint8_t> serializeRecord(const FtpDspToArmData& record);
// False when a count runs past the data (the fields from there on are empty).
bool deserializeFromMessage(FtpDspToArmData& record, const Message& message);
bool deserializeRecord(FtpDspToArmData& record, const uint8_t* data, std::size_t size);
