/*
 * Defines the memory type names; entries must stay in the order of MemType.
 */
#include "environment/ReportEntries.h"

const std::string cReportMem::m_oMemTypes[Mem_Num + 1] = {"Mem_Unknown", "Mem_Used",
                                                          "Mem_Free", "Mem_Num"};
