"""kestralund-plot on a gathered look-up table: the numbers drawn, failed cases shown, one case's
plots, and the table's files and index."""

import re
import shutil

import numpy as np
import pytest
from conftest import EXAMPLES
from test_plots import assert_index_lists, plot_command

from kestralund.lut_plots import summary_figure, table_quantities
from kestralund.plots import line_field
from kestralund.sweep_gather import case_solution

xr = pytest.importorskip("xarray")

ZENITH = np.array([5.0, 45.0, 135.0, 175.0])   # two lines down, two up (175: 5 from the nadir)
AZIMUTH = np.array([0.0, 90.0, 180.0])
WAVELENGTHS = [0.44, 0.55, 0.67]
TAUS = [0.1, 0.3]
FAILED = (1, 0)    # wavelength 0.55, aerosol_tau 0.1
MISSING = (2, 1)   # wavelength 0.67, aerosol_tau 0.3


def synthetic_table(view_table: bool, two_part: bool = False) -> xr.Dataset:
    """A 3 x 2 table as gather writes it, one case failed and one missing (NaN). The upward
    line nearest the vertical at the top holds I1 = 0.03 w + 0.01 t, I2 = 0.02, I3 = 0.005; the
    cases of aerosol_tau 0.3 have one level fewer (NaN padding below their surface), and the net
    flux at each case's surface is 0.8 - w/10 - t."""
    nw, nt, nlev = len(WAVELENGTHS), len(TAUS), 4
    w = np.array(WAVELENGTHS)[:, None]
    t = np.array(TAUS)[None, :]
    field = np.full((nw, nt, nlev, len(ZENITH), len(AZIMUTH), 4), 0.5)  # decoys elsewhere
    nadir = field[:, :, 0, 3, 0]
    nadir[..., 0], nadir[..., 1], nadir[..., 2] = 0.03 * w + 0.01 * t, 0.02, 0.005
    height = np.broadcast_to(np.array([50.0, 10.0, 2.0, 0.0]), (nw, nt, nlev)).copy()
    flux = np.broadcast_to(np.array([1.0, 0.9, 0.85, 0.0]), (nw, nt, nlev)).copy()
    flux[..., -1] = 0.8 - w / 10 - t
    height[:, 1, -1] = flux[:, 1, -1] = np.nan                    # one level fewer
    height[:, 1, -2], flux[:, 1, -2] = 0.0, (0.8 - w / 10 - t)[:, 1]
    status = np.zeros((nw, nt), dtype=np.int8)
    status[FAILED], status[MISSING] = 1, 2
    for where in (FAILED, MISSING):
        field[where] = height[where] = flux[where] = np.nan
    sweep = ("wavelength", "aerosol_tau")
    ds = xr.Dataset(
        {"stokes_vector": (sweep + ("level", "line", "azimuth", "stokes"), field,
                           {"units": "sr-1"}),
         "height": (sweep + ("level",), height, {"units": "km"}),
         "net_flux": (sweep + ("level",), flux, {"units": "1"}),
         "surface_type": (sweep, np.full((nw, nt), 0 if two_part else 1)),
         "surface_albedo": (sweep, np.full((nw, nt), 0.2)),
         "case_status": (sweep, status),
         "case_directory": (sweep, np.array([f"cases/c{k:04d}" for k in range(nw * nt)],
                                            dtype=object).reshape(nw, nt))},
        coords={"wavelength": ("wavelength", WAVELENGTHS, {"units": "um"}),
                "rayleigh_tau": ("wavelength", [0.24, 0.097, 0.044]),
                "aerosol_tau": ("aerosol_tau", TAUS, {
                    "long_name": "swept deck value aerosol_tau: aerosol optical depth (line 1; "
                                 "0 switches the aerosol off)"}),
                "zenith_angle": ("line", ZENITH), "azimuth": AZIMUTH,
                "stokes": ["I1", "I2", "I3", "I4"]},
        attrs={"swept_dimensions": " ".join(sweep)})
    if two_part:
        ds["second_part_stokes"] = (ds["stokes_vector"].dims, np.full(field.shape, 0.1),
                                    {"long_name": "diffuse Stokes vector of the isotropic "
                                                  "surface source times the flux factor (T)"})
        ds["sbar"] = (sweep, np.full((nw, nt), 0.25))
    if view_table:
        top = np.full((nw, nt, 2, 3, 4), 0.7)
        top[:, :, :, 0, :] = ds["stokes_vector"].values[:, :, 0, 3, :1, :] * 2  # at nadir
        ds["top_stokes"] = (sweep + ("top_azimuth", "top_zenith", "stokes"), top,
                            {"units": "sr-1"})
        ds = ds.assign_coords(top_zenith=[0.0, 30.0, 60.0], top_azimuth=[0.0, 90.0])
    return ds


def expected_nadir(scale=1.0):
    w, t = np.array(WAVELENGTHS)[:, None], np.array(TAUS)[None, :]
    i1, i2, i3 = scale * (0.03 * w + 0.01 * t), scale * 0.02, scale * 0.005
    i = i1 + i2 + 0 * t
    return i, 100 * np.hypot(i1 - i2, i3) / i


def assert_gaps(values, expected):
    """The numbers where a case is done, NaN (drawn as a gap) where it failed or is missing."""
    values = np.asarray(values, dtype=float)
    for where in (FAILED, MISSING):
        assert np.isnan(values[where]), where
        values[where] = expected[where] = 0
    np.testing.assert_allclose(values, expected, rtol=1e-12)


@pytest.mark.parametrize("view_table,scale,source", [
    (True, 2.0, "view table top_stokes, sensor at nadir"),
    (False, 1.0, "solver's field: upward line 5 degrees from the nadir, azimuth 0"),
])
def test_nadir_radiance_polarization_and_surface_flux(view_table, scale, source):
    q = table_quantities(synthetic_table(view_table))
    assert q.attrs["source"] == source
    radiance, dolp = expected_nadir(scale)
    assert_gaps(q["radiance"].transpose("wavelength", "aerosol_tau"), radiance)
    assert_gaps(q["dolp"].transpose("wavelength", "aerosol_tau"), dolp)
    # At each case's own surface, the shorter cases' padding skipped.
    w, t = np.array(WAVELENGTHS)[:, None], np.array(TAUS)[None, :]
    assert_gaps(q["net_flux"].transpose("wavelength", "aerosol_tau"), 0.8 - w / 10 - t)


def test_solver_field_over_the_two_part_surface_takes_the_decks_albedo():
    table = synthetic_table(view_table=False, two_part=True)
    q = table_quantities(table)
    assert q.attrs["source"].endswith("; deck's albedo applied")
    # As the plots of the single solution compose it.
    case = case_solution(table, wavelength=0.44, aerosol_tau=0.3)
    field, _ = line_field(case)
    i = field[0, 3, 0, 0] + field[0, 3, 0, 1]
    assert float(q["radiance"].sel(wavelength=0.44, aerosol_tau=0.3)) == pytest.approx(i)
    assert i == pytest.approx(expected_nadir()[0][0, 1] + 2 * 0.2 * 0.1 / (1 - 0.2 * 0.25))


def test_failed_and_missing_cases_are_gaps_and_marked():
    table = synthetic_table(view_table=True)
    fig = summary_figure(table, table_quantities(table), "wavelength", "aerosol_tau")
    assert "cases drawn: 6, 1 failed, 1 missing; in the table: 6, 1 failed, 1 missing" in \
        fig._suptitle.get_text()
    for ax in fig.axes[1:]:
        drawn = [ln for ln in ax.get_lines() if ln.get_linestyle() != "None"]
        marks = {(ln.get_marker(), tuple(ln.get_xdata())) for ln in ax.get_lines()
                 if ln.get_linestyle() == "None"}
        # The line of aerosol_tau 0.1 breaks at 0.55 (failed), that of 0.3 at 0.67 (missing):
        # nothing is drawn across them.
        assert np.isnan(drawn[0].get_ydata()[1]) and np.isnan(drawn[1].get_ydata()[2])
        assert np.isfinite(drawn[0].get_ydata()[[0, 2]]).all()
        assert marks == {("x", (0.55,)), ("o", (0.67,))}
    legend = [t.get_text() for t in fig.axes[0].get_legend().get_texts()]
    assert legend[:2] == ["0.1", "0.3"] and any(t.startswith("failed case") for t in legend)


def test_kestralund_plot_draws_a_table_and_names_its_failed_cases(tmp_path):
    path = tmp_path / "lut.nc"
    synthetic_table(view_table=True).to_netcdf(path)
    done = plot_command(str(path))
    assert done.returncode == 0, done.stderr
    out = tmp_path / "lut-plots"
    assert str(out / "index.html") in done.stdout and "2 cases without a value" in done.stdout
    assert "cases/c0002 (wavelength 0.55, aerosol_tau 0.1): failed" in done.stderr
    assert "cases/c0005 (wavelength 0.67, aerosol_tau 0.3): missing" in done.stderr
    names = {"lut.wavelength.png", "lut.aerosol_tau.png"}
    assert {p.name for p in out.glob("*.png")} == names
    assert_index_lists(out, names)
    index = (out / "index.html").read_text()
    assert "6 cases over wavelength 3, aerosol_tau 2: 1 failed, 1 missing" in index
    assert "<li>cases/c0002 (wavelength 0.55, aerosol_tau 0.1): failed</li>" in index


REFUSED = [
    (["--case", "wavelength=0.44"], "name a value of aerosol_tau too"),
    (["--case", "wavelength=0.5,aerosol_tau=0.1"], "wavelength=0.5: not a value of the table "
                                                   "(0.44, 0.55, 0.67)"),
    (["--case", "colour=red,aerosol_tau=0.1"], "colour: not an axis of the table"),
    (["--case", "wavelength"], "write axis=value"),
    (["--case", "rayleigh_tau=0.097,aerosol_tau=0.1"], "the case wavelength=0.55, "
                                                       "aerosol_tau=0.1 (cases/c0002) is failed"),
]


@pytest.mark.parametrize("args,message", REFUSED)
def test_a_case_that_cannot_be_drawn_is_refused(tmp_path, args, message):
    path = tmp_path / "lut.nc"
    synthetic_table(view_table=True).to_netcdf(path)
    done = plot_command(str(path), *args)
    assert done.returncode == 1
    assert message in done.stderr


def test_a_netcdf_file_that_is_no_table_is_refused(typical_run, tmp_path):
    done = plot_command(str(typical_run / "vireriz.s30.0.nc"))
    assert done.returncode == 1
    assert "a solution file of one run: give its run directory" in done.stderr
    done = plot_command(str(tmp_path / "none.nc"))
    assert done.returncode == 1 and "no such run directory or table" in done.stderr


@pytest.fixture(scope="module")
def real_table(tmp_path_factory, kestralund):
    """A real 2 x 2 sweep, gathered: wavelength (zipped with the Rayleigh depth) by aerosol
    depth, whose cases of a negative depth the program refuses."""
    from kestralund.sweep import main as sweep

    if shutil.which("parallel") is None:
        pytest.skip("GNU parallel is not installed (tools/ensure-deps)")
    where = tmp_path_factory.mktemp("sweep")
    (where / "sweep.toml").write_text(f"""base = "{EXAMPLES / 'typical'}"
directory = "runs"
zip = [["wavelength", "rayleigh_tau"]]
[axes]
wavelength = [0.55, 0.67]
rayleigh_tau = [0.0973, 0.0434]
aerosol_tau = [0.1, -0.2]
""")
    assert sweep(["run", str(where / "sweep.toml"), "--program", str(kestralund), "-q",
                  "-j", "2"]) == 1
    assert sweep(["gather", str(where / "runs"), "--allow-missing"]) == 0
    return where / "runs"


def test_a_real_sweeps_table_and_one_of_its_cases(real_table, tmp_path):
    from kestralund.data import open_run

    out = tmp_path / "plots"
    done = plot_command(str(real_table / "lut.nc"), "-o", str(out),
                        "--case", "wavelength=0.67,aerosol_tau=0.1")
    assert done.returncode == 0, done.stderr
    assert "2 cases without a value" in done.stdout
    case = ("c0002.planes-top.png", "c0002.planes-surface.png", "c0002.sky-top.png",
            "c0002.sky-bottom.png", "c0002.fluxes.png")
    names = {"lut.wavelength.png", "lut.aerosol_tau.png", *case}
    assert {p.name for p in out.glob("*.png")} == names
    assert_index_lists(out, names)
    index = (out / "index.html").read_text()
    assert re.search(r"<h2>Case c0002: 0.67 um, sun at 30 degrees zenith, Lambert surface",
                     index)

    # The numbers drawn are those of the case's own solution file.
    with xr.open_dataset(real_table / "lut.nc") as table:
        q = table_quantities(table)
    own = open_run(real_table / "cases" / "c0002").squeeze(drop=True)
    top = own["top_stokes"].sel(top_zenith=0.0, top_azimuth=0.0)
    assert float(q["radiance"].sel(wavelength=0.67, aerosol_tau=0.1)) == pytest.approx(
        float(top.sel(stokes="I1") + top.sel(stokes="I2")), rel=1e-12)
    assert float(q["net_flux"].sel(wavelength=0.67, aerosol_tau=0.1)) == pytest.approx(
        float(own["net_flux"].isel(level=-1)), rel=1e-12)
    assert np.isnan(q["radiance"].sel(aerosol_tau=-0.2)).all()
