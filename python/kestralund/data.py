"""The netCDF solutions of a run as xarray Datasets.

A run writes one file ``<base>.nc`` per solution (one sun at one wavelength) beside its text
reports. ``open_solution`` reads one, ``open_run`` all of a run's directory combined along the
dimensions ``solar_zenith`` and ``wavelength``.
"""

from __future__ import annotations

import os
from pathlib import Path

import numpy as np
import xarray as xr

__all__ = ["open_solution", "open_run", "solution_files"]

# The netCDF library's default fill value of a double: what a value never written reads as.
_DEFAULT_DOUBLE_FILL = 9.969209968386869e36


def open_solution(path: str | os.PathLike) -> xr.Dataset:
    """One solution file ``<base>.nc`` as an ``xarray.Dataset``, read into memory (the file is
    closed on return).

    Values equal to a variable's ``_FillValue`` (or, for a variable without one, the netCDF
    library's default fill of a double: a value the program did not compute) become NaN. The
    variables' and the file's attributes (units, meanings, the conventions in words) are kept;
    ``height`` and ``zenith_angle`` are coordinates of the ``level`` and ``line`` dimensions.
    """
    with xr.open_dataset(path, mask_and_scale=True, decode_times=False) as ds:
        ds.load()
    for name, var in ds.variables.items():
        if var.dtype.kind == "f" and "_FillValue" not in var.encoding:
            if np.any(var.values == _DEFAULT_DOUBLE_FILL):
                ds[name] = var.where(var != _DEFAULT_DOUBLE_FILL)
    ds.attrs.setdefault("source_file", str(path))
    return ds


def solution_files(run_dir: str | os.PathLike) -> list[Path]:
    """The solution files of a run directory: every ``*.nc`` that holds a solution (its Stokes
    vector, sun and wavelength), sorted by name."""
    out = []
    for p in sorted(Path(run_dir).glob("*.nc")):
        try:
            with xr.open_dataset(p, decode_times=False) as ds:
                if {"stokes_vector", "solar_zenith_angle", "wavelength"} <= set(ds.variables):
                    out.append(p)
        except (OSError, ValueError):
            continue  # not a netCDF file of ours
    return out


def open_run(run_dir: str | os.PathLike) -> xr.Dataset:
    """All solutions of a run directory, combined along ``solar_zenith`` and ``wavelength``.

    The sun and the wavelength of each solution are read from its file (the variables
    ``solar_zenith_angle`` and ``wavelength``), not from its name. Both dimensions are always
    there, of length 1 when the run has one sun or one wavelength (``ds.squeeze()`` drops
    them); their coordinates are sorted ascending and carry the attributes of the variables
    they replace.

    Every data variable has the dimensions ``wavelength`` and ``solar_zenith`` first (those of
    the atmosphere alone, such as the layer table, repeat along ``solar_zenith``); the
    coordinates (``height``, ``zenith_angle``, ...) get ``wavelength`` only when they differ
    between wavelengths. The levels of the atmosphere follow the optical depth of each
    wavelength, so their number may differ between wavelengths: ``level`` and ``layer`` then
    get the length of the largest and the wavelengths with fewer hold NaN at the end
    (``height`` says which level is where; the surface is the last level that is not NaN).
    File attributes that differ between the solutions are dropped; ``source_files`` names the
    files read.

    Raises FileNotFoundError when the directory holds no solution and ValueError when two files
    hold the same sun and wavelength (a leftover of an earlier run, for example).
    """
    files = solution_files(run_dir)
    if not files:
        raise FileNotFoundError(f"no solution file (<base>.nc) in {run_dir}")
    by_key: dict[tuple[float, float], tuple[Path, xr.Dataset]] = {}
    for path in files:
        ds = open_solution(path)
        key = (float(ds["wavelength"]), float(ds["solar_zenith_angle"]))
        if key in by_key:
            raise ValueError(f"{by_key[key][0].name} and {path.name} both hold the solution for "
                             f"wavelength {key[0]} um and sun {key[1]} degrees: remove one")
        by_key[key] = (path, _with_run_coordinates(ds))

    wavelengths = sorted({k[0] for k in by_key})
    per_wavelength = []
    for wl in wavelengths:
        suns = sorted(k[1] for k in by_key if k[0] == wl)
        parts = [by_key[(wl, s)][1] for s in suns]
        per_wavelength.append(_concat(parts, "solar_zenith"))
    run = _concat(per_wavelength, "wavelength")
    run.attrs["source_files"] = " ".join(str(by_key[k][0]) for k in sorted(by_key))
    run.attrs.pop("source_file", None)
    return run


def _with_run_coordinates(ds: xr.Dataset) -> xr.Dataset:
    """The solution with its sun and wavelength as length-1 dimensions, and integer labels on
    ``level`` and ``layer`` so that solutions with different numbers of levels align."""
    wl, sza = ds["wavelength"], ds["solar_zenith_angle"]
    ds = ds.drop_vars(["wavelength", "solar_zenith_angle"])
    ds = ds.expand_dims(wavelength=[float(wl)], solar_zenith=[float(sza)])
    ds["solar_zenith"].attrs.update(sza.attrs)
    ds["wavelength"].attrs.update(wl.attrs)
    for dim in ("level", "layer"):
        if dim in ds.dims:
            ds = ds.assign_coords({dim: np.arange(1, ds.sizes[dim] + 1)})
            ds[dim].attrs["long_name"] = f"{dim} number, 1 at the top"
    return ds


def _concat(parts: list[xr.Dataset], dim: str) -> xr.Dataset:
    """Joins solutions along `dim`: data variables all along it, coordinates (heights,
    pressures, angles) only where they differ."""
    if len(parts) == 1:
        return parts[0]
    return xr.concat(parts, dim=dim, data_vars="all", coords="different", compat="equals",
                     join="outer", combine_attrs="drop_conflicts")
