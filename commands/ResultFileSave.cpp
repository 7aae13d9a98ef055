/*
 * Writes the text and image of one record to the card's output folder, or uploads them by way of
 * that folder. u32SaveResultFile collects the non-empty parts, hands them to bSaveToCard or
 * bUpload according to the destination, and turns the outcome into device-state bits and a return
 * code. Both paths prepare the output folder first and write through bWriteLocal, which checks the
 * file name.
 */
#include "commands/ResultFileSave.h"

#include <cstdio>
#include <exception>
#include <string>

#include "commands/FtpSession.h"
#include "runtime/DeviceState.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace {

// One file: its name in the output folder and its bytes.
struct ResultFile {
  std::string name;
  // Points into the record's own buffers, so the record must stay alive and unchanged until the
  // save has ended.
  const void* data;
  std::size_t size;
};

bool bPrepareOutputFolder(const FileSystem& files) {
  const boost::filesystem::path folder = jpaths::getOutputPath(files);
  // The card's folders are made again only when the output folder is gone.
  return FileSystem::current_path(folder) ||
         (files.createMissingDirs() && FileSystem::current_path(folder));
}

bool bWriteLocal(const FileSystem& files, const ResultFile& file) {
  if (!FileSystem::isPlainFileName(file.name)) {
    debugPrintf("Error: result file name (%s) refused: not a plain name", file.name.c_str());
    return false;
  }
  return FileSystem::writeFile(jpaths::getOutputPath(files) / file.name, file.data, file.size);
}

bool bSaveToCard(const FileSystem& files, const std::vector<ResultFile>& results) {
  if (!bPrepareOutputFolder(files)) return false;
  // The limit is one byte below 200 MiB: exactly 209715200 free bytes are enough, 209715199 are
  // not. It is tested once, before the first file, and not on the upload path.
  if (files.getFreeCardSpace() <= kLeastFreeCardSpace) {
    std::fputs("no more free memory in output folder\n", stdout);
    std::fflush(stdout);
    return false;
  }
  bool ok = false;
  for (const ResultFile& file : results) ok = bWriteLocal(files, file);
  return ok;
}

// Each file goes through the output folder; it is removed there once uploaded.
bool bUpload(const FileSystem& files, const std::vector<ResultFile>& results, myftp& ftp) {
  if (!bPrepareOutputFolder(files)) return false;
  const std::string folder = jpaths::getOutputPath(files).string();
  bool ok = false;
  for (const ResultFile& file : results) {
    if (!bWriteLocal(files, file)) {
      ok = false;
      continue;
    }
    // An exception from the transfer counts as a failed upload of this file; the loop then goes on
    // with the next one.
    try {
      ok = ftp.sendFileToFtp(file.name, folder);
    } catch (const std::exception&) {
      debugPrintf("Error in ftp writing");
      ok = false;
    }
    if (ok) FileSystem::removeFile(jpaths::getOutputPath(files) / file.name);
  }
  return ok;
}

}  // namespace

namespace jpaths {
boost::filesystem::path getOutputPath(const FileSystem& files) {
  return files.assembleMountPath("output");
}
}  // namespace jpaths

unsigned u32SaveResultFile(const FileSystem& files, const FtpDspToArmData& record, myftp* ftp) {
  std::vector<ResultFile> results;
  if (!record.text.empty()) {
    results.push_back({record.textFileName(), record.text.data(), record.text.size()});
  }
  if (!record.image.empty()) {
    results.push_back({record.imageFileName(), record.image.data(), record.image.size()});
  }
  // Leaves before any device-state bit is touched, so an empty record does not clear an earlier
  // warning.
  if (results.empty()) return kResultFileSaved;

  bool ok = false;
  uint32_t destinationBit = 0;
  // For an unknown destination these starting values stand: the warning or error bit is set
  // without a destination bit, and the code returned is 0.
  unsigned failureCode = kResultFileSaved;
  if (record.destination == FtpDspToArmData::kToSdCard) {
    destinationBit = DEVICE_STATE_SD_CARD;
    failureCode = kResultFileSdFailed;
    ok = bSaveToCard(files, results);
  } else if (record.destination == FtpDspToArmData::kToFtpServer) {
    destinationBit = DEVICE_STATE_FTP_OUTPUT;
    failureCode = kResultFileFtpFailed;
    ok = ftp != nullptr && bUpload(files, results, *ftp);
  }
  if (ok) {
    // Only records with selector 0 clear bits on success. With another selector a failure sets the
    // error bit, and a later success leaves it standing.
    if (record.errorBitSelector == 0) clearDeviceStateBits(DEVICE_STATE_WARNING | destinationBit);
    return kResultFileSaved;
  }
  // Example: selector 1 and a failed upload set DEVICE_STATE_ERROR together with
  // DEVICE_STATE_FTP_OUTPUT, and the caller gets 1113.
  const uint32_t kind = record.errorBitSelector != 0 ? DEVICE_STATE_ERROR : DEVICE_STATE_WARNING;
  setDeviceStateBits(kind | destinationBit);
  return failureCode;
}
