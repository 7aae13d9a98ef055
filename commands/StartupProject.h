#pragma once
// The project the device opens at start, chosen by the setting Boot_Project_Policy.

#include <string>

// policy := Boot_Project_Policy; name := Boot_Project ("Start Project") or
// Last_Loaded_Project ("Last Loaded Project"), unchanged for any other policy. A
// value ending ".j_p" (a project kind the device no longer opens) becomes "None",
// also in flash.xml. Takes the environment lock.
void vGetStartupProjectName(std::string& policy, std::string& name);

// Last_Loaded_Project := name, for a project the evaluation side took (a load
// it refused leaves the one before) or one saved in the projects folder; a
// template or temporary project is not remembered. Written to flash.xml only
// when it changes: each write flushes the flash. Takes the environment lock.
void vRememberLoadedProject(const std::string& name);

// Whether a start-up name may be opened: a plain file name in the projects folder
// with the project extension. A setting is no more trusted than a request.
bool bIsStartupProjectName(const std::string& name);
