"""Components loaded into the process find these names unmangled in `core`."""
import subprocess

from sandbox import CORE

EXPORTED = [
    "debugPrintf", "toStringEThread", "toStringECmd", "toStringEDir", "toStringEFormat",
    "stCalcNewState", "g_stDeviceState", "g_stTempDeviceState", "g_DebugMsgOn",
    "g_RunMutex", "g_tskMessageReady", "g_tskMainReady", "g_tskDeviceReady",
]


def test_plain_names_are_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", str(CORE)], check=True,
                         capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    missing = [n for n in EXPORTED if n not in names]
    assert not missing, f"not exported unmangled: {missing}"
