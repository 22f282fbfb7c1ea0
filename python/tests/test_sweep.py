"""Parameter sweeps on GNU parallel: the plan, the runs, the look-up table, failures and reruns."""

import os
import shutil
import time
from pathlib import Path

import numpy as np
import pytest
from conftest import EXAMPLES, run_program

from kestralund.deck import Deck
from kestralund.sweep import SweepError, load_sweep, main
from kestralund.sweep_engines import Progress

xr = pytest.importorskip("xarray")
from kestralund.data import open_run  # noqa: E402

needs_parallel = pytest.mark.skipif(shutil.which("parallel") is None,
                                    reason="GNU parallel is not installed (tools/ensure-deps)")


def write_sweep(tmp_path: Path, body: str, name: str = "sweep.toml") -> Path:
    path = tmp_path / name
    path.write_text(f'base = "{EXAMPLES / "typical"}"\ndirectory = "runs"\n' + body)
    return path


def sweep_cli(*args) -> int:
    return main([str(a) for a in args])


def single_run(kestralund, where: Path, values: dict) -> xr.Dataset:
    """The case run by hand: the example's files copied, the deck changed by name, run, read."""
    shutil.copytree(EXAMPLES / "typical", where)
    deck = Deck.read(where)
    for name, value in values.items():
        deck[name] = value
    deck.write(where)
    run_program(kestralund, where)
    return open_run(where)


def _one_solution(ds: xr.Dataset) -> xr.Dataset:
    return ds.squeeze([d for d in ("wavelength", "solar_zenith") if d in ds.dims], drop=True)


def assert_case_equals(lut_case: xr.Dataset, single: xr.Dataset) -> None:
    """Every variable of the single run, number for number, in the table's case; the levels the
    table pads a shorter case with are NaN."""
    lut_case, single = _one_solution(lut_case), _one_solution(single)
    assert set(single.data_vars) <= set(lut_case.data_vars)
    for name in single.data_vars:
        got = lut_case[name]
        for dim in ("level", "layer"):
            if dim in got.dims:
                extra = got.drop_sel({dim: single[dim].values})
                assert np.isnan(extra.values).all(), f"{name}: padding is not NaN"
                got = got.sel({dim: single[dim].values})
        np.testing.assert_array_equal(got.transpose(*single[name].dims).values,
                                      single[name].values, err_msg=name)


@needs_parallel
def test_parallel_sweep_equals_the_cases_run_one_by_one(tmp_path, kestralund):
    # Wavelength zipped with the Rayleigh depth (they go together), times three aerosol depths:
    # 2 x 3 cases, two phase groups (one per wavelength) shared by three cases each.
    sweep = write_sweep(tmp_path, """
zip = [["wavelength", "rayleigh_tau"]]
[axes]
wavelength = [0.55, 0.67]
rayleigh_tau = [0.0973, 0.0434]
aerosol_tau = {start = 0.1, stop = 0.3, step = 0.1}
""")
    assert sweep_cli("run", sweep, "--program", kestralund, "-j", "2", "--gather", "-q") == 0
    runs = tmp_path / "runs"
    lut = xr.open_dataset(runs / "lut.nc")
    assert list(lut["case_status"].dims) == ["wavelength", "aerosol_tau"]
    assert (lut["case_status"].values == 0).all()
    np.testing.assert_array_equal(lut["rayleigh_tau"].values, [0.0973, 0.0434])
    np.testing.assert_array_equal(lut["aerosol_tau"].values, [0.1, 0.2, 0.3])

    # One phase computation per wavelength; no case computed its own.
    assert sorted(p.name for p in (runs / "phase").iterdir()) == ["p000", "p001"]
    for case in sorted((runs / "cases").iterdir()):
        assert (case / "aerosol.phs").is_symlink()
        assert "phasf." not in (case / "stdout.txt").read_text()
        assert (case / "pressure.prf").is_symlink()  # linked, not copied

    for k, (wl, ray) in enumerate([(0.55, 0.0973), (0.67, 0.0434)]):
        for tau in (0.1, 0.2, 0.3):
            single = single_run(kestralund, tmp_path / f"single-{wl}-{tau}",
                                {"wavelength": wl, "rayleigh_tau": ray, "aerosol_tau": tau})
            assert_case_equals(lut.sel(wavelength=wl, aerosol_tau=tau), single)

    # One case taken out of the table is a solution the plots draw, its padding dropped.
    from kestralund.plots import plane_figure
    from kestralund.sweep_gather import case_solution
    case = case_solution(runs / "lut.nc", wavelength=0.55, aerosol_tau=0.1)
    assert case.sizes["level"] == single_run(kestralund, tmp_path / "again", {
        "wavelength": 0.55, "rayleigh_tau": 0.0973, "aerosol_tau": 0.1}).sizes["level"]
    assert float(case["solar_zenith_angle"]) == 30.0
    plane_figure(case, at_top=True)


@needs_parallel
def test_failed_case_is_recorded_and_a_rerun_after_the_fix_runs_only_it(tmp_path, kestralund):
    sweep = write_sweep(tmp_path, "[axes]\naerosol_tau = [0.1, -0.2, 0.3]\n")
    assert sweep_cli("run", sweep, "--program", kestralund, "-q") == 1
    runs = tmp_path / "runs"
    assert sweep_cli("status", runs) == 1
    assert sweep_cli("gather", runs) == 1  # the table is written, the exit status says so
    lut = xr.open_dataset(runs / "lut.nc")
    np.testing.assert_array_equal(lut["case_status"].values, [0, 1, 0])
    np.testing.assert_array_equal(lut["case_exit_code"].values, [0, 1, 0])
    assert lut["case_directory"].values[1] == "cases/c0001"
    assert np.isnan(lut["stokes_vector"].isel(aerosol_tau=1)).all()
    assert not np.isnan(lut["stokes_vector"].isel(aerosol_tau=0, level=0)).any()
    assert lut.attrs["cases_failed"] == 1
    assert "found -0.2" in (runs / "cases/c0001/stderr.txt").read_text()
    lut.close()

    # Fix the value in the sweep file: the plan rewrites that case alone, the run runs it alone.
    before = {c: (runs / "cases" / c / "exit_status").stat().st_mtime_ns
              for c in ("c0000", "c0002")}
    time.sleep(0.05)
    sweep.write_text(sweep.read_text().replace("-0.2", "0.2"))
    assert sweep_cli("run", sweep, "--program", kestralund, "-q", "--gather") == 0
    for c, mtime in before.items():
        assert (runs / "cases" / c / "exit_status").stat().st_mtime_ns == mtime, c
    ran_again = [ln.split("\t")[-1] for ln in
                 (runs / "logs/cases.joblog").read_text().splitlines()[1:]]
    assert ran_again.count(f"{runs}/run-case {runs}/cases/c0001") == 2
    assert sum("c0000" in ln or "c0002" in ln for ln in ran_again) == 2
    lut = xr.open_dataset(runs / "lut.nc")
    np.testing.assert_array_equal(lut["case_status"].values, [0, 0, 0])

    # Nothing left to do: a further run starts no job.
    stamps = sorted(p.stat().st_mtime_ns for p in runs.glob("*/*/exit_status"))
    assert sweep_cli("run", runs, "-q") == 0
    assert sorted(p.stat().st_mtime_ns for p in runs.glob("*/*/exit_status")) == stamps

    # A case done before whose value the sweep file changes runs again, though the job log
    # records its earlier success.
    sweep.write_text(sweep.read_text().replace(", 0.3]", ", 0.4]"))
    assert sweep_cli("run", sweep, "--program", kestralund, "-q") == 0
    assert "0.4 " in (runs / "cases/c0002/flat.in").read_text()
    assert (runs / "cases/c0002/exit_status").stat().st_mtime_ns not in stamps
    assert (runs / "cases/c0000/exit_status").stat().st_mtime_ns in stamps


@pytest.mark.parametrize("body, message", [
    ("[axes]\nwavelenght = [0.5]\n", "close matches: wavelength"),
    ("[axes]\naerosol_tau = [0.1, 0.1]\n", "repeated"),
    ("[axes]\naerosol_tau = {start = 0.1, stop = 0.5}\n", "either num or step"),
    ("[axes]\naerosol_tau = {start = 0.5, stop = 0.1, step = 0.1}\n", "towards stop"),
    ('zip = [["wavelength", "sun"]]\n[axes]\nwavelength = [0.5]\n', "not an axis"),
    ('combine = "zip"\n[axes]\nwavelength = [0.5, 0.6]\naerosol_tau = [0.1]\n', "different"),
    ("[set]\nnetcdf = false\n[axes]\naerosol_tau = [0.1]\n", "netcdf is off"),
    ("[set]\naerosol_tau = 0.2\n[axes]\naerosol_tau = [0.1]\n", "both set and swept"),
    ("[axes]\nsuns = [[30.0, 60.0]]\n", "one angle per case"),
    ("[axes]\nsurface_type = [3]\n", "edit the deck by hand"),
    ("", r"no \[axes\]"),
])
def test_sweep_files_refused(tmp_path, kestralund, body, message):
    sweep = write_sweep(tmp_path, body)
    with pytest.raises(SweepError, match=message):
        from kestralund.sweep import plan
        plan(load_sweep(sweep), kestralund)


def test_plan_refuses_a_directory_of_other_axes(tmp_path, kestralund):
    from kestralund.sweep import plan
    sweep = write_sweep(tmp_path, "[axes]\naerosol_tau = [0.1, 0.2]\n")
    plan(load_sweep(sweep), kestralund)
    sweep.write_text(sweep.read_text().replace("[0.1, 0.2]", "[0.1, 0.2, 0.3]"))
    with pytest.raises(SweepError, match="other axes"):
        plan(load_sweep(sweep), kestralund)


@pytest.mark.parametrize("definition, values", [
    ("{start = 0.1, stop = 0.3, step = 0.1}", [0.1, 0.2, 0.3]),
    ("{start = 0.0, stop = 75.0, num = 4}", [0.0, 25.0, 50.0, 75.0]),
    ("{start = 80.0, stop = 0.0, step = -40}", [80.0, 40.0, 0.0]),
    ("{start = 0.01, stop = 1.0, num = 3, log = true}", [0.01, 0.1, 1.0]),
    ("[1, 2]", [1, 2]),
])
def test_axis_ranges(tmp_path, definition, values):
    sweep = load_sweep(write_sweep(tmp_path, f"[axes]\naerosol_tau = {definition}\n"))
    np.testing.assert_allclose(sweep.axes[0].values, values, rtol=1e-12)
    assert sweep.axes[0].values[0] == values[0] and sweep.axes[0].values[-1] == values[-1]


def test_progress_counts_only_runs_that_end_after_its_start(tmp_path):
    old_failure, done, fails, pending = (tmp_path / n for n in ("old", "done", "fails", "pending"))
    for d in (old_failure, done, fails, pending):
        d.mkdir()
    (old_failure / "exit_status").write_text("1\n")
    past = time.time() - 3600
    os.utime(old_failure / "exit_status", (past, past))

    class Stream:
        text = ""

        def write(self, s):
            self.text += s

        def flush(self):
            pass

    stream = Stream()
    progress = Progress("cases", [old_failure, done, fails, pending], True, stream=stream)
    (done / "exit_status").write_text("0\n")
    (done / "x.nc").write_text("")
    (fails / "exit_status").write_text("1\n")
    progress.show(final=True)
    assert "cases: 2/4 (1 done, 1 failed)" in stream.text
    assert "left" in stream.text
