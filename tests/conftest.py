import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))


import pytest  # noqa: E402

from sandbox import Sandbox  # noqa: E402


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """The folder that the module's device sees as its /var/opt and /media."""
    return tmp_path_factory.mktemp("device")


@pytest.fixture(scope="module")
def dev(root):
    """`core` on its defaults in a sandbox, shared by the tests of one module."""
    # Imported here: tavo_client lives beside the endpoint tests.
    sys.path.insert(0, str(Path(__file__).resolve().parent / "TCP"))
    from tavo_client import DEVICE, wait_listening

    with Sandbox(DEVICE, root=root) as d:
        wait_listening(d)
        yield d
        assert d.stop() == 0
