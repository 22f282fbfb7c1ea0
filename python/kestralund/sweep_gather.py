"""The look-up table of a sweep: every case's solutions in one netCDF file whose leading
dimensions are the sweep's axes.

Each case is read with ``open_run`` (its suns and wavelengths combined); a dimension the sweep
itself spans (``wavelength``, or ``solar_zenith`` for a ``suns`` axis) is taken from the
sweep. The cases are laid out in plan order, which is the row-major order of the dimensions, so
every variable is the cases' values reshaped. Cases that failed or never ran hold NaN and are
named by ``case_status`` (0 done, 1 failed, 2 missing), ``case_exit_code`` and
``case_directory``: nothing is dropped silently. The number of levels follows the optical
depth, so ``level`` and ``layer`` take the largest count and shorter cases hold NaN at the end
(``height`` tells where each case's surface is).
"""

from __future__ import annotations

import os
import sys
from pathlib import Path
from typing import Any

import numpy as np
import xarray as xr

from kestralund.data import open_run
from kestralund.deck import Deck
from kestralund.sweep import DONE, FAILED, SUN_DIMENSION, Plan, SweepError, case_status, \
    failure_reason

__all__ = ["gather", "write_table", "case_solution", "STATUS_MEANINGS"]

STATUS_MEANINGS = ("done", "failed", "missing")
_STATUS_VARS = ("case_status", "case_exit_code", "case_directory")


def _load_case(directory: Path, sweep_dims: list[str],
               variables: list[str] | None) -> xr.Dataset:
    ds = open_run(directory)
    for dim in ("wavelength", SUN_DIMENSION):
        if dim in sweep_dims and dim in ds.dims:
            if ds.sizes[dim] != 1:
                raise SweepError(f"{directory}: {ds.sizes[dim]} values of {dim} in one case, "
                                 f"while the sweep spans {dim} itself")
            ds = ds.isel({dim: 0}, drop=True)
    if variables is not None:
        missing = [v for v in variables if v not in ds.variables]
        if missing:
            raise SweepError(f"no variable {', '.join(missing)} in {directory} (ncdump -h shows "
                             "them)")
        ds = ds[variables]
    ds.attrs.pop("source_files", None)
    return ds


def _placeholder(template: xr.Dataset) -> xr.Dataset:
    """A case that holds nothing: the template's layout, every number NaN (its labels kept)."""
    out = template.copy(deep=True)
    for name, var in list(out.variables.items()):
        if name in out.indexes:
            continue
        if var.dtype.kind in "fiub":
            out[name] = var.astype(float).copy(data=np.full(var.shape, np.nan))
    return out


def gather(plan: Plan, variables: list[str] | None = None,
           stream=None) -> xr.Dataset:
    """The look-up table of a planned sweep, in memory."""
    stream = stream or sys.stderr
    dims = plan.doc["dimensions"]
    dim_names = [d["name"] for d in dims]
    sizes = [len(d["values"][d["axes"][0]]) for d in dims]
    status = np.full(len(plan.cases), 2, dtype=np.int8)
    exit_code = np.full(len(plan.cases), -1, dtype=np.int32)
    parts: list[xr.Dataset | None] = []
    for i, directory in enumerate(plan.cases):
        s, code = case_status(directory)
        exit_code[i] = -1 if code is None else code
        if s == DONE:
            try:
                parts.append(_load_case(directory, dim_names, variables))
                status[i] = 0
                continue
            except (OSError, ValueError) as err:
                print(f"kestralund-sweep: {plan.case_label(i)}: unreadable: {err}", file=stream)
                s = FAILED
        if s == FAILED:
            status[i] = 1
        parts.append(None)
    template = next((p for p in parts if p is not None), None)
    if template is None:
        raise SweepError(f"no case of {plan.directory} is done: nothing to gather "
                         "(kestralund-sweep status shows why)")
    empty = _placeholder(template)
    joined = xr.concat([p if p is not None else empty for p in parts], dim="case",
                       data_vars="all", coords="different", compat="equals", join="outer",
                       combine_attrs="drop_conflicts")

    # Plan order is the row-major order of the dimensions: reshape the case dimension into them.
    out = xr.Dataset(attrs=joined.attrs)
    for name, var in joined.variables.items():
        if name in joined.indexes and name != "case":
            out.coords[name] = var
            continue
        if "case" not in var.dims:
            target = out.coords if name in joined.coords else out
            target[name] = var
            continue
        var = var.transpose("case", *[d for d in var.dims if d != "case"])
        new = xr.Variable(dim_names + list(var.dims[1:]),
                          var.values.reshape(sizes + list(var.shape[1:])), attrs=var.attrs)
        if name in joined.coords:
            out.coords[name] = new
        else:
            out[name] = new

    fields = Deck.fields()
    for d in dims:
        for k, axis in enumerate(d["axes"]):
            coord = xr.Variable((d["name"],), np.asarray(d["values"][axis]),
                                attrs={"long_name": f"swept deck value {axis}: "
                                                    f"{fields.get(axis, axis)}"})
            if axis == "suns":
                coord.attrs.update(long_name="solar zenith angle (swept deck value suns)",
                                   units="degree", standard_name="solar_zenith_angle")
            elif axis == "wavelength":
                coord.attrs.update(units="um", standard_name="radiation_wavelength")
            out.coords[d["name"] if k == 0 else axis] = coord

    shape = tuple(sizes)
    out["case_status"] = (dim_names, status.reshape(shape), {
        "long_name": "outcome of the case's run",
        "flag_values": np.arange(3, dtype=np.int8),
        "flag_meanings": " ".join(STATUS_MEANINGS),
        "comment": "The values of a failed (the program stopped, see case_exit_code and the "
                   "case's stderr.txt) or missing (never ran, or still running) case are NaN."})
    out["case_exit_code"] = (dim_names, exit_code.reshape(shape), {
        "long_name": "exit status of the program in the case (-1: it never ended)"})
    out["case_directory"] = (dim_names, np.array([str(p.relative_to(plan.directory))
                                                  for p in plan.cases],
                                                 dtype=object).reshape(shape),
                             {"long_name": "run directory of the case, relative to the sweep "
                                           "directory"})
    n_done = int((status == 0).sum())
    out.attrs.update({
        "title": "look-up table of a parameter sweep of the program",
        "sweep_directory": str(plan.directory),
        "sweep_file": plan.doc["sweep_file"],
        "base_deck": plan.doc["base"],
        "swept_dimensions": " ".join(dim_names),
        "set_values": " ".join(f"{k}={v}" for k, v in plan.doc["set"].items()) or "none",
        "cases": len(plan.cases),
        "cases_done": n_done,
        "cases_failed": int((status == 1).sum()),
        "cases_missing": int((status == 2).sum()),
    })
    return out


def write_table(table: xr.Dataset, path: str | os.PathLike) -> Path:
    """Writes the table as netCDF-4 (numbers compressed), under a temporary name renamed when
    complete."""
    p = Path(path)
    tmp = p.with_name(f".{p.name}.tmp.{os.getpid()}")
    encoding: dict[str, dict[str, Any]] = {}
    for name, var in table.variables.items():
        if var.dtype.kind == "f" and var.ndim > 0:
            encoding[name] = {"zlib": True, "complevel": 4, "_FillValue": np.nan}
    try:
        table.to_netcdf(tmp, engine="netcdf4", encoding=encoding)
        os.replace(tmp, p)
    finally:
        tmp.unlink(missing_ok=True)
    return p


def gather_command(plan: Plan, output: str | None, variables: list[str] | None,
                   allow_missing: bool) -> int:
    table = gather(plan, variables)
    path = write_table(table, output or plan.directory / "lut.nc")
    done, failed, missing = (table.attrs[k] for k in ("cases_done", "cases_failed",
                                                      "cases_missing"))
    dims = ", ".join(f"{d} {table.sizes[d]}" for d in table.attrs["swept_dimensions"].split())
    print(f"kestralund-sweep: {path}: {done} of {table.attrs['cases']} cases ({dims})",
          file=sys.stderr)
    if failed or missing:
        print(f"kestralund-sweep: {failed} failed and {missing} missing cases hold NaN "
              "(case_status says which)", file=sys.stderr)
        for i, c in enumerate(plan.cases):
            if case_status(c)[0] == FAILED:
                print(f"  failed: {plan.case_label(i)}: {failure_reason(c)}", file=sys.stderr)
        return 0 if allow_missing else 1
    return 0


def case_solution(table: xr.Dataset | str | os.PathLike, **where: Any) -> xr.Dataset:
    """One case of a look-up table as ``open_solution`` gives a solution, for the plots of
    ``kestralund.plots``: ``where`` names a value of every swept dimension (and of
    ``wavelength``/``solar_zenith`` when the cases had several). The NaN levels a shorter case
    was padded with are dropped."""
    if not isinstance(table, xr.Dataset):
        table = xr.open_dataset(table)
    dims = table.attrs["swept_dimensions"].split()
    missing = [d for d in dims if d not in where]
    if missing:
        raise KeyError(f"name a value of {', '.join(missing)}")
    ds = table.sel(where)
    status = int(ds["case_status"])
    if status != 0:
        raise ValueError(f"the case {ds['case_directory'].item()} is "
                         f"{STATUS_MEANINGS[status]}: it holds no solution")
    ds = ds.drop_vars([v for v in _STATUS_VARS if v in ds.variables])
    for dim in ("level", "layer"):
        height = "height" if dim == "level" else "layer_top_height"
        if dim in ds.dims and height in ds.variables:
            ds = ds.isel({dim: np.flatnonzero(np.isfinite(ds[height].values))})
    # Back to the names of a single solution: one sun, one wavelength, as scalars.
    for dim in ("wavelength", SUN_DIMENSION):
        if dim in ds.dims and ds.sizes[dim] == 1:
            ds = ds.squeeze(dim)
    if SUN_DIMENSION in ds.coords and ds[SUN_DIMENSION].ndim == 0:
        ds = ds.rename({SUN_DIMENSION: "solar_zenith_angle"})
    return ds
