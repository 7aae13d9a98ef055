"""scripts/install-deps.sh's two sets: the run set is a strict part of the test set,
and it suffices for ./run.sh: every header the build of `core` read, every library
`core` loads and every program run.sh and the sandbox call belongs to a package of
the run set or to one that a package of it depends on."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from sandbox import BUILD, CORE, REPO

INSTALL = REPO / "scripts" / "install-deps.sh"
# What building core, run.sh and scripts/sandbox.sh call.
RUN_PROGRAMS = ["cmake", "ninja", "pkg-config", "flatc", "socat", "unshare", "nsenter", "ip", "ss"]
# What scripts/package.sh and the install tests call beyond those.
PACKAGE_PROGRAMS = ["cpack", "dpkg-deb", "dpkg-shlibdeps", "systemd-analyze", "readelf", "gcc"]


def listed(which):
    out = subprocess.run([str(INSTALL), "--list", which], capture_output=True, text=True, check=True)
    return out.stdout.split()


def test_the_run_set_is_a_strict_part_of_the_test_set():
    run, test = listed("run"), listed("test")
    assert len(set(run)) == len(run) and len(set(test)) == len(test)
    assert set(run) < set(test)
    # Nothing uses the WebDriver stack; the browser tests speak DevTools over a pipe.
    assert not {"python3-selenium", "chromium-driver"} & set(test)
    assert subprocess.run([str(INSTALL), "--list", "other"], capture_output=True).returncode != 0


def test_every_package_of_the_sets_is_known_to_apt():
    names = listed("test")
    out = subprocess.run(["apt-cache", "show", "--no-all-versions"] + names,
                         capture_output=True, text=True)
    known = set(re.findall(r"^Package: (\S+)$", out.stdout, re.M))
    assert set(names) <= known, sorted(set(names) - known)


def owners():
    """Installed file -> package, from dpkg's own lists."""
    table = {}
    for listing in Path("/var/lib/dpkg/info").glob("*.list"):
        package = listing.stem.split(":")[0]
        for line in listing.read_text(errors="replace").splitlines():
            table.setdefault(line, package)
    return table


def owner_of(table, path):
    real = os.path.realpath(path)
    for candidate in (path, real, re.sub(r"^/usr(?=/)", "", real), "/usr" + real):
        if candidate in table:
            return table[candidate]
    return None


def closure(packages):
    """The packages and everything they depend on, as installed here."""
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
                          "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
                          "--no-enhances"] + packages, capture_output=True, text=True, check=True)
    names = set(packages)
    for line in out.stdout.splitlines():
        m = re.match(r"^\s+(?:PreDepends|Depends): <?([^\s>:]+)", line) or re.match(r"^([^\s<:]+)", line)
        if m:
            names.add(m.group(1))
    return names


def build_inputs():
    """Files outside the repository and the build folder that compiling core read."""
    objects = subprocess.run(["ninja", "-C", str(BUILD), "-t", "query", "core"], capture_output=True,
                             text=True, check=True).stdout
    objs = [l.strip() for l in objects.splitlines() if l.strip().endswith(".o")]
    assert objs, objects
    deps = subprocess.run(["ninja", "-C", str(BUILD), "-t", "deps"] + objs, capture_output=True,
                          text=True, check=True).stdout
    files = set()
    for line in deps.splitlines():
        path = line.strip()
        if line.startswith("    ") and path.startswith("/") and not path.startswith((str(REPO), str(BUILD))):
            files.add(path)
    return files


def loaded_libraries():
    out = subprocess.run(["ldd", str(CORE)], capture_output=True, text=True, check=True).stdout
    return {m.group(1) for m in re.finditer(r"=> (/\S+)", out)}


@pytest.mark.skipif(not (BUILD / "build.ninja").exists(), reason="needs the Ninja build of core")
def test_the_run_set_suffices_for_run_sh():
    table = owners()
    allowed = closure(listed("run"))
    needed = {}
    for path in sorted(build_inputs() | loaded_libraries()):
        needed[path] = owner_of(table, path)
    for program in RUN_PROGRAMS:
        found = shutil.which(program)
        assert found, f"{program} is not installed"
        needed[found] = owner_of(table, found)
    compiler = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.+)$", (BUILD / "CMakeCache.txt").read_text(), re.M)
    if compiler:
        needed[compiler.group(1)] = owner_of(table, compiler.group(1))
    unowned = sorted(p for p, o in needed.items() if o is None)
    assert unowned == [], f"no package owns {unowned[:5]}"
    missing = sorted({f"{o} ({p})" for p, o in needed.items() if o not in allowed})
    assert missing == [], f"used by ./run.sh but outside the run set: {missing[:10]}"


def test_the_test_set_holds_the_packaging_tools():
    table = owners()
    allowed = closure(listed("test"))
    owners_of = {}
    for program in PACKAGE_PROGRAMS:
        found = shutil.which(program)
        assert found, f"{program} is not installed"
        owners_of[program] = owner_of(table, found)
    assert all(owners_of.values()), owners_of
    missing = sorted(f"{o} ({p})" for p, o in owners_of.items() if o not in allowed)
    assert missing == [], f"used by scripts/package.sh but outside the test set: {missing}"
