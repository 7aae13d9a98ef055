#pragma once
// What a recorded run hands to the command side: the sample of the tree's input
// device (or camera) and the camera chunk settings in force. Callers hold the
// data tree (g_RunMutex).

#include <cstdint>
#include <string>
#include <vector>

#include "project/TeachPlusFilter.h"
#include "project/TransferRecords.h"
#include "runtime/GlobalSemaphores.h"

class IData;
class IDataImage;
class IDataPointcloudXYZI;

// kind := NO_DEVICE first. An input device gives its name, its main data and
// IMAGE or PCL by what it holds; else a camera gives "IDataDevCamera" and its
// colour or grey picture as a bitmap (IMAGE); neither leaves name and bytes.
void getMainData(IData* root, std::string& name, std::vector<uint8_t>& sample,
                 ImagePclType::Values& kind);
// Appends the image as a bitmap: BGRA (channel type 9) in colour, else grey
// (channel type 1).
void copyImageToVector(IDataImage& image, bool colour, std::vector<uint8_t>& bytes);
// Appends the cloud's dump (Transporter::PointCloudDump).
void copyPclToVector(const IDataPointcloudXYZI& cloud, std::vector<uint8_t>& bytes);
// Appends the input device's readable chunk settings to the record's pairs as
// (description, value): of the gains ("Chunk Gain") only the first, named by
// its selector ("Analog All.Chunk Gain", "Digital All.Chunk Gain"; under another
// selector none). With pairs, the record's controller is the parent of the
// first mapped node. Nothing without an input device.
void getChunkData(IData* root, TeachPlusSaveDspToArmData& record) REQUIRES(g_RunMutex);
