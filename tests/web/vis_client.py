"""Builds the browser's requests with the code flatc generated from the schema
and reads the replies; `WebVis` posts them to the device's visualization
endpoint on its web port, logged in."""
import importlib
import os
import struct
import sys
from pathlib import Path

import flatbuffers

BUILD = Path(os.environ.get("OMBREL_BUILD", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(BUILD / "generated" / "python"))

from WebVisualization.Fbs.RequestContent import RequestContent  # noqa: E402
from web_client import WEB_PASSWORD, curl  # noqa: E402



def fbs(name):
    return importlib.import_module(f"WebVisualization.Fbs.{name}")


def _camel(field):
    return "".join(part.capitalize() for part in field.split("_"))


def _table(b, name, fields):
    """Table `name` with fields already turned into offsets or scalars."""
    m = fbs(name)
    getattr(m, f"{name}Start")(b)
    for field, value in fields.items():
        getattr(m, f"{name}Add{_camel(field)}")(b, value)
    return getattr(m, f"{name}End")(b)


def _value(b, value):
    if isinstance(value, str):
        return b.CreateString(value)
    if isinstance(value, (bytes, bytearray)):
        return b.CreateByteVector(bytes(value))
    if isinstance(value, tuple):  # (name, data): a UserImage
        name, data = value
        fields = {"name": b.CreateString(name)}
        if data is not None:
            fields["data"] = b.CreateByteVector(data)
        return _table(b, "UserImage", fields)
    return value


def request(kind, content=True, **fields):
    """A Request of `kind` (a RequestContent name or number); content=False
    leaves the content table out."""
    b = flatbuffers.Builder(1024)
    number = kind if isinstance(kind, int) else getattr(RequestContent, kind)
    table = None
    if content and not isinstance(kind, int):
        table = _table(b, kind, {f: _value(b, v) for f, v in fields.items()})
    m = fbs("Request")
    m.RequestStart(b)
    m.RequestAddContentType(b, number)
    if table is not None:
        m.RequestAddContent(b, table)
    b.Finish(m.RequestEnd(b))
    return bytes(b.Output())


def root(name, data):
    assert data, f"empty reply where a {name} was expected"
    return getattr(fbs(name), name).GetRootAs(bytearray(data), 0)


def image_of(img):
    """(name, bytes) of a UserImage table, or None."""
    if img is None:
        return None
    return img.Name().decode(), bytes(img.Data(i) for i in range(img.DataLength()))


class WebVis:
    def __init__(self, dev, user=None):
        self.dev, self.user = dev, user or f"admin:{WEB_PASSWORD}"

    def post(self, body, status=200):
        answer = curl(self.dev, "/visualization.data", data=body, user=self.user)
        assert answer.status == status, answer.status
        return answer.body

    def ask(self, kind, **fields):
        return self.post(request(kind, **fields))

    def page_state(self):
        return root("PageState", self.ask("GetPageState"))

    def close(self):
        pass
