"""Plots of a look-up table gathered from a sweep (``kestralund-sweep gather``).

A summary figure per axis of the table: the radiance I and the degree of linear polarization
leaving the top towards a nadir-looking sensor, and the net flux at the surface, against that
axis, one line per value of one other axis, every further axis at its first value. Cases that
failed or never ran hold NaN in the table: their lines break there (nothing is drawn across
them) and a marker at the foot of each panel shows where they are, counted in the title.

One case of the table can also be drawn with the per-solution plots of ``kestralund.plots``
(``case_solution`` takes it out). ``write_table_plots`` writes the PNG files and an index.
"""

from __future__ import annotations

import html
import os
import re
from pathlib import Path

import numpy as np
import xarray as xr
from matplotlib import colormaps
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
from matplotlib.lines import Line2D

from kestralund.plots import (_flux_unit, _radiance_unit, _solution_plots, _with_figure_sections,
                              title_of)
from kestralund.sweep_gather import STATUS_MEANINGS, case_solution

__all__ = ["open_table", "is_table", "table_axes", "table_quantities", "summary_figure",
           "parse_case", "resolve_case", "write_table_plots", "failed_cases", "axis_label"]

# Dimensions a case may hold several values of itself (the suns of one deck, the wavelengths of
# a coefficient file): axes of the table too, though not swept.
_INNER_DIMS = ("wavelength", "solar_zenith")
_AXIS_NAMES = {"wavelength": ("wavelength", "um"),
               "solar_zenith": ("solar zenith angle", "degrees")}
_DONE, _FAILED, _MISSING = 0, 1, 2


def is_table(ds: xr.Dataset) -> bool:
    return "swept_dimensions" in ds.attrs and "case_status" in ds


def open_table(path: str | os.PathLike) -> xr.Dataset:
    """The table at ``path``, lazily; refuses a netCDF file that is not a gathered table."""
    p = Path(path)
    try:
        ds = xr.open_dataset(p)
    except (OSError, ValueError) as err:
        raise ValueError(f"{p}: not a readable netCDF file ({err})") from err
    if not is_table(ds):
        ds.close()
        what = ("a solution file of one run: give its run directory"
                if "stokes_vector" in ds.variables else "not a look-up table")
        raise ValueError(f"{p}: {what} (a table, written by kestralund-sweep gather, has the "
                         "attribute swept_dimensions and the variable case_status)")
    return ds


def _swept(table: xr.Dataset) -> list[str]:
    return table.attrs["swept_dimensions"].split()


def table_axes(table: xr.Dataset) -> list[str]:
    """The swept dimensions, then the dimensions the cases held several values of."""
    swept = _swept(table)
    inner = set()
    for name in ("top_stokes", "stokes_vector", "net_flux"):
        if name in table:
            inner.update(table[name].dims)
    return swept + [d for d in _INNER_DIMS if d in inner and d not in swept]


def _has_radiance(table: xr.Dataset) -> bool:
    return "top_stokes" in table or ("stokes_vector" in table and "zenith_angle" in table.coords)


# ---------------------------------------------------------------------------------------------
# The quantities drawn


def _two_part_albedo(table: xr.Dataset, top: xr.DataArray, line: int,
                     azimuth: int) -> tuple[xr.DataArray, str]:
    """The upward field at the top for the deck's surface: over the two-part Lambert surface the
    stored field is the black surface's, and the deck's albedo rho is applied as for a single
    solution, I = I0 + rho T/(1 - rho SBAR), case by case."""
    kind = table["surface_type"] if "surface_type" in table else xr.DataArray(
        table.attrs.get("deck_surface_type", 1))
    two_part = (kind == 0) | (kind == -1)
    if not bool(two_part.any()):
        return top, ""
    rho = (table["surface_albedo"] if "surface_albedo" in table
           else xr.DataArray(float(table.attrs.get("deck_surface_albedo", 0.0))))
    if "second_part_stokes" not in table:
        if bool((rho.where(two_part, 0.0) > 0).any()):
            return top, "; black surface (the albedo's part is not in the table)"
        return top, ""
    t = table["second_part_stokes"].isel(level=0, line=line, azimuth=azimuth, drop=True)
    described = " ".join(str(table["second_part_stokes"].attrs.get(k, ""))
                         for k in ("long_name", "comment")).lower()
    if "flux factor" not in described and "flux_factor" not in described:
        t = t * (table["flux_factor"] if "flux_factor" in table else 1.0)
    sbar = table["sbar"] if "sbar" in table else 0.0
    composed = top + rho * t / (1.0 - rho * sbar)
    return xr.where(two_part & (rho > 0), composed, top), "; deck's albedo applied"


def _nadir_stokes(table: xr.Dataset) -> tuple[xr.DataArray, str]:
    """The Stokes vector leaving the top towards a nadir-looking sensor, and where it is from:
    the view table when there is one (its zenith closest to 0), else the solver's upward line
    closest to the vertical at the top level, on the principal plane's azimuth 0."""
    if "top_stokes" in table and "top_zenith" in table.coords:
        zen = np.asarray(table["top_zenith"].values, dtype=float)
        k = int(np.argmin(abs(zen)))
        stokes = table["top_stokes"].isel(top_zenith=k, top_azimuth=0, drop=True)
        where = "nadir" if zen[k] == 0 else f"{zen[k]:g} degrees from the nadir"
        return stokes.load(), f"view table top_stokes, sensor at {where}"
    theta = np.asarray(table["zenith_angle"].values, dtype=float)
    line = int(np.argmax(theta))
    if theta[line] <= 90.0:
        raise ValueError("the table holds no upward line at the top (zenith_angle above 90)")
    az = np.asarray(table["azimuth"].values, dtype=float)
    a = int(np.argmin(abs(az)))
    stokes = table["stokes_vector"].isel(level=0, line=line, azimuth=a, drop=True).load()
    stokes, note = _two_part_albedo(table, stokes, line, a)
    return stokes, (f"solver's field: upward line {180.0 - theta[line]:g} degrees from the "
                    f"nadir, azimuth {az[a]:g}{note}")


def _surface_values(values: xr.DataArray, height: xr.DataArray) -> xr.DataArray:
    """Each case's value at its own surface: its last level with a height (a case of fewer
    levels than the table's largest count holds NaN below its surface; without the heights, its
    last level with a value)."""
    values, height = xr.broadcast(values, height)
    values = values.transpose(..., "level")
    known = np.isfinite(height.transpose(*values.dims).values)
    last = known.shape[-1] - 1 - np.argmax(known[..., ::-1], axis=-1)
    picked = np.take_along_axis(values.values, last[..., None], axis=-1)[..., 0]
    picked = np.where(known.any(axis=-1), picked, np.nan)
    return xr.DataArray(picked, dims=values.dims[:-1],
                        coords={d: values[d] for d in values.dims[:-1] if d in values.coords})


def table_quantities(table: xr.Dataset) -> xr.Dataset:
    """I and the degree of linear polarization (%) towards the nadir at the top, the net flux at
    the surface and the cases' status, over the table's axes."""
    status = table["case_status"].load()
    out = xr.Dataset({"case_status": status})
    if _has_radiance(table):
        stokes, source = _nadir_stokes(table)
        i1, i2, i3 = (stokes.sel(stokes=s, drop=True) for s in ("I1", "I2", "I3"))
        out["radiance"] = i1 + i2
        with np.errstate(invalid="ignore", divide="ignore"):
            out["dolp"] = 100.0 * np.hypot(i1 - i2, i3) / out["radiance"]
        field = "top_stokes" if "top_stokes" in table else "stokes_vector"
        out.attrs.update(source=source, radiance_unit=_radiance_unit(table, field))
    if "net_flux" in table:
        flux = table["net_flux"].load()
        out["net_flux"] = _surface_values(flux, table["height"].load() if "height" in table
                                          else flux)
        out.attrs.update(flux_unit=_flux_unit(table, "net_flux"))
    if len(out.data_vars) == 1:
        raise ValueError("the table holds none of top_stokes, stokes_vector (with zenith_angle) "
                         "and net_flux: nothing to draw (gathered with --variables?)")
    out["point_status"] = status.broadcast_like(out)
    return out


# ---------------------------------------------------------------------------------------------
# Summary figures


def _unit_of(coord: xr.DataArray) -> str:
    unit = coord.attrs.get("units", "")
    return {"degree": "degrees", "1": ""}.get(unit, unit)


def _axis_name(table: xr.Dataset, name: str) -> tuple[str, str]:
    """('aerosol optical depth', ''), ('wind speed over the rough ocean', 'm/s'): the axis's
    meaning without the deck's line numbers, and its unit."""
    if name in _AXIS_NAMES:
        return _AXIS_NAMES[name]
    text = str(table[name].attrs.get("long_name", name))
    text = re.sub(r"^swept deck value [^:]*: ", "", text)
    text = re.sub(r"\s*\((lines?|flags?|types?) [^)]*\)", "", text).strip()
    unit = _unit_of(table[name])
    trailing = re.match(r"^(.*), ([^ ,]{1,10})$", text)
    if trailing and (not unit or trailing.group(2) == unit):
        text, unit = trailing.groups()
    return text, unit


def axis_label(table: xr.Dataset, name: str) -> str:
    """The axis's meaning and its unit in brackets."""
    text, unit = _axis_name(table, name)
    return f"{text} ({unit})" if unit else text


def _zipped(table: xr.Dataset, name: str) -> list[str]:
    """The other axes of a zip group: coordinates along the axis's dimension."""
    return [c for c in table.coords if c != name and table[c].dims == (name,)]


def _value_text(value) -> str:
    return f"{value:g}" if isinstance(value, (float, np.floating)) else str(value)


def _axis_value(table: xr.Dataset, name: str, k: int) -> str:
    """'0.44 um (rayleigh_tau 0.2428, ozone_c0 0.0043)': the value, its unit and the values
    zipped with it."""
    text = f"{_value_text(table[name].values[k])} {_axis_name(table, name)[1]}".strip()
    zipped = _zipped(table, name)
    if zipped:
        text += " (" + ", ".join(f"{c} {_value_text(table[c].values[k])}" for c in zipped) + ")"
    return text


def _positions(table: xr.Dataset, name: str) -> tuple[np.ndarray, list[str] | None]:
    values = table[name].values
    if values.dtype.kind in "fiu":
        return values.astype(float), None
    return np.arange(len(values), dtype=float), [str(v) for v in values]


def _status_counts(status: np.ndarray) -> str:
    failed, missing = int((status == _FAILED).sum()), int((status == _MISSING).sum())
    if not failed and not missing:
        return "all done"
    return f"{failed} failed, {missing} missing"


def summary_figure(table: xr.Dataset, quantities: xr.Dataset, axis: str,
                   hue: str | None = None) -> Figure:
    """I and degree of linear polarization at the top towards the nadir and the net flux at the
    surface against ``axis``, one line per value of ``hue``, every other axis at its first value.
    """
    axes = table_axes(table)
    fixed = {d: 0 for d in axes if d not in (axis, hue)}
    q = quantities.isel(fixed) if fixed else quantities
    status = q["point_status"]
    case_status = quantities["case_status"].isel({d: k for d, k in fixed.items()
                                                  if d in quantities["case_status"].dims})
    hue_values = range(table.sizes[hue]) if hue else [None]
    x, ticks = _positions(table, axis)

    rows = []
    if "radiance" in q:
        rows += [("radiance", f"I at the top, nadir view\n({q.attrs['radiance_unit']})"),
                 ("dolp", "degree of linear polarization\nat the top, nadir view (%)")]
    if "net_flux" in q:
        rows.append(("net_flux", f"net flux at the surface\n({q.attrs['flux_unit']})"))
    colors = _colors(len(hue_values))
    handles = [Line2D([], [], color=colors[j], marker="o", ms=4,
                      label=_axis_value(table, hue, k) if hue else "every case along the axis")
               for j, k in enumerate(hue_values)]
    for code, marker, text in ((_FAILED, "x", "failed case: no value (grey strip)"),
                               (_MISSING, "o", "missing case: never ran (grey strip)")):
        if (status.values == code).any():
            handles.append(Line2D([], [], color="0.3", ls="none", marker=marker, ms=8, mew=2,
                                  mfc="none", label=text))
    widest = max(len(h.get_label()) for h in handles)
    ncol = max(1, min(len(handles), 6, 110 // (widest + 6)))
    legend_height = 0.45 + 0.22 * -(-len(handles) // ncol)  # inches
    fig = Figure(figsize=(11, 1.3 + legend_height + 3 * len(rows)), layout="constrained")
    FigureCanvasAgg(fig)
    grid = fig.add_gridspec(len(rows) + 1, 1, height_ratios=[legend_height / 3]
                            + [1] * len(rows))
    legend_ax = fig.add_subplot(grid[0])
    legend_ax.axis("off")
    panels = [fig.add_subplot(grid[r + 1]) for r in range(len(rows))]
    for ax in panels[:-1]:
        ax.sharex(panels[-1])
        ax.tick_params(labelbottom=False)
    for j, k in enumerate(hue_values):
        sel = {hue: k} if hue else {}
        line_status = np.asarray(status.isel(sel).transpose(axis).values)
        for ax, (name, _) in zip(panels, rows):
            y = np.asarray(q[name].isel(sel).transpose(axis).values, dtype=float)
            ax.plot(x, y, color=colors[j], marker="o", ms=4, lw=1.5)
            for code, marker in ((_FAILED, "x"), (_MISSING, "o")):
                bad = line_status == code
                if bad.any():
                    ax.plot(x[bad], np.full(bad.sum(), 0.03 + 0.035 * (j % 6)),
                            transform=ax.get_xaxis_transform(), ls="none", marker=marker,
                            ms=8, mew=2, color=colors[j], mfc="none")
    for ax, (_, ylabel) in zip(panels, rows):
        ax.set_ylabel(ylabel)
        ax.grid(alpha=0.3)
    if bool((status.values != _DONE).any()):
        # A strip at the foot of each panel, below every value, holds the marks of the cases
        # without one, so that a mark is never read as a value.
        f = 0.03 + 0.035 * (min(len(hue_values), 6) - 1) + 0.04
        for ax in panels:
            lo, hi = ax.get_ylim()
            bottom = lo - f / (1 - f) * (hi - lo)
            ax.set_ylim(bottom, hi)
            ax.axhspan(bottom, lo, color="0.5", alpha=0.12, lw=0)
    if "net_flux" in q and bool((q["net_flux"] < 0).any()):
        panels[-1].axhline(0, color="0.6", lw=0.6)
    zipped = _zipped(table, axis)
    panels[-1].set_xlabel(axis_label(table, axis) + (
        f"; {' and '.join(zipped)} change{'s' if len(zipped) == 1 else ''} with it (zipped)"
        if zipped else ""))
    if ticks is not None:
        panels[-1].set_xticks(x, ticks)
    elif len(x) and np.all(x > 0) and x.max() / x.min() > 50:
        panels[-1].set_xscale("log")
    if hue:
        title = f"one line per {axis_label(table, hue)}"
    else:
        title = None
    legend_ax.legend(handles=handles, loc="center", ncol=ncol,
                     fontsize=9, frameon=False, title=title, title_fontsize=9)

    rest = ", ".join(f"{_axis_name(table, d)[0]} = {_axis_value(table, d, 0)}" for d in fixed)
    in_table = np.asarray(table["case_status"].values)
    counts = (f"cases drawn: {case_status.size}, {_status_counts(case_status.values)}; "
              f"in the table: {in_table.size}, {_status_counts(in_table)}")
    heading = f"Look-up table against {axis_label(table, axis)}"
    lines = [heading]
    if "source" in q.attrs:
        lines.append(f"I and polarization from the {q.attrs['source']}")
    if rest:
        lines.append(f"other axes at their first value: {rest}")
    lines.append(counts)
    fig.suptitle("\n".join(lines), fontsize=11)
    return fig


def _colors(n: int) -> list:
    if n <= 10:
        palette = ["tab:blue", "tab:orange", "tab:green", "tab:red", "tab:purple", "tab:brown",
                   "tab:pink", "tab:gray", "tab:olive", "tab:cyan"]
        return [palette[k % len(palette)] for k in range(n)]
    return [colormaps["viridis"](k / max(n - 1, 1) * 0.9) for k in range(n)]


def _hue_for(table: xr.Dataset, axis: str) -> str | None:
    """The axis after ``axis`` (round the list) that has more than one value."""
    axes = table_axes(table)
    k = axes.index(axis)
    for other in axes[k + 1:] + axes[:k]:
        if table.sizes[other] > 1:
            return other
    return None


# ---------------------------------------------------------------------------------------------
# One case


def parse_case(text: str) -> dict[str, str]:
    """'wavelength=0.55,suns=30' -> {'wavelength': '0.55', 'suns': '30'}."""
    where = {}
    for part in filter(None, (p.strip() for p in text.split(","))):
        name, sep, value = part.partition("=")
        if not sep or not name.strip() or not value.strip():
            raise ValueError(f"--case {text}: write axis=value, separated by commas")
        where[name.strip()] = value.strip()
    if not where:
        raise ValueError("--case: name the case as axis=value,...")
    return where


def _match(coord: xr.DataArray, value: str) -> int:
    values = coord.values
    if values.dtype.kind in "fiu":
        try:
            target = float(value)
        except ValueError:
            raise ValueError(f"{coord.name}={value}: not a number") from None
        hits = np.flatnonzero(np.isclose(values.astype(float), target, rtol=1e-6, atol=1e-9))
    else:
        hits = np.flatnonzero([str(v) == value for v in values])
    if not len(hits):
        listed = ", ".join(_value_text(v) for v in values)
        raise ValueError(f"{coord.name}={value}: not a value of the table ({listed})")
    return int(hits[0])


def resolve_case(table: xr.Dataset, where: dict[str, str]) -> dict[str, int]:
    """The position along each axis of the case named by ``where``: an axis by its dimension's
    name, by the sweep's name (suns), or by an axis zipped with it (rayleigh_tau=0.0973)."""
    axes = table_axes(table)
    aliases = {"suns": "solar_zenith"}
    picked: dict[str, int] = {}
    for name, value in where.items():
        name = aliases.get(name, name)
        if name in axes:
            dim = name
        elif name in table.coords and table[name].ndim == 1 and table[name].dims[0] in axes:
            dim = table[name].dims[0]
        else:
            raise ValueError(f"{name}: not an axis of the table (its axes: {', '.join(axes)})")
        k = _match(table[name], value)
        if picked.get(dim, k) != k:
            raise ValueError(f"{name}={value}: another value of {dim} was named already")
        picked[dim] = k
    missing = [d for d in _swept(table) if d not in picked]
    if missing:
        raise ValueError(f"--case: name a value of {', '.join(missing)} too")
    return picked


def _case_directory(table: xr.Dataset, picked: dict[str, int]) -> str:
    """The case's run directory; refuses a case that failed or never ran."""
    pos = {d: k for d, k in picked.items() if d in _swept(table)}
    status = int(table["case_status"].isel(pos).values)
    directory = str(table["case_directory"].isel(pos).values)
    if status != _DONE:
        label = ", ".join(f"{d}={_value_text(table[d].values[k])}" for d, k in picked.items())
        raise ValueError(f"the case {label} ({directory}) is {STATUS_MEANINGS[status]}: it "
                         "holds no solution to draw")
    return directory


def _case_solutions(table: xr.Dataset, picked: dict[str, int]):
    """(file name base, solution) of every solution of the case: one per value of each axis the
    case held several of and that was not named."""
    where = {d: table[d].values[k] for d, k in picked.items()}
    base = Path(_case_directory(table, picked)).name
    open_dims = [d for d in table_axes(table) if d not in picked]
    combos = [{}]
    for d in open_dims:
        combos = [dict(c, **{d: v}) for c in combos for v in table[d].values]
    for extra in combos:
        name = base + "".join(f".{'w' if d == 'wavelength' else 's'}{_value_text(v)}"
                              for d, v in extra.items() if table.sizes[d] > 1)
        yield name, case_solution(table, **where, **extra)


# ---------------------------------------------------------------------------------------------
# The files


def write_table_plots(table_path: str | os.PathLike, out_dir: str | os.PathLike | None = None,
                      cases: list[str] | tuple[str, ...] = ()) -> tuple[Path, list[Path]]:
    """Writes the summary figures of the table (one per axis of more than one value) and the
    plots of each case named in ``cases`` ('axis=value,...') into ``out_dir`` (default
    ``<table name>-plots`` beside the table), and ``index.html`` listing them; returns the
    index's path and the PNGs'."""
    path = Path(table_path)
    table = open_table(path)
    try:
        picked = [resolve_case(table, parse_case(c)) for c in cases]  # refuse before drawing
        for where in picked:
            _case_directory(table, where)
        out = Path(out_dir) if out_dir is not None else path.with_name(f"{path.stem}-plots")
        out.mkdir(parents=True, exist_ok=True)
        quantities = table_quantities(table)
        axes = [d for d in table_axes(table) if table.sizes[d] > 1] or table_axes(table)[:1]
        drawn = " and ".join(
            text for name, text in (("radiance", "I and degree of linear polarization at the "
                                                 "top (nadir view)"),
                                    ("net_flux", "net flux at the surface"))
            if name in quantities)
        written: list[Path] = []
        summary = []
        for axis in axes:
            hue = _hue_for(table, axis)
            name = f"lut.{axis}.png"
            summary_figure(table, quantities, axis, hue).savefig(out / name, dpi=100)
            written.append(out / name)
            per = f", one line per {hue}" if hue else ""
            summary.append((name, f"{drawn} against {axis}{per}"))
        sections = [("Summary", "the table against each of its axes", summary)]
        for where in picked:
            for base, ds in _case_solutions(table, where):
                rows = []
                for suffix, text, make in _solution_plots(ds):
                    name = f"{base}.{suffix}.png"
                    try:
                        fig = make()
                    except KeyError as err:
                        raise ValueError(f"{path}: no variable {err} for the plots of the case "
                                         f"{base} (the table was gathered with --variables?)"
                                         ) from None
                    fig.savefig(out / name, dpi=100)
                    written.append(out / name)
                    rows.append((name, text))
                sections.append((f"Case {base}", title_of(ds), rows))
        index = out / "index.html"
        index.write_text(_index_html(path, table, sections), encoding="utf-8")
    finally:
        table.close()
    return index, written


def failed_cases(table: xr.Dataset) -> list[str]:
    """'cases/c0007 (wavelength 0.44, ...): failed' for every case not done."""
    status = np.asarray(table["case_status"].values)
    dims = _swept(table)
    out = []
    for idx in zip(*np.nonzero(status != _DONE)):
        values = ", ".join(f"{d} {_value_text(table[d].values[k])}" for d, k in zip(dims, idx))
        directory = table["case_directory"].values[idx]
        out.append(f"{directory} ({values}): {STATUS_MEANINGS[int(status[idx])]}")
    return out


def _index_html(path: Path, table: xr.Dataset, sections) -> str:
    e = html.escape
    dims = ", ".join(f"{d} {table.sizes[d]}" for d in _swept(table))
    status = np.asarray(table["case_status"].values)
    parts = ["<!DOCTYPE html>", "<html><head><meta charset='utf-8'>",
             f"<title>Plots of the look-up table {e(str(path))}</title>",
             "<style>body{font-family:sans-serif;max-width:1200px;margin:auto}"
             "img{max-width:100%;border:1px solid #ccc}li{margin-bottom:1em}"
             ".bad{color:#a00}</style>",
             "</head><body>", f"<h1>Plots of the look-up table {e(str(path))}</h1>",
             f"<p>{status.size} cases over {e(dims)}: {e(_status_counts(status))}. Radiances "
             "per unit solar irradiance normal to the beam when the deck's solar flux is 1; "
             "fluxes through a horizontal surface positive downward.</p>"]
    bad = failed_cases(table)
    if bad:
        parts.append("<p class='bad'>Cases without a value (NaN in the table, marked in the "
                     "grey strip at the foot of each panel):</p><ul class='bad'>")
        parts.extend(f"<li>{e(b)}</li>" for b in bad)
        parts.append("</ul>")
    return _with_figure_sections(parts, sections)
