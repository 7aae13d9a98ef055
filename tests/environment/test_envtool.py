"""The environment's XML as a shell sees it, through the test tool envtool."""
import subprocess
import xml.etree.ElementTree as ET

from sandbox import BUILD

ENVTOOL = BUILD / "envtool"
APP = "smart-lumtrak"


def envtool(*words, check=True):
    done = subprocess.run([str(ENVTOOL), *map(str, words)], capture_output=True, text=True,
                          timeout=30)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def names(root):
    return [v.findtext("Name") for v in root.findall("Variable")]


def variable(root, key):
    return next(v for v in root.findall("Variable") if v.findtext("Name") == key)


def test_dump_holds_every_variable_and_the_file_the_persistent_ones(tmp_path):
    dumped = ET.fromstring(envtool(APP, "dump").stdout)
    assert len(dumped.findall("Variable")) == 27
    assert "TeachPlusPlay" in names(dumped)

    flash = tmp_path / "flash.xml"
    envtool(APP, "save", flash)
    assert flash.read_text().splitlines()[0] == \
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    saved = ET.parse(flash).getroot()
    keys = names(saved)
    assert len(keys) == 26 and keys[0] == "DeviceName" and keys[-1] == "fw-pubkey"
    assert "TeachPlusPlay" not in keys
    assert [c.tag for c in variable(saved, "baudrate")] == [
        "Format", "Name", "FriendlyName", "Value", "Default", "Alternatives",
        "RestartRequired", "RestartRequired", "SoftReboot"]
    port = variable(saved, "tcp_port")
    assert (port.findtext("Min"), port.findtext("Max")) == ("0", "65535")


def test_an_edited_file_loads_and_a_bad_one_changes_nothing(tmp_path):
    flash = tmp_path / "flash.xml"
    envtool(APP, "set", "SerialNumber", "SN-1", "save", flash)
    flash.write_text(flash.read_text().replace("<Value>smart-lumtrak</Value>",
                                               "<Value>cam7</Value>", 1))
    assert envtool(APP, "load", flash, "get", "DeviceName").stdout == "cam7\n"

    bad = tmp_path / "bad.xml"
    bad.write_text(flash.read_text().replace(
        "</Environment>",
        '<Variable Type="E_ENV_TYPE_CONFIG"><Name>Bogus</Name><Value>x</Value></Variable>'
        "</Environment>"))
    done = envtool("-v", APP, "load", flash, "load", bad, "get", "DeviceName", check=False)
    assert done.returncode == 1
    assert "SingleEnv error: entry (Bogus) not found" in done.stdout
    assert done.stdout.endswith("cam7\n")
    # The start-up rule takes what it can.
    assert envtool(APP, "load", bad, "keep-valid", "get", "DeviceName").stdout == "cam7\n"


def test_config_load_resets_config_and_keeps_ident(tmp_path):
    config = tmp_path / "Configuration.xml"
    envtool(APP, "set", "DeviceName", "cam7", "save", config, "CONFIG")
    assert "E_ENV_TYPE_IDENT" not in config.read_text()
    out = envtool(APP, "set", "SerialNumber", "SN-1", "set", "ipaddr", "10.0.0.2",
                  "load", config, "CONFIG", "get", "DeviceName", "get", "ipaddr",
                  "get", "SerialNumber").stdout
    assert out.split() == ["cam7", "192.168.100.251", "SN-1"]

    envtool(APP, "save", tmp_path / "Identification.xml", "IDENT")
    ident = ET.parse(tmp_path / "Identification.xml").getroot()
    config.write_text(ET.tostring(ET.parse(config).getroot(), encoding="unicode").replace(
        "</Environment>", ET.tostring(variable(ident, "SerialNumber"), encoding="unicode")
        + "</Environment>"))
    assert envtool(APP, "load", config, "CONFIG", check=False).returncode == 1


def test_saving_into_a_missing_folder_fails(tmp_path):
    done = envtool(APP, "save", tmp_path / "missing" / "flash.xml", check=False)
    assert done.returncode == 1
    assert not (tmp_path / "missing").exists()


def test_secrets_are_masked_in_the_dump_but_kept_in_the_file(tmp_path):
    flash = tmp_path / "flash.xml"
    out = envtool(APP, "set", "web-passwd", "hunter2", "save", flash, "dump").stdout
    assert "hunter2" not in out
    assert variable(ET.parse(flash).getroot(), "web-passwd").findtext("Value") == "hunter2"
