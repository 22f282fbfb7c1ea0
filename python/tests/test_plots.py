"""Plots: the curves taken from the right directions, and kestralund-plot's files and index."""

import re
import subprocess
import sys

import numpy as np
import pytest
from conftest import PYTHON_DIR
from synthetic import with_views_and_aureole

from kestralund import open_solution
from kestralund.plots import _plane_curves, line_field, write_plots

PNG = b"\x89PNG\r\n\x1a\n"


def plot_command(*args):
    return subprocess.run([sys.executable, str(PYTHON_DIR / "bin" / "kestralund-plot"), *args],
                          capture_output=True, text=True)


def assert_index_lists(out_dir, names):
    index = (out_dir / "index.html").read_text()
    for name in names:
        data = (out_dir / name).read_bytes()
        assert data.startswith(PNG) and len(data) > 20000, name  # a drawn figure, not a stub
        # One entry per plot: its link, a line of explanation and the image.
        assert re.search(rf"<li><a href='{re.escape(name)}'>[^<]+</a>: \w[^<]+<br><img "
                         rf"src='{re.escape(name)}'", index), name


def test_kestralund_plot_writes_the_plots_of_a_run(typical_run, tmp_path):
    out = tmp_path / "plots"
    done = plot_command(str(typical_run), "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert str(out / "index.html") in done.stdout
    expected = {f"vireriz.s30.0.{kind}.png" for kind in ("planes-top", "planes-surface",
                                                        "sky-top", "sky-bottom", "fluxes")}
    assert {p.name for p in out.glob("*.png")} == expected
    assert_index_lists(out, expected)
    assert "0.55 um, sun at 30 degrees zenith, Lambert surface, albedo 0.1" in \
        (out / "index.html").read_text()


def test_sky_maps_and_aureole_from_the_view_and_aureole_variables(typical_run, tmp_path):
    run = tmp_path / "run"
    run.mkdir()
    ds = with_views_and_aureole(open_solution(typical_run / "vireriz.s30.0.nc"))
    ds.to_netcdf(run / "vireriz.s30.0.nc")
    index, written = write_plots(run)
    names = {p.name for p in written}
    assert {"vireriz.s30.0.sky-top.png", "vireriz.s30.0.sky-bottom.png",
            "vireriz.s30.0.aureole.png"} <= names
    assert index == run / "plots" / "index.html"
    assert_index_lists(index.parent, names)


def test_kestralund_plot_without_solutions_fails_with_a_message(tmp_path):
    done = plot_command(str(tmp_path))
    assert done.returncode == 1
    assert "no solution file" in done.stderr and str(tmp_path) in done.stderr


# The report's rows at line of sight 5 degrees (surface) and 91.25 (top: 88.75 from the nadir):
# (at_top, plane, signed view angle, I1 + I2 as printed, I3 as printed)
PLANE_POINTS = [
    (False, "principal", 5.0, 8.0909e-02, 0.0),         # azimuth 0
    (False, "principal", -5.0, 4.1423e-02, 0.0),        # azimuth 180
    (False, "perpendicular", 5.0, 5.4623e-02, -2.4370e-04),   # azimuth 90
    (False, "perpendicular", -5.0, 5.4623e-02, 2.4370e-04),   # 270: U changes sign
    (True, "principal", 88.75, 3.3420e-02, 0.0),
]


@pytest.mark.parametrize("at_top,plane,x,total,i3", PLANE_POINTS)
def test_plane_curves_take_the_reported_directions(typical_run, at_top, plane, x, total, i3):
    # The report prints the black surface's field: leave the second part out.
    ds = open_solution(typical_run / "vireriz.s30.0.nc").drop_vars("second_part_stokes",
                                                                    errors="ignore")
    planes, _ = _plane_curves(ds, at_top)
    view, i, _q, u, _dolp = planes[plane]
    k = int(np.argmin(abs(view - x)))
    assert view[k] == pytest.approx(x)
    assert i[k] == pytest.approx(total, rel=2e-4)
    assert u[k] / 100 * i[k] == pytest.approx(i3, rel=2e-4, abs=1e-12)


def test_the_two_part_field_takes_the_decks_albedo(typical_run):
    ds = open_solution(typical_run / "vireriz.s30.0.nc")
    _, note = line_field(ds.drop_vars("second_part_stokes", errors="ignore"))
    assert note == "black surface (first part of the two-part solution)"
    ds["sbar"] = 0.125
    ds["surface_albedo"] = 0.1
    t = np.full(ds["stokes_vector"].shape, 0.2)
    ds["second_part_stokes"] = (ds["stokes_vector"].dims, t, {
        "long_name": "diffuse Stokes vector of the isotropic surface source times the flux "
                     "factor (T)"})
    composed, note = line_field(ds)
    assert note == "albedo 0.1 applied"
    np.testing.assert_allclose(composed, ds["stokes_vector"].values + 0.1 * 0.2 / (1 - 0.0125))
