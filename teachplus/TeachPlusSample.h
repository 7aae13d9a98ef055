#pragma once
// What a recorded run hands to the command side: the sample of the tree's input
// device (or camera) and the camera chunk settings in force. Callers hold the
// data tree (g_RunMutex).

#include <cstdint>
#include <string>
#include <vector>

#include "project/TeachPlusFilter.h"
#include "project/TransferRecords.h"

class IData;

// kind := NO_DEVICE first. An input device gives its name, its main data and
// IMAGE or PCL by what it holds; else a camera gives "IDataDevCamera" and its
// colour or grey picture as a bitmap (IMAGE); neither leaves name and bytes.
void getMainData(IData* root, std::string& name, std::vector<uint8_t>& sample,
                 ImagePclType::Values& kind);
// Appends the input device's chunk settings to the record's pairs; nothing
// without an input device.
void getChunkData(IData* root, TeachPlusSaveDspToArmData& record);
