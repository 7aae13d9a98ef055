"""Buffers written by the C++ serializers, decoded by Python code that flatc
generated from the same schema: the wire format is checked apart from the C++
reading side. The C++ test writes them with the stand-in translation (10, 20, 0)."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("OMBREL_BUILD", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(BUILD / "generated" / "python"))

from WebVisualization.Fbs import NodeData  # noqa: E402
from WebVisualization.Fbs.Point3D import Point3D  # noqa: E402
from WebVisualization.Fbs.TreeDataEntry import TreeDataEntry  # noqa: E402
from WebVisualization.Fbs.GeoLineValue import GeoLineValue  # noqa: E402
from WebVisualization.Fbs.GeoArcResultValue import GeoArcResultValue  # noqa: E402
from WebVisualization.Fbs.GeoBoxValue import GeoBoxValue  # noqa: E402
from WebVisualization.Fbs.GeoPolygonValue import GeoPolygonValue  # noqa: E402
from WebVisualization.Fbs.ImageChannelValue import ImageChannelValue  # noqa: E402
from WebVisualization.Fbs.ImageValue import ImageValue  # noqa: E402
from WebVisualization.Fbs.PointCloudValue import PointCloudValue  # noqa: E402

ND = NodeData.NodeData


@pytest.fixture(scope="module")
def samples(tmp_path_factory):
    out = tmp_path_factory.mktemp("vis-samples")
    subprocess.run(
        [str(BUILD / "test_visualization_FbbSerializer_test"),
         "--gtest_filter=*WritesSamplesForThePythonDecoder"],
        env={**os.environ, "OMBREL_VIS_SAMPLES": str(out)}, check=True, timeout=60,
        stdout=subprocess.DEVNULL)
    return out


def entry(samples, name, table, kind, path=None):
    buf = (samples / f"{name}.bin").read_bytes()
    e = TreeDataEntry.GetRootAs(buf, 0)
    assert e.DataType() == kind
    if path is None and name != "channel":
        path = f"Module Application.{name.capitalize()}"
    assert path is None or e.Path().decode() == path
    value = table()
    value.Init(e.Data().Bytes, e.Data().Pos)
    return e, value


def xyz(p):
    return (p.X(), p.Y(), p.Z())


def test_line_is_translated(samples):
    _, v = entry(samples, "line", GeoLineValue, ND.GeoLineValue)
    assert xyz(v.Start()) == (11.0, 22.0, 0.0)
    assert xyz(v.End()) == (13.0, 24.0, 0.0)
    assert not v.Error()


def test_arc_result_carries_error_inside_and_out(samples):
    e, v = entry(samples, "arc", GeoArcResultValue, ND.GeoArcResultValue)
    assert not e.NotAvailable()
    assert v.Error() and v.Arc().Error()
    assert v.Arc().Diameter() == 8.0
    assert v.Value() == 1.25
    centre = v.Arc().Center()
    assert xyz(centre.Point(Point3D())) == (10.0, 20.0, 0.0)
    assert centre.Psi() == 0.5 and centre.Phi() == 0.0 and centre.Theta() == 0.0


def test_zero_box_has_four_identical_corners(samples):
    _, v = entry(samples, "box", GeoBoxValue, ND.GeoBoxValue)
    assert v.CornersLength() == 4
    assert {xyz(v.Corners(i)) for i in range(4)} == {(15.0, 20.0, 0.0)}
    assert xyz(v.Roi().Origin()) == (15.0, 20.0, 0.0)
    assert v.Roi().Width() == 0.0 and v.Roi().Height() == 0.0


def test_empty_polygon_sends_an_empty_vector(samples):
    _, v = entry(samples, "polygon", GeoPolygonValue, ND.GeoPolygonValue)
    assert not v.VerticesIsNone()
    assert v.VerticesLength() == 0


def test_image_channel_runs_and_singles(samples):
    _, v = entry(samples, "channel", ImageChannelValue, ND.ImageChannelValue)
    assert v.LinesLength() == 1
    line = v.Lines(0)
    assert line.Row() == 0
    assert [(line.Runs(i).First(), line.Runs(i).Last()) for i in range(line.RunsLength())] == [(0, 1)]
    assert [line.Singles(i) for i in range(line.SinglesLength())] == [3]


def test_point_cloud_points_widened(samples):
    _, v = entry(samples, "cloud", PointCloudValue, ND.PointCloudValue)
    assert [xyz(v.Points(i)) for i in range(v.PointsLength())] == [(1.5, 2.5, 3.5), (-1.0, 0.0, 4.0)]
    assert xyz(v.Roi().Origin()) == (0.0, 0.0, 0.0)
    assert v.Roi().Width() == 0.0


def test_camera_image_is_a_jpeg_a_real_decoder_opens(samples, tmp_path):
    _, v = entry(samples, "camera", ImageValue, ND.ImageValue, "Module Application.Camera.Shown")
    jpeg = bytes(v.Jpeg(i) for i in range(v.JpegLength()))
    assert jpeg == (samples / "camera.jpg").read_bytes()
    picture = tmp_path / "camera.jpg"
    picture.write_bytes(jpeg)
    # djpeg (libjpeg-turbo) writes a PNM whose header gives the decoded size.
    out = subprocess.run(["djpeg", "-pnm", str(picture)], capture_output=True, check=True,
                         timeout=30).stdout
    magic, width, height, maxval = out.split(maxsplit=4)[:4]
    assert magic in (b"P5", b"P6")
    assert (int(width), int(height), int(maxval)) == (21, 13, 255)
