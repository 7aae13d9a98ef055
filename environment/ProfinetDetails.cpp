/*
 * Derives two protocol flags from two environment variables and shows or hides the settings that
 * depend on them. Both flags stay false unless the hardware is "Profinet" and the user's choice
 * matches one of the two names exactly.
 */
#include "environment/ProfinetDetails.h"

#include "environment/Environment.h"

void vInitProfinetDetails(bool& profinet, bool& ethernetIp) {
  profinet = false;
  ethernetIp = false;
  const std::string hardware = g_oEnvEntry.getValueByName("IndustrialEthernet");
  const std::string user = g_oEnvEntry.getValueByName("IndustrialEthernetUser");
  bool userVisible = false;
  if (hardware == "Profinet") {
    profinet = user == "PROFINET";
    ethernetIp = user == "EtherNet/IP";
    userVisible = true;
  }
  g_oEnvEntry.setVisible("IndustrialEthernetUser", userVisible);
  for (const char* key : {"ethernet_mode", "acd_control", "acd_pdu", "inact_timeout"}) {
    g_oEnvEntry.setVisible(key, ethernetIp);
  }
}
