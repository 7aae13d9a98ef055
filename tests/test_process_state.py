"""scripts/process-state.py holds the list of process-wide state at the head of
app/Services.h to the code: on the tree as it is, and on a copy of the sources
changed as a change to the program would."""
import re
import shutil
import subprocess
import sys

import pytest

from sandbox import REPO

SCRIPT = REPO / "scripts" / "process-state.py"
# Copied: everything but what holds no source of the program or is large.
NOT_COPIED = {".git", "tests", "bench", "docs", "www", "packaging"}


def check(root=None):
    args = [sys.executable, str(SCRIPT)] + (["--root", str(root)] if root else [])
    out = subprocess.run(args, capture_output=True, text=True, timeout=60)
    assert out.stderr == "", out.stderr
    return out.returncode, out.stdout


def test_the_list_matches_the_tree():
    assert check() == (0, "")


@pytest.fixture(scope="module")
def copy(tmp_path_factory):
    root = tmp_path_factory.mktemp("tree")
    for top in REPO.iterdir():
        if top.is_dir() and top.name not in NOT_COPIED and not top.name.startswith("build"):
            shutil.copytree(top, root / top.name, symlinks=True)
    return root


def append(text):
    return lambda source: source + "\n" + text + "\n"


def remove(line):
    def edit(source):
        assert line in source
        return source.replace(line, "")
    return edit


# file of the copy, its change, whether the check passes, the line it prints
CASES = [
    pytest.param("utils/Debug.cpp", append("int g_new = 0;"), False, r"utils/Debug.cpp:\d+ g_new:",
                 id="global"),
    pytest.param("utils/Mutex.h", append("namespace {\nstd::map<int, int> g_newMap;\n}"), False,
                 r"utils/Mutex.h:\d+ g_newMap:", id="anonymous-namespace-in-header"),
    pytest.param("TCP/UdpAddresses.cpp", append("std::string UdpAddresses::s_newName;"), False,
                 r"TCP/UdpAddresses.cpp:\d+ UdpAddresses::s_newName:", id="class-static"),
    pytest.param("utils/Debug.cpp",
                 append("int newCount() {\n  if (true) {\n    static std::atomic<int> calls{0};\n"
                        "    return ++calls;\n  }\n}"),
                 False, r"utils/Debug.cpp:\d+ newCount\(\)::calls:", id="function-static"),
    pytest.param("utils/Debug.cpp", append("void newReport() {\n  thread_local const char* last = nullptr;\n}"),
                 False, r"utils/Debug.cpp:\d+ newReport\(\)::last:", id="thread-local"),
    pytest.param("newlayer/New.cpp", append("Mutex g_newMutex;"), False, r"newlayer/New.cpp:\d+ g_newMutex:",
                 id="new-folder"),
    pytest.param("utils/Debug.cpp",
                 append('constexpr int kNewTable[] = {1, 2, 3};\nconst std::string kNewName = "x";\n'
                        'const char* const kNewNames[] = {"a", "b"};\nint newLength();\n'
                        "int newLength() {\n  static const std::vector<int> kSizes{1, 2};\n"
                        '  static constexpr const char* kWord = "w";\n  return kSizes.size();\n}'),
                 True, None, id="constants"),
    pytest.param("tests/utils/New_test.cpp", append("int g_newInTest = 0;"), True, None, id="test-code"),
    pytest.param("runtime/DeviceState.cpp", remove("std::atomic<uint32_t> g_stTempDeviceState{0};"), False,
                 r"app/Services.h:\d+ runtime/DeviceState.cpp g_stTempDeviceState: listed, not in the code$",
                 id="listed-piece-gone"),
]


@pytest.mark.parametrize("path, edit, passes, printed", CASES)
def test_a_changed_copy(copy, path, edit, passes, printed):
    target = copy / path
    before = target.read_text() if target.exists() else None
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(edit(before or ""))
    try:
        code, out = check(copy)
    finally:
        if before is None:
            target.unlink()
        else:
            target.write_text(before)
    assert code == (0 if passes else 1), out
    if passes:
        assert out == ""
    else:
        assert len(out.splitlines()) == 1 and re.match(printed, out), out
