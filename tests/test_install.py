"""The install layout and the Debian package: `cmake --install` with DESTDIR lays
the firmware out as on a Debian device, the installed program serves its own
pages from there, a host builds against the installed libKestrel through its
pkg-config file, and scripts/package.sh packs exactly that layout with a unit
that systemd-analyze accepts and rates as confined, under whose capabilities the
device still does its work and can ask for its reboot, with maintainer scripts
that keep an administrator's choice across upgrades, and a version that is its
changelog's newest entry."""
import gzip
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from sandbox import BUILD, REPO, Sandbox

sys.path.insert(0, str(Path(__file__).resolve().parent / "web"))
from web_client import WEB_PASSWORD, curl, wait_web  # noqa: E402
from tavo_client import DEVICE, ask, connect, ok, wait_listening  # noqa: E402

PACKAGE = REPO / "scripts" / "package.sh"
APP = "opt/ombrel"
UNIT = "lib/systemd/system/ombrel-core.service"

pytestmark = pytest.mark.skipif(not (BUILD / "CMakeCache.txt").exists(), reason="needs a build folder")
# A build of the program alone (OMBREL_BUILD_PLUGIN off) installs no libKestrel.
needs_kestrel = pytest.mark.skipif(not (BUILD / "lib" / "libKestrel.so.1.0.0").exists(),
                                   reason="libKestrel is not built")


def cached(name):
    m = re.search(rf"^{name}:\w+=(.*)$", (BUILD / "CMakeCache.txt").read_text(), re.M)
    return m.group(1) if m else None


def prefix():
    return cached("CMAKE_INSTALL_PREFIX").strip("/")


def libdir():
    return f"{prefix()}/{cached('CMAKE_INSTALL_LIBDIR')}"


def multiarch():
    return subprocess.run(["gcc", "-print-multiarch"], capture_output=True, text=True).stdout.strip()


@pytest.fixture(scope="module")
def dest(tmp_path_factory):
    root = tmp_path_factory.mktemp("dest")
    subprocess.run(["cmake", "--install", str(BUILD)], env=dict(os.environ, DESTDIR=str(root)),
                   check=True, capture_output=True)
    return root


def files_below(root):
    """Every file and link below root, as paths relative to it."""
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink())


def unit_settings(text):
    settings = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith(("#", "[")):
            key, _, value = line.partition("=")
            settings[key] = value
    return settings


def test_prefix_usr_gives_the_multiarch_library_folder():
    if prefix() != "usr":
        pytest.skip(f"configured with the prefix /{prefix()}")
    assert libdir() == f"usr/lib/{multiarch()}"


@needs_kestrel
def test_install_lays_the_firmware_out_as_on_a_debian_device(dest):
    lib = libdir()
    expected_files = [
        f"{APP}/bin/core", f"{APP}/www/index.htm", f"{APP}/www/device.htm", f"{APP}/www/projects.htm",
        f"{APP}/www/teach.htm", f"{APP}/www/site.js", f"{APP}/www/visualization/index.html",
        f"{lib}/libKestrel.so.1.0.0", f"{lib}/pkgconfig/kestrel.pc",
        f"{prefix()}/include/kestrel/plugin/Kestrel.h", f"{prefix()}/include/kestrel/utils/UniqueFd.h",
        f"{prefix()}/{UNIT}",
    ]
    for path in expected_files:
        assert (dest / path).is_file(), path
    assert os.readlink(dest / lib / "libKestrel.so.1") == "libKestrel.so.1.0.0"
    assert os.readlink(dest / lib / "libKestrel.so") == "libKestrel.so.1"
    soname = subprocess.run(["readelf", "-d", str(dest / lib / "libKestrel.so.1.0.0")],
                            capture_output=True, text=True, check=True).stdout
    assert "Library soname: [libKestrel.so.1]" in soname
    assert (dest / "var/opt/ombrel").is_dir()
    # Nothing of the old layout, nothing of the tests.
    assert not (dest / prefix() / "bin").exists() and not (dest / prefix() / "www").exists()
    assert not [f for f in files_below(dest) if "test" in Path(f).name or "envtool" in f]


def test_unit_starts_core_on_its_defaults_and_confines_it(dest):
    unit = unit_settings((dest / prefix() / UNIT).read_text())
    assert unit["ExecStart"] == f"/{APP}/bin/core"
    assert unit["Restart"] in ("always", "on-failure")
    assert (unit["KillMode"], unit["KillSignal"]) == ("mixed", "SIGTERM")
    assert int(unit["TimeoutStopSec"]) >= 10  # room for the countdown and the ordered stop
    assert unit["ProtectSystem"] == "strict"
    assert unit["ReadWritePaths"].split() == ["/var/opt/ombrel", "-/media/card"]
    assert unit["PrivateTmp"] == "yes"
    assert (unit["NoNewPrivileges"], unit["CapabilityBoundingSet"]) == ("yes", "")
    assert unit["WantedBy"] == "multi-user.target"


def test_installed_program_serves_its_own_pages(dest, tmp_path):
    marker = "<!-- installed copy -->"
    page = dest / APP / "www" / "index.htm"
    page.write_text(page.read_text() + marker)
    with Sandbox(DEVICE, root=tmp_path, binary=dest / APP / "bin" / "core") as dev:
        wait_web(dev)
        answer = curl(dev, "/index.htm")
        assert answer.status == 200 and marker in answer.text
        assert curl(dev, "/device.htm", user=f"admin:{WEB_PASSWORD}").status == 200
        assert curl(dev, "/visualization/").status == 200
        assert curl(dev, "/reboot.ready").text == "1"
        assert dev.stop() == 0


@needs_kestrel
def test_a_host_builds_against_the_installed_libkestrel(dest, tmp_path):
    env = dict(os.environ, PKG_CONFIG_SYSROOT_DIR=str(dest), PKG_CONFIG_LIBDIR=str(dest / libdir() / "pkgconfig"))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "kestrel"], env=env, capture_output=True,
                           text=True, check=True).stdout.split()
    source = tmp_path / "host.cpp"
    source.write_text('#include <iostream>\n#include "plugin/Kestrel.h"\n'
                      'int main() { Kestrel k; int status = 0;\n'
                      '  std::cout << k.readData("NoSuchKey", &status) << " " << status << "\\n"; }\n')
    program = tmp_path / "host"
    # Unpacked below DESTDIR, not in the loader's folders: the linker is told where
    # libKestrel's own dependency lies.
    subprocess.run(["g++", "-std=c++17", str(source), "-o", str(program)] + flags
                   + [f"-Wl,-rpath-link,{dest / libdir()}"], check=True)
    run = subprocess.run([str(program)], env=dict(os.environ, LD_LIBRARY_PATH=str(dest / libdir())),
                         capture_output=True, text=True, timeout=30)
    assert (run.returncode, run.stdout) == (0, "0 -3\n"), run.stderr  # an unknown key, as documented
    needed = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True).stdout
    assert "Shared library: [libKestrel.so.1]" in needed


@pytest.fixture(scope="module")
def package(dest, tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    run = subprocess.run([str(PACKAGE), "--build", str(BUILD), "--out", str(out)], capture_output=True,
                         text=True, timeout=600)
    assert run.returncode == 0, run.stderr[-3000:]
    deb = Path(run.stdout.strip().splitlines()[-1])
    assert deb.suffix == ".deb" and deb.parent == out
    return deb


def test_package_holds_the_install_layout(dest, package):
    listing = subprocess.run(["dpkg-deb", "-c", str(package)], capture_output=True, text=True,
                             check=True).stdout
    packed = sorted(re.sub(r" -> .*$", "", line.split(None, 5)[5])[2:] for line in listing.splitlines()
                    if not line.startswith("d"))
    assert packed == files_below(dest)
    assert all(line.split()[1] == "root/root" for line in listing.splitlines())
    control = subprocess.run(["dpkg-deb", "-f", str(package), "Package", "Depends"], capture_output=True,
                             text=True, check=True).stdout
    assert "Package: ombrel" in control and "libcivetweb" in control


@pytest.fixture(scope="module")
def unpacked(package, tmp_path_factory):
    root = tmp_path_factory.mktemp("unpacked")
    subprocess.run(["dpkg-deb", "-x", str(package), str(root)], check=True)
    return root


def test_packaged_program_serves_its_pages(unpacked, tmp_path):
    with Sandbox(DEVICE, root=tmp_path, binary=unpacked / APP / "bin" / "core") as dev:
        wait_web(dev)
        answer = curl(dev, "/index.htm")
        assert answer.status == 200 and answer.text == (unpacked / APP / "www" / "index.htm").read_text()
        assert curl(dev, "/device_name.info").status == 200
        assert dev.stop() == 0


def unpacked_unit(unpacked, tmp_path):
    """The packaged unit, its program where the package was unpacked (verify wants it to exist)."""
    text = (unpacked / prefix() / UNIT).read_text().replace(f"/{APP}", str(unpacked / APP))
    unit = tmp_path / "ombrel-core.service"
    unit.write_text(text)
    return unit


@pytest.mark.skipif(not shutil.which("systemd-analyze"), reason="systemd-analyze is not installed")
def test_packaged_unit_verifies(unpacked, tmp_path):
    run = subprocess.run(["systemd-analyze", "verify", str(unpacked_unit(unpacked, tmp_path))],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stderr == "", run.stderr


@pytest.mark.skipif(not shutil.which("systemd-analyze"), reason="systemd-analyze is not installed")
def test_packaged_unit_is_rated_confined(unpacked, tmp_path):
    run = subprocess.run(["systemd-analyze", "security", "--offline=yes", str(unpacked_unit(unpacked, tmp_path))],
                         capture_output=True, text=True, timeout=60)
    if "--offline" in run.stderr:
        pytest.skip("this systemd-analyze rates only running units")
    found = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", run.stdout)
    assert found, run.stdout[-2000:] + run.stderr
    assert float(found.group(1)) <= 5.0, run.stdout


def confinement_of(unit):
    """What of the unit can be applied without systemd: its capability set and no new privileges."""
    caps = unit["CapabilityBoundingSet"].split()
    assert all(not c.startswith("~") for c in caps), "a list of what is kept, not of what is taken"
    kept = "".join(f",+{c.lower().removeprefix('cap_')}" for c in caps)
    command = ["setpriv", f"--bounding-set=-all{kept}", f"--inh-caps=-all{kept}"]
    if unit["NoNewPrivileges"] == "yes":
        command.append("--no-new-privs")
    return command


def proc_status(pid, field):
    line = next(l for l in Path(f"/proc/{pid}/status").read_text().splitlines() if l.startswith(field + ":"))
    return line.split(":", 1)[1].strip()


def recording_reboot(root):
    """A command that lays, over the sandbox's /sbin/reboot, one that records the
    user and capabilities its caller handed it and then does what the sandbox's does."""
    stub = root / "reboot-caps"
    stub.write_text(f"#!/bin/sh\ngrep -E '^(Uid|CapEff|CapBnd|NoNewPrivs):' /proc/$$/status > {root}/reboot.caps\n"
                    f'exec {root}/bin/reboot "$@"\n')
    stub.chmod(0o755)
    return ["sh", "-c", 'mount --bind "$0" /sbin/reboot && exec "$@"', str(stub)]


@pytest.mark.skipif(not shutil.which("setpriv"), reason="setpriv is not installed")
def test_packaged_program_works_under_the_units_capabilities(unpacked, tmp_path):
    unit = unit_settings((unpacked / prefix() / UNIT).read_text())
    with Sandbox(DEVICE, root=tmp_path, binary=unpacked / APP / "bin" / "core",
                 prefix=recording_reboot(tmp_path) + confinement_of(unit)) as dev:
        wait_listening(dev)
        wait_web(dev)
        assert int(proc_status(dev.pid, "CapEff"), 16) == 0
        assert proc_status(dev.pid, "NoNewPrivs") == "1"
        peer = connect(dev, 32001)
        try:
            assert ok(ask(peer, "Project_CreateDefaultTree"))
            assert ok(ask(peer, "Project_Save", FILE="confined.q_p"))
        finally:
            peer.close()
        assert (dev.media / "card" / "projects" / "confined.q_p").stat().st_size > 0
        reader = connect(dev, 32005)
        try:
            assert ok(ask(reader, "Device_StateGet"))
        finally:
            reader.close()
        assert curl(dev, "/index.htm").status == 200
        peer = connect(dev, 32001)
        try:
            assert ok(ask(peer, "Device_Reboot", SOFT="0"))
        finally:
            peer.close()
        dev.proc.wait(timeout=20)
        assert dev.reboot_log.read_text().startswith("reboot")
    # /sbin/reboot as core runs it: root by its effective user ID, which is what
    # logind and the service manager grant a reboot to, holding no capability.
    caps = dict(line.split(":\t", 1) for line in (tmp_path / "reboot.caps").read_text().splitlines())
    assert (caps["Uid"].split()[1], int(caps["CapEff"], 16), int(caps["CapBnd"], 16), caps["NoNewPrivs"]) == \
        ("0", 0, 0, "1")


def control_fields(package, *names):
    out = subprocess.run(["dpkg-deb", "-f", str(package)] + list(names), capture_output=True, text=True,
                         check=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines())


def newer(a, b):
    return subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0


def test_package_documents_its_copyright_and_changes(package, unpacked, tmp_path):
    doc = unpacked / prefix() / "share/doc/ombrel"
    assert (doc / "copyright").read_text().startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    packed = (doc / "changelog.gz").read_bytes()
    # gzip -9n: best compression, no file name, no time (the same tree packs the same bytes).
    assert (packed[3] & 0x08, packed[4:8], packed[8]) == (0, bytes(4), 2)
    assert gzip.decompress(packed) == (REPO / "packaging" / "changelog").read_bytes()


def test_package_version_is_the_changelogs_newest(package, unpacked, tmp_path):
    changelog = tmp_path / "changelog"
    changelog.write_bytes(gzip.decompress((unpacked / prefix() / "share/doc/ombrel/changelog.gz").read_bytes()))
    entries = subprocess.run(["dpkg-parsechangelog", "-l", str(changelog), "--all", "--format", "rfc822"],
                             capture_output=True, text=True, check=True).stdout
    versions = re.findall(r"^Version: (\S+)$", entries, re.M)
    fields = control_fields(package, "Package", "Version", "Architecture")
    assert set(re.findall(r"^Source: (\S+)$", entries, re.M)) == {fields["Package"]}
    # The top entry is this package, and each entry is newer than the one below
    # it: a package whose contents changed under the same version would
    # otherwise reach no device that has the earlier one.
    assert versions[0] == fields["Version"]
    assert all(newer(a, b) for a, b in zip(versions, versions[1:])), versions
    # Only the Debian revision moves; the firmware's version is the project's.
    assert fields["Version"].rpartition("-")[0] == cached("CMAKE_PROJECT_VERSION")
    assert package.name == f"{fields['Package']}_{fields['Version']}_{fields['Architecture']}.deb"


# The system's tools as the maintainer scripts find them on PATH: each call is
# logged, the unit's enablement kept in a file ("" before the first install), a
# running unit marked by another. deb-systemd-invoke is Debian's own, which asks
# these stand-ins and a logging policy-rc.d.
TOOL = """#!/bin/sh
dir=${0%/*}
echo "${0##*/} $*" >> "$dir/calls"
state=
{ read -r state || true; } < "$dir/state"
for verb; do case "$verb" in -*) ;; *) break ;; esac; done
case "${0##*/} $verb" in
  "systemctl enable") echo enabled > "$dir/state" ;;
  "systemctl disable") echo disabled > "$dir/state" ;;
  "systemctl is-enabled") echo "${state:-disabled}"; [ "$state" = enabled ] ;;
  "systemctl is-active") [ -e "$dir/active" ] ;;
  # Enables only a unit it never saw, and counts such a unit as enabled.
  "deb-systemd-helper enable") [ -n "$state" ] || echo enabled > "$dir/state" ;;
  "deb-systemd-helper was-enabled") [ "$state" != disabled ] ;;
  "deb-systemd-invoke "*) exec /usr/bin/deb-systemd-invoke "$@" ;;
esac
"""
DEBIAN_TOOLS = ("systemctl", "deb-systemd-helper", "deb-systemd-invoke", "ldconfig")
SYSTEMCTL_ONLY = ("systemctl", "ldconfig")
SCRIPT_CASES = [
    # script and its arguments, tools, enablement before, unit running, systemd runs, enablement after,
    # what systemctl was asked to do
    (["postinst", "configure"], DEBIAN_TOOLS, "", False, True, "enabled", ["start"]),
    (["postinst", "configure", "2.5.0"], DEBIAN_TOOLS, "enabled", True, True, "enabled", ["restart"]),
    (["postinst", "configure", "2.5.0"], DEBIAN_TOOLS, "disabled", False, True, "disabled", []),
    # Disabled but started by hand: restarted, so that it runs the new program.
    (["postinst", "configure", "2.5.0"], DEBIAN_TOOLS, "disabled", True, True, "disabled", ["restart"]),
    (["postinst", "configure"], DEBIAN_TOOLS, "", False, False, "enabled", []),
    (["postinst", "configure"], SYSTEMCTL_ONLY, "", False, True, "enabled", ["start"]),
    (["postinst", "configure", "2.5.0"], SYSTEMCTL_ONLY, "enabled", True, True, "enabled", ["restart"]),
    (["postinst", "configure", "2.5.0"], SYSTEMCTL_ONLY, "disabled", False, True, "disabled", []),
    (["postinst", "configure", "2.5.0"], SYSTEMCTL_ONLY, "disabled", True, True, "disabled", ["restart"]),
    # A removal stops the unit but keeps its enablement for a reinstall; a purge forgets it.
    (["prerm", "remove"], DEBIAN_TOOLS, "enabled", True, True, "enabled", ["stop"]),
    (["prerm", "remove"], SYSTEMCTL_ONLY, "enabled", True, True, "enabled", ["stop"]),
    (["postrm", "purge"], SYSTEMCTL_ONLY, "enabled", False, True, "disabled", []),
]


@pytest.fixture(scope="module")
def control(package, tmp_path_factory):
    root = tmp_path_factory.mktemp("control")
    subprocess.run(["dpkg-deb", "-e", str(package), str(root)], check=True)
    return root


def verbs(calls, tool):
    """What each logged call of tool asked for: its first word that is no option."""
    return [next((w for w in c.split()[1:] if not w.startswith("-")), "") for c in calls if c.split()[0] == tool]


@pytest.mark.skipif(not Path("/usr/bin/deb-systemd-invoke").exists(), reason="init-system-helpers is not installed")
@pytest.mark.parametrize("script,tools,before,active,running,after,runs", SCRIPT_CASES,
                         ids=[f"{' '.join(c[0])}-{'helpers' if c[1] == DEBIAN_TOOLS else 'systemctl'}-{c[2] or 'new'}"
                              f"{'-active' if c[3] else ''}-{'running' if c[4] else 'offline'}" for c in SCRIPT_CASES])
def test_maintainer_scripts_enable_on_first_install_and_keep_a_disable(control, tmp_path, script, tools, before,
                                                                       active, running, after, runs):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for name in tools:
        (bin_dir / name).write_text(TOOL)
        (bin_dir / name).chmod(0o755)
    (bin_dir / "state").write_text(before)
    if active:
        (bin_dir / "active").touch()
    policy = tmp_path / "policy-rc.d"
    policy.write_text(f'#!/bin/sh\necho "policy-rc.d $*" >> {bin_dir}/calls\n')
    policy.chmod(0o755)
    # A /run of its own says whether systemd runs, a /usr/sbin of its own holds the
    # logging policy-rc.d in place of the host's; PATH holds the stand-ins alone.
    boot = ('mount -t tmpfs tmpfs /run && { [ "$RUNNING" = 0 ] || mkdir -p /run/systemd/system; } && '
            'mount -t tmpfs tmpfs /usr/sbin && cp "$POLICY" /usr/sbin/policy-rc.d && '
            'export PATH="$BIN" && exec "$@"')
    run = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", boot, "sh",
                          str(control / script[0])] + script[1:],
                         env=dict(os.environ, BIN=str(bin_dir), POLICY=str(policy), RUNNING=str(int(running))),
                         capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    calls = (bin_dir / "calls").read_text().splitlines() if (bin_dir / "calls").exists() else []
    assert (bin_dir / "state").read_text().strip() == after, calls
    done = [v for v in verbs(calls, "systemctl") if v in ("start", "restart", "try-restart", "stop")]
    assert done == runs, calls
    # Where Debian's helpers are, every start and stop went past the policy.
    if tools == DEBIAN_TOOLS:
        asked = [c.split()[2] for c in calls if c.startswith("policy-rc.d ")]
        assert all(v in asked for v in done), calls
