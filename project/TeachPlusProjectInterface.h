#pragma once
// The facade that keeps a project's teach-plus records and their files
// together. Built on demand over the open project; used while the owner's
// mutex is held and must not outlive the project.

#include <cstdint>
#include <string>
#include <vector>

#include "project/TeachPlusFilter.h"
#include "project/TransferRecords.h"

class Q_P_Project;

class TeachPlusProjectInterface {
 public:
  explicit TeachPlusProjectInterface(Q_P_Project& project) : m_oProject(project) {}

  void init(const std::string& device, ImagePclType::Values type);
  // Stores the sample as the record file and appends a record taking its chunk
  // data. False, with nothing stored, for a type that names no record file
  // (the bytes never go under an empty name) or a failed store.
  bool addData(const std::string& device, int32_t id, TeachPlusSaveDspToArmData& sample,
               ImagePclType::Values type);
  bool addData(const std::string& device, int32_t id, const std::vector<uint8_t>& bytes,
               ImagePclType::Values type);
  // False for a position the list refuses (no device, or beyond the end).
  bool insertData(int32_t position, const std::vector<uint8_t>& bytes);
  bool removeData(int32_t position);
  bool hasNoValidData() const;
  int32_t size() const;
  void sortRecords(const std::string& device);
  void fillGapsWithEmptyPointure(const std::string& device);

 private:
  Q_P_Project& m_oProject;
};
