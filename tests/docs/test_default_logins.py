"""The default logins of a factory-fresh device, as the build gives them (CMakeLists.txt,
or the built-in value of the source when the build leaves a setting empty), are those
README.md and docs/protocol.md name, each beside its build setting."""
import re

from reference import DOC, REPO

README = REPO / "README.md"
CMAKE = REPO / "CMakeLists.txt"

# login as the docs name it, its build setting, the source with its built-in value
LOGINS = [
    ('"admin"', "OMBREL_DEFAULT_WEB_PASSWD", "environment/VariableTable.cpp"),
    ('"root"', "OMBREL_DEFAULT_ROOT_WEB_PASSWD", "web/ServerConfig.cpp"),
    ('"ftpuser"', "OMBREL_APP_DEFAULT_FTP_PASSWD", "environment/VariableTable.cpp"),
    ("service password", "OMBREL_DEFAULT_SERVICE_PASSWORD", "environment/ServicePassword.cpp"),
]


def build_default(setting, source, cmake=None):
    """The value a build without -D<setting> gives the setting."""
    text = CMAKE.read_text() if cmake is None else cmake
    m = re.search(r'set\(%s\s+"([^"]*)"\s+CACHE' % setting, text)
    if m and m.group(1):
        return m.group(1)
    m = re.search(r"foreach\(secret IN ITEMS([^)]*)\)\s*set\(\$\{secret\}\s+\"([^\"]*)\"", text)
    if m and setting in m.group(1).split() and m.group(2):
        return m.group(2)
    m = re.search(r'#define %s "([^"]*)"' % setting, (REPO / source).read_text())
    assert m, f"no built-in value of {setting} in {source}"
    return m.group(1)


def unnamed(doc_text, cmake=None):
    """The logins a document does not name on one line with their value and setting."""
    out = []
    for login, setting, source in LOGINS:
        value = f'"{build_default(setting, source, cmake)}"'
        if not any(login in line and value in line and setting in line for line in doc_text.splitlines()):
            out.append(f"{login} {value} ({setting})")
    return out


def test_readme_and_reference_name_the_builds_default_logins():
    for doc in (README, DOC):
        assert unnamed(doc.read_text()) == [], doc.name


def test_a_changed_build_default_is_caught():
    cmake = CMAKE.read_text().replace(
        'set(OMBREL_DEFAULT_ROOT_WEB_PASSWD "7194"', 'set(OMBREL_DEFAULT_ROOT_WEB_PASSWD "8205"', 1)
    assert cmake != CMAKE.read_text()
    assert unnamed(README.read_text(), cmake) == ['"root" "8205" (OMBREL_DEFAULT_ROOT_WEB_PASSWD)']
    # a build that sets every secret's default at once
    every = CMAKE.read_text().replace('set(${secret} ""', 'set(${secret} "9317"', 1)
    assert every != CMAKE.read_text()
    assert len(unnamed(DOC.read_text(), every)) == 3
