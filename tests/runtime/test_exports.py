"""Components loaded into the process find these names unmangled in `core`."""
import subprocess

from sandbox import CORE

EXPORTED = [
    "debugPrintf", "toStringEThread", "toStringECmd", "toStringEDir", "toStringEFormat",
    "stCalcNewState", "g_stDeviceState", "g_stTempDeviceState", "g_DebugMsgOn",
    "g_RunMutex", "g_tskMessageReady", "g_tskMainReady", "g_tskDeviceReady",
    # The request API's plain calls.
    "s32system_GetActualProjectName", "s32system_LoadProject_Number", "s32system_LoadProject",
    "s32system_SaveProject", "s32system_LoadConfiguration", "s32system_SaveConfiguration",
    "s32system_DoFactoryReset", "s32system_DoNetworkReset", "s32system_Reboot",
    "s32system_SetInput", "s32system_Acquisition", "s32system_Trigger",
    "s32system_GetSensorTypeInfo",
]

# The request API's typed calls, as nm -DC shows them.
TYPED = [
    "s32system_GetCameraImage(", "s32system_GlobalTeachStart(", "s32system_GlobalTeachGetState(",
    "s32system_GlobalTeachCancel(", "s32system_SaveUserImage(", "s32system_GetUserImage(",
    "system_DeleteImage(", "createProjectList(", "sendRequestAndGetReply(",
]


def test_plain_names_are_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", str(CORE)], check=True,
                         capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    missing = [n for n in EXPORTED if n not in names]
    assert not missing, f"not exported unmangled: {missing}"


def test_typed_request_calls_are_exported():
    out = subprocess.run(["nm", "-DC", "--defined-only", str(CORE)], check=True,
                         capture_output=True, text=True).stdout
    missing = [n for n in TYPED if n not in out]
    assert not missing, f"not exported: {missing}"
