"""The solutions as Datasets: values against the text reports, fill values, runs combined."""

import shutil

import netCDF4
import numpy as np
import pytest
from conftest import copy_example, run_program

from kestralund import open_run, open_solution


def printed_rows(report: str, heading: str) -> list[list[str]]:
    """The rows of the intensity table after `heading` in a solution report: LOS angle,
    azimuth, I1, I2, I3, I4, I1+I2, I1_ss, I2_ss, degree of polarization."""
    lines = report.splitlines()
    start = next(i for i, line in enumerate(lines) if heading in line)
    rows = []
    for line in lines[start:]:
        fields = line.split()
        if len(fields) == 10 and fields[0][0].isdigit():
            rows.append(fields)
        elif rows and fields:  # blank lines separate the lines of sight
            break
    return rows


def assert_as_printed(value: float, text: str):
    """`value` rounds to `text`, a number printed with 4 decimals in its mantissa (E format)
    or in fixed form."""
    if "E" in text:
        exponent = int(text.split("E")[1])
        assert abs(value - float(text)) <= 0.5001e-4 * 10.0**exponent, (value, text)
    else:
        decimals = len(text.split(".")[1]) if "." in text else 0
        assert abs(value - float(text)) <= 0.5001 * 10.0**-decimals, (value, text)


@pytest.mark.parametrize("heading,at_top", [("SURFACE RESULTS", False),
                                            ("TOP OF THE ATMOSPHERE", True)])
def test_open_solution_holds_the_reported_intensities(typical_run, heading, at_top):
    ds = open_solution(typical_run / "vireriz.s30.0.nc")
    rows = printed_rows((typical_run / "vireriz.s30.0.out").read_text(), heading)
    assert len(rows) == 14 * 7  # the half of the 28 lines going that way, 7 azimuths
    level = 0 if at_top else ds.sizes["level"] - 1
    theta = ds["zenith_angle"].values
    for row in rows:
        line = int(np.argmin(abs(theta - float(row[0]))))
        az = ds["azimuth"].values.tolist().index(float(row[1]))
        total = ds["stokes_vector"].values[level, line, az]
        single = ds["stokes_vector_single_scattering"].values[level, line, az]
        for value, text in zip([*total, total[0] + total[1], single[0], single[1]], row[2:9]):
            assert_as_printed(value, text)


def test_open_solution_holds_the_flux_table(typical_run):
    ds = open_solution(typical_run / "vireriz.s30.0.nc")
    text = (typical_run / "vireriz.s30.0.flx").read_text().splitlines()
    rows = [line.replace("Atm Top", "100.000").split() for line in text
            if len(line.split()) in (7, 8) and line.split()[-1][-4:-3] == "E"]
    assert len(rows) == ds.sizes["level"]
    names = ["direct_actinic_flux", "downward_diffuse_actinic_flux", "upward_diffuse_actinic_flux",
             "downward_diffuse_flux", "upward_diffuse_flux", "net_flux"]
    for level, row in enumerate(rows):
        for name, printed in zip(names, row[1:]):
            exponent = int(printed.split("E")[1])
            assert abs(ds[name].values[level] - float(printed)) <= 0.5001e-5 * 10.0**exponent
    assert ds.attrs["Conventions"].startswith("CF-")
    assert ds["stokes_vector"].attrs["units"] == "sr-1"
    assert int(ds["converged"]) == 1


def test_values_not_computed_read_as_nan(tmp_path):
    path = tmp_path / "fill.nc"
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("stokes", 4)
        unset = nc.createVariable("forward_stokes", "f8", ("stokes",))
        unset[0:2] = [1.0, 2.0]  # I3, I4 never written: the library's default fill
        own = nc.createVariable("with_fill", "f8", ("stokes",), fill_value=-1.0)
        own[:] = [1.0, -1.0, 3.0, -1.0]
        nc.title = "kept"
    ds = open_solution(path)
    np.testing.assert_array_equal(ds["forward_stokes"].values, [1.0, 2.0, np.nan, np.nan])
    np.testing.assert_array_equal(ds["with_fill"].values, [1.0, np.nan, 3.0, np.nan])
    assert ds.attrs["title"] == "kept"


def test_open_run_combines_the_suns_read_from_the_files(ocean_run, tmp_path):
    run = tmp_path / "swapped"
    run.mkdir()
    # The names say the opposite of the contents: the suns must come from inside the files.
    shutil.copy(ocean_run / "vireriz.s30.0.nc", run / "vireriz.s60.0.nc")
    shutil.copy(ocean_run / "vireriz.s60.0.nc", run / "vireriz.s30.0.nc")
    ds = open_run(run)
    assert ds["solar_zenith"].values.tolist() == [30.0, 60.0]
    assert ds["wavelength"].values.tolist() == [0.55]
    assert ds["solar_zenith"].attrs["units"] == "degree"
    for sun in (30.0, 60.0):
        alone = open_solution(ocean_run / f"vireriz.s{sun:04.1f}.nc")
        np.testing.assert_array_equal(
            ds["stokes_vector"].sel(solar_zenith=sun, wavelength=0.55).values,
            alone["stokes_vector"].values)
        assert float(ds["incident_flux"].sel(solar_zenith=sun, wavelength=0.55)) == \
            float(alone["incident_flux"])

    shutil.copy(ocean_run / "vireriz.s30.0.nc", run / "leftover.nc")
    with pytest.raises(ValueError, match="leftover.nc and vireriz.s60.0.nc|"
                                         "vireriz.s60.0.nc and leftover.nc|both hold"):
        open_run(run)


def test_open_run_aligns_wavelengths_with_different_levels(tmp_path, kestralund):
    run = copy_example("defdat", tmp_path)  # three wavelengths of def.dat
    run_program(kestralund, run)
    ds = open_run(run)
    assert ds.sizes["wavelength"] == 3 and ds.sizes["solar_zenith"] == 1
    for path in sorted(run.glob("*.nc")):
        alone = open_solution(path)
        wl = float(alone["wavelength"])
        n = alone.sizes["level"]
        one = ds.sel(wavelength=wl, solar_zenith=float(alone["solar_zenith_angle"]))
        np.testing.assert_array_equal(one["height"].values[:n], alone["height"].values)
        assert np.isnan(one["height"].values[n:]).all()
        np.testing.assert_array_equal(one["stokes_vector"].values[:n],
                                      alone["stokes_vector"].values)
