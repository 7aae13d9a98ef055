#pragma once
// The save of a result file (on the command thread, or the FTP worker's for the server): to the card's output folder,
// or through it to the FTP server. Each failure shows only in the device-state
// bits and in the code returned to the file-output proxy.

#include <boost/filesystem/path.hpp>

#include "evaluation/FtpDspToArmData.h"

class FileSystem;
class myftp;

namespace jpaths {
// /media/card/output
boost::filesystem::path getOutputPath(const FileSystem& files);
}  // namespace jpaths

// Codes returned to the file-output proxy.
constexpr unsigned kResultFileSaved = 0;  // also: nothing to save, or no known destination
constexpr unsigned kResultFileSdFailed = 1112;
constexpr unsigned kResultFileFtpFailed = 1113;
// At most this many free bytes on the card: no file is written there.
constexpr uint64_t kLeastFreeCardSpace = 0xC7FFFFF;

// Saves the record's text and image files and updates the device state. A file
// name that is not a plain name inside the output folder is not saved. A file
// that could not be uploaded stays in the output folder. `ftp` is only needed for
// the FTP server (a record for it fails without one). `files` is over the
// device's roots.
unsigned u32SaveResultFile(const FileSystem& files, const FtpDspToArmData& record, myftp* ftp);
