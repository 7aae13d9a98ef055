/*
 * Holds the table that steers the walk along a frame's container chain: how to treat each known
 * id, which picture slot it fills and how small it may be. The decoder and the log dump both look
 * ids up here. The parsers read fixed offsets without a length, so a minimum size has to grow with
 * any parser that reads further.
 */
#include "plugin/ScanContainers.h"

namespace Device {
namespace {

constexpr uint32_t H = CONTAINER_HEADER_SIZE;
// FPGA register payload: scanner state at 0, line time at 2..4, encoder selectors at 128 and 134.
constexpr uint32_t FPGA_REGS_MIN = H + 135;
// Raw scan: masks and widths in the first 12 payload bytes.
constexpr uint32_t SCAN_RAW_MIN = H + 12;
// Linearised scan: samples start at payload byte 48.
constexpr uint32_t SCAN_LIN_MIN = H + 48;
// Four floats of scale factors.
constexpr uint32_t SCALE_PARAMS_MIN = H + 16;
// The checksum word, taken from the container's last four bytes.
constexpr uint32_t CRC_MIN = H + 4;

}  // namespace

// Rows and CONTAINER_KINDS must change together: missing rows would be zeroed and match id 0 as
// Skip. Skip and Reject rows have a null slot, so the role must be tested before the slot is used.
const ContainerInfo containerNames[CONTAINER_KINDS] = {
  {MAIN_CONTAINER_ID, "Main Container (wrapper)", ContainerRole::Skip, nullptr, false, H},
  {GENERALDATAID, "GENERAL_DATA", ContainerRole::Remember, &M2_GL_PIC_t::general, false,
   sizeof(GENERAL_DATA_t)},
  {STATISTIC_DATA_ID, "STATISTIC_DATA", ContainerRole::Remember, &M2_GL_PIC_t::statistic, false,
   sizeof(STATISTIC_DATA_t)},
  {DESCRIPTOR_ID, "DESCRIPTOR_ID", ContainerRole::Remember, &M2_GL_PIC_t::descriptor, false, H},
  {REGISTER_CAMERA_TKRA_ID, "REGISTER_CAMERA_TKRA", ContainerRole::Remember,
   &M2_GL_PIC_t::cameraRegsTKRA, false, H},
  {REGISTER_CAMERA_TKRB_ID, "REGISTER_CAMERA_TKRB", ContainerRole::Remember,
   &M2_GL_PIC_t::cameraRegsTKRB, false, H},
  {REGISTER_FPGA_TKRA_ID, "REGISTER_FPGA_TKRA", ContainerRole::Remember, &M2_GL_PIC_t::fpgaRegsTKRA,
   true, FPGA_REGS_MIN},
  {REGISTER_FPGA_TKRB_ID, "REGISTER_FPGA_TKRB", ContainerRole::Remember, &M2_GL_PIC_t::fpgaRegsTKRB,
   true, FPGA_REGS_MIN},
  {TK_ROI_X_ID, "ROI_X", ContainerRole::Remember, &M2_GL_PIC_t::roiX, false, H},
  {TK_ROI_Z_ID, "ROI_Z", ContainerRole::Remember, &M2_GL_PIC_t::roiZ, false, H},
  {CAMERA_DATA_ID, "CAMERA_DATA", ContainerRole::Remember, &M2_GL_PIC_t::cameraData, false, H},
  {CAMERA_DATA_ONE_CHANNEL_ID, "CAMERA_DATA_ONE_CHANNEL", ContainerRole::Reject, nullptr, false, H},
  {SCAN_DATA_ID, "SCAN_DATA", ContainerRole::Remember, &M2_GL_PIC_t::scanRaw, false, SCAN_RAW_MIN},
  {SCAN_DATA_LIN_ID, "SCAN_DATA_LIN", ContainerRole::Remember, &M2_GL_PIC_t::scanLin, false,
   SCAN_LIN_MIN},
  {SCAN_DATA_LIN_GENERAL_ID, "SCAN_DATA_LIN_GENERAL", ContainerRole::Reject, nullptr, false, H},
  {SCAN_DATA_LIN_SCALE_PARAMS_ID, "SCAN_DATA_LIN_SCALE_PARAMS", ContainerRole::Remember,
   &M2_GL_PIC_t::scaleParams, false, SCALE_PARAMS_MIN},
  {CRCID, "CRC Container", ContainerRole::Remember, &M2_GL_PIC_t::crcContainer, false, CRC_MIN},
};

// The result points into the static table, so it stays valid and is not to be freed.
const ContainerInfo* findContainer(uint32_t id) {
  for (const ContainerInfo& info : containerNames) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

}  // namespace Device
