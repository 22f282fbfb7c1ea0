"""Plots of one solution (one sun at one wavelength), drawn with matplotlib's Agg canvas.

Every function takes a solution as ``open_solution`` returns it and gives a
``matplotlib.figure.Figure``; ``write_plots`` writes the PNG files of a run and an index.
Nothing here touches pyplot or the global backend, so the module is safe to import anywhere.

Conventions of the figures (those of the program's files): azimuth measured from the
direction the solar beam travels (0 = the sun's side at the surface, the glint side at the
top); view zenith angles are the observer's (at the surface from the zenith, looking up; at the
top from the nadir, looking down); Q = I1 - I2 with I1 in the meridian plane; U/I is I3/I in
the program's sign (the reference sign is U = -I3); the degree of linear polarization is
sqrt(Q^2 + U^2)/I.
"""

from __future__ import annotations

import html
import math
import os
from pathlib import Path

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
from matplotlib.ticker import (FixedLocator, FormatStrFormatter, LogLocator, NullFormatter)

__all__ = ["plane_figure", "sky_map_figure", "flux_figure", "aureole_figure", "write_plots",
           "title_of"]

_SURFACES = {0: "Lambert", 1: "Lambert", 2: "ice", 3: "rough ocean", 4: "mirror"}


# ---------------------------------------------------------------------------------------------
# Labels


def _scalar(ds, name, default=None):
    if name not in ds:
        return default
    value = np.asarray(ds[name].values).ravel()
    return value[0].item() if value.size else default


def _surface_text(ds) -> str:
    kind = _scalar(ds, "surface_type", ds.attrs.get("deck_surface_type"))
    kind = 0 if kind == -1 else kind
    albedo = _scalar(ds, "surface_albedo", ds.attrs.get("deck_surface_albedo"))
    name = _SURFACES.get(kind, f"type {kind}")
    if kind in (0, 1, 2) and albedo is not None:
        return f"{name} surface, albedo {albedo:g}"
    wind = _scalar(ds, "wind_speed", ds.attrs.get("deck_wind_speed"))
    if kind == 3 and wind is not None:
        return f"rough ocean, wind {wind:g} m/s"
    return f"{name} surface"


def title_of(ds) -> str:
    """'0.55 um, sun at 30 degrees, Lambert surface, albedo 0.1': what the solution is."""
    wl = _scalar(ds, "wavelength", ds.attrs.get("wavelength_um"))
    sza = _scalar(ds, "solar_zenith_angle", ds.attrs.get("solar_zenith_angle_deg"))
    return f"{wl:.4g} um, sun at {sza:g} degrees zenith, {_surface_text(ds)}"


def _radiance_unit(ds, name) -> str:
    unit = ds[name].attrs.get("units", "") if name in ds else ""
    if unit in ("sr-1", ""):
        return "sr$^{-1}$, per unit solar irradiance"
    return unit


def _flux_unit(ds, name) -> str:
    unit = ds[name].attrs.get("units", "1") if name in ds else "1"
    return "per unit solar irradiance" if unit == "1" else unit


# ---------------------------------------------------------------------------------------------
# The field on the solver's lines


def _is_two_part(ds) -> bool:
    return _scalar(ds, "surface_type", ds.attrs.get("deck_surface_type")) in (0, -1)


def line_field(ds):
    """The diffuse Stokes vector on the solver's lines [level, line, azimuth, stokes] for the
    deck's surface, and a note saying what it is. For the two-part Lambert surface the stored
    field is that of the black surface; with the second part in the file the deck's albedo rho
    is applied, I = I0 + rho T/(1 - rho SBAR) with T the second part times the flux factor."""
    field = np.asarray(ds["stokes_vector"].values, dtype=float)
    if not _is_two_part(ds):
        return field, ""
    rho = _scalar(ds, "surface_albedo", 0.0) or 0.0
    if "second_part_stokes" in ds and rho > 0:
        t = np.asarray(ds["second_part_stokes"].values, dtype=float)
        described = " ".join(str(ds["second_part_stokes"].attrs.get(k, ""))
                             for k in ("long_name", "comment")).lower()
        if "flux factor" not in described and "flux_factor" not in described:
            t = t * _scalar(ds, "flux_factor", 1.0)
        sbar = _scalar(ds, "sbar", 0.0)
        return field + rho * t / (1.0 - rho * sbar), f"albedo {rho:g} applied"
    if rho == 0:
        return field, ""
    return field, "black surface (first part of the two-part solution)"


def _plane_curves(ds, at_top: bool):
    """View zenith (signed: + azimuth 0 or 90, - azimuth 180 or 270) and I, Q/I, U/I, DoLP in
    the principal and the perpendicular plane, at the top (upward lines) or the surface
    (downward lines)."""
    field, note = line_field(ds)
    theta = np.asarray(ds["zenith_angle"].values, dtype=float)
    downward = theta < 90.0
    level = 0 if at_top else field.shape[0] - 1
    lines = ~downward if at_top else downward
    view = (180.0 - theta if at_top else theta)[lines]
    az = np.asarray(ds["azimuth"].values, dtype=float)
    s = field[level][lines]  # [line, azimuth, stokes]

    def at(a):
        k = int(np.argmin(abs(az - a)))
        return s[:, k, :] if abs(az[k] - a) < 1e-6 else None

    planes = {}
    for plane, (plus, minus) in {"principal": (0.0, 180.0), "perpendicular": (90.0, 90.0)}.items():
        sp, sm = at(plus), at(minus)
        if sp is None or sm is None:
            continue
        sm = sm.copy()
        if plane == "perpendicular":  # azimuth 270: I1, I2 even, I3, I4 odd about the sun's plane
            sm[:, 2:] = -sm[:, 2:]
        x = np.concatenate([-view[::-1], view])
        st = np.concatenate([sm[::-1], sp])
        order = np.argsort(x)
        x, st = x[order], st[order]
        i = st[:, 0] + st[:, 1]
        with np.errstate(invalid="ignore", divide="ignore"):
            q = (st[:, 0] - st[:, 1]) / i
            u = st[:, 2] / i
        planes[plane] = (x, i, 100 * q, 100 * u, 100 * np.hypot(q, u))
    return planes, note


def plane_figure(ds, at_top: bool) -> Figure:
    """I, Q/I, U/I and the degree of linear polarization against the view zenith angle in the
    principal and the perpendicular planes, at the top of the atmosphere or at the surface."""
    planes, note = _plane_curves(ds, at_top)
    sza = _scalar(ds, "solar_zenith_angle", 0.0)
    fig = Figure(figsize=(11, 8), layout="constrained")
    FigureCanvasAgg(fig)
    grid = fig.add_gridspec(3, 2, height_ratios=[0.12, 1, 1])
    legend_ax = fig.add_subplot(grid[0, :])
    legend_ax.axis("off")
    axes = np.array([[fig.add_subplot(grid[r, c]) for c in range(2)] for r in (1, 2)])
    for ax in axes[0]:
        ax.sharex(axes[1, 0])
        ax.tick_params(labelbottom=False)
    axes[1, 1].sharex(axes[1, 0])
    unit = _radiance_unit(ds, "stokes_vector")
    ylabels = [f"I = I1 + I2 ({unit})", "Q/I = (I1 - I2)/I (%)",
               "U/I = I3/I (%), program's sign (U$_{ref}$ = -I3)",
               "degree of linear polarization (%)"]
    styles = {"principal": dict(color="tab:blue", marker="o", ms=3,
                                label="principal plane (+: azimuth 0, -: azimuth 180)"),
              "perpendicular": dict(color="tab:orange", marker="s", ms=3, ls="--",
                                    label="perpendicular plane (+: azimuth 90, -: azimuth 270)")}
    for k, ax in enumerate(axes.flat):
        for plane, curves in planes.items():
            ax.plot(curves[0], curves[k + 1], **styles[plane])
        ax.set_ylabel(ylabels[k])
        ax.grid(alpha=0.3)
        if k in (1, 2):
            ax.axhline(0, color="0.6", lw=0.6)
        if at_top:
            ax.axvline(sza, color="goldenrod", ls=":", lw=1.5,
                       label=f"glint direction (azimuth 0, {sza:g} degrees)")
            ax.axvline(-sza, color="firebrick", ls=":", lw=1.5,
                       label=f"backscatter, sun behind the sensor (azimuth 180, {sza:g} degrees)")
        else:
            ax.axvline(sza, color="goldenrod", lw=2.5, alpha=0.7,
                       label=f"sun (azimuth 0, zenith {sza:g} degrees)")
    axes[0, 0].set_ylim(bottom=0)
    for ax in axes[1]:
        ax.set_xlim(-90, 90)
        ax.set_xticks(range(-90, 91, 30))
        ax.set_xlabel("view angle of the sensor from the nadir (degrees)" if at_top else
                      "view zenith angle of the observer (degrees)")
    handles, labels = axes[0, 0].get_legend_handles_labels()
    legend_ax.legend(handles, labels, loc="center", ncol=2, fontsize=9, frameon=False)
    where = "top of the atmosphere, upward light" if at_top else "surface, downward light"
    extra = f"; {note}" if note else ""
    fig.suptitle(f"Diffuse radiance at the {where}{extra}\n{title_of(ds)}")
    return fig


# ---------------------------------------------------------------------------------------------
# Sky maps from the view tables


def has_view_table(ds, side: str) -> bool:
    return f"{side}_stokes" in ds and f"{side}_zenith" in ds and f"{side}_azimuth" in ds


def sky_map_figure(ds, side: str) -> Figure:
    """Polar maps of I and the degree of linear polarization over the deck's view grid at the
    top or the bottom ('top', 'bottom'); radius the view zenith angle, angle the azimuth from
    the solar beam's direction (mirrored from 0-180 to 180-360)."""
    zen = np.asarray(ds[f"{side}_zenith"].values, dtype=float)
    az = np.asarray(ds[f"{side}_azimuth"].values, dtype=float)
    st = np.asarray(ds[f"{side}_stokes"].transpose(f"{side}_azimuth", f"{side}_zenith",
                                                   "stokes").values, dtype=float)
    zorder, aorder = np.argsort(zen), np.argsort(az)
    zen, az, st = zen[zorder], az[aorder], st[aorder][:, zorder]
    i = st[..., 0] + st[..., 1]
    with np.errstate(invalid="ignore", divide="ignore"):
        dolp = 100 * np.hypot(st[..., 0] - st[..., 1], st[..., 2]) / i
    # The other half of the sky (I and DoLP are even about the sun's plane), then a finer
    # azimuth grid, linear between the table's azimuths, so that the map is drawn round.
    mirror = (az > 0) & (az < 180)
    half_az = np.concatenate([az, 360 - az[mirror][::-1]])
    fine_az = np.arange(half_az[0], half_az[-1] + 1e-9, 2.0) if len(half_az) > 1 else half_az
    if az[0] == 0 and az[-1] == 180:  # a whole circle: close it at 360
        half_az = np.append(half_az, 360.0)
        fine_az = np.arange(0.0, 360.0 + 1e-9, 2.0)

    def full(v):
        whole = np.concatenate([v, v[mirror][::-1]])
        if len(whole) < len(half_az):
            whole = np.vstack([whole, v[:1]])
        by_az = np.stack([np.interp(fine_az, half_az, whole[:, k]) for k in range(len(zen))],
                         axis=1)
        return np.stack([np.interp(fine_zen, zen, row) for row in by_az])

    fine_zen = np.arange(zen[0], zen[-1] + 1e-9, 0.5) if len(zen) > 1 else zen

    sza = _scalar(ds, "solar_zenith_angle", 0.0)
    fig = Figure(figsize=(12, 5.8), layout="constrained")
    FigureCanvasAgg(fig)
    unit = _radiance_unit(ds, f"{side}_stokes")
    zz, aa = np.meshgrid(fine_zen, np.radians(fine_az))
    for k, (values, label, cmap) in enumerate(
            [(full(i), f"I ({unit})", "viridis"),
             (full(dolp), "degree of linear polarization (%)", "magma")]):
        ax = fig.add_subplot(1, 2, k + 1, projection="polar")
        ax.set_theta_zero_location("N")
        ax.set_theta_direction(1 if side == "bottom" else -1)
        mesh = ax.pcolormesh(aa, zz, values, shading="nearest", cmap=cmap, antialiased=False,
                             edgecolors="none", rasterized=True)
        ax.set_rlim(0, max(90.0, zen.max()) if zen.max() > 80 else zen.max())
        ax.set_rlabel_position(112)
        ax.grid(alpha=0.4)
        cbar = fig.colorbar(mesh, ax=ax, shrink=0.8, pad=0.08)
        cbar.set_label(label)
        if side == "bottom":
            ax.plot([0], [sza], marker="*", ms=18, color="gold", mec="k", label="sun")
        else:
            ax.plot([0], [sza], marker="*", ms=14, color="gold", mec="k",
                    label="glint direction (azimuth 0)")
            ax.plot([math.pi], [sza], marker="o", ms=9, color="none", mec="red",
                    label="backscatter (azimuth 180)")
        ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.06), fontsize=8, ncol=2)
    fig.text(0.5, 0.01, "radius: view zenith angle (degrees, rings every 10); angle: azimuth "
             "from the direction the solar beam travels (degrees)", ha="center", fontsize=9)
    where = ("top of the atmosphere, seen from above (sensor angle from the nadir)"
             if side == "top" else "surface, seen from below (observer angle from the zenith)")
    fig.suptitle(f"Sky map at the {where}\n{title_of(ds)}")
    return fig


# ---------------------------------------------------------------------------------------------
# Fluxes


def flux_figure(ds) -> Figure:
    """Fluxes through a horizontal surface and actinic fluxes against height."""
    z = np.asarray(ds["height"].values, dtype=float)
    mu0 = math.cos(math.radians(_scalar(ds, "solar_zenith_angle", 0.0)))
    fig = Figure(figsize=(11, 6.5), layout="constrained")
    FigureCanvasAgg(fig)
    ax1, ax2 = fig.subplots(1, 2, sharey=True)
    series = [
        (ax1, "downward_diffuse_flux", "diffuse down (Fdd)", 1.0, "tab:blue", "-"),
        (ax1, "upward_diffuse_flux", "diffuse up (Fdu, negative)", 1.0, "tab:red", "-"),
        (ax1, "direct_actinic_flux", "direct on the horizontal (Jdir cos sza)", mu0,
         "goldenrod", "--"),
        (ax1, "net_flux", "net (Ftot)", 1.0, "k", "-"),
        (ax2, "direct_actinic_flux", "direct beam (Jdir)", 1.0, "goldenrod", "--"),
        (ax2, "downward_diffuse_actinic_flux", "diffuse down (Jdd)", 1.0, "tab:blue", "-"),
        (ax2, "upward_diffuse_actinic_flux", "diffuse up (Jdu)", 1.0, "tab:red", "-"),
    ]
    for ax, name, label, scale, color, ls in series:
        if name in ds:
            ax.plot(scale * np.asarray(ds[name].values, dtype=float), z, label=label,
                    color=color, ls=ls, marker=".", ms=4)
    ax1.set_xlabel(f"flux through a horizontal surface ({_flux_unit(ds, 'net_flux')})")
    ax2.set_xlabel(f"actinic flux ({_flux_unit(ds, 'direct_actinic_flux')})")
    ax1.set_ylabel("height (km)")
    for ax in (ax1, ax2):
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8, loc="best")
        ax.axvline(0, color="0.6", lw=0.6)
    ax1.set_ylim(0, max(z.max(), 1.0) * 1.02)
    note = " (deck's albedo applied)" if _is_two_part(ds) else ""
    fig.suptitle(f"Fluxes by height{note}: downward positive, upward negative\n{title_of(ds)}")
    return fig


# ---------------------------------------------------------------------------------------------
# Aureole


def has_aureole(ds) -> bool:
    return "aureole_I" in ds and "aureole_psi" in ds


def aureole_figure(ds) -> Figure:
    """Sky radiance at the surface on rings around the sun against the angular distance psi
    from the sun's centre: total and single scattering, below, beside and above the sun."""
    psi = np.asarray(ds["aureole_psi"].values, dtype=float)
    ring = np.asarray(ds["aureole_ring_azimuth"].values, dtype=float)
    total = np.asarray(ds["aureole_I"].transpose("aureole_psi", "aureole_ring_azimuth").values,
                       dtype=float)
    single = (np.asarray(ds["aureole_I_single"].transpose("aureole_psi",
                                                          "aureole_ring_azimuth").values,
                         dtype=float) if "aureole_I_single" in ds else None)
    fig = Figure(figsize=(9, 6.5), layout="constrained")
    FigureCanvasAgg(fig)
    ax = fig.add_subplot()
    picks = [(0.0, "below the sun (ring azimuth 0)", "tab:blue"),
             (90.0, "beside the sun (ring azimuth 90)", "tab:green"),
             (180.0, "above the sun (ring azimuth 180)", "tab:red")]
    for a, label, color in picks:
        k = int(np.argmin(abs(ring - a)))
        if abs(ring[k] - a) > 1e-6:
            continue
        ax.plot(psi, total[:, k], color=color, marker=".", label=f"total, {label}")
        if single is not None:
            ax.plot(psi, single[:, k], color=color, ls=":", label=f"single scattering, {label}")
    ax.plot(psi, total.mean(axis=1), color="k", lw=2, label="total, mean over the ring")
    ax.set_xscale("log")
    ax.set_yscale("log")
    nice = [t for t in (0.1, 0.2, 0.25, 0.5, 1, 2, 3, 5, 7, 10, 20, 30, 50, 90, 180)
            if psi.min() * 0.99 <= t <= psi.max() * 1.01]
    ax.xaxis.set_major_locator(FixedLocator(nice))
    ax.xaxis.set_major_formatter(FormatStrFormatter("%g"))
    ax.xaxis.set_minor_formatter(NullFormatter())
    ax.yaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
    ax.yaxis.set_major_formatter(FormatStrFormatter("%g"))
    ax.yaxis.set_minor_formatter(NullFormatter())
    ax.set_xlabel("angular distance from the sun's centre, psi (degrees)")
    ax.set_ylabel(f"diffuse sky radiance I = I1 + I2 ({_radiance_unit(ds, 'aureole_I')})")
    ax.grid(alpha=0.3, which="both")
    ax.legend(fontsize=8)
    fig.suptitle(f"Solar aureole at the surface\n{title_of(ds)}")
    return fig


# ---------------------------------------------------------------------------------------------
# A run's plots and their index


def _solution_plots(ds):
    """(suffix, explanation, figure maker) of every plot the solution's file allows."""
    out = [
        ("planes-top", "I, Q/I, U/I and degree of linear polarization of the upward light at "
         "the top against the sensor's view angle, in the principal and perpendicular planes",
         lambda: plane_figure(ds, at_top=True)),
        ("planes-surface", "the same for the downward light at the surface against the "
         "observer's view zenith angle (the sun marked)",
         lambda: plane_figure(ds, at_top=False)),
    ]
    for side, text in (("top", "sky map of I and degree of linear polarization at the top "
                                "(view table), glint and backscatter directions marked"),
                       ("bottom", "sky map of I and degree of linear polarization seen from the "
                                  "surface (view table), the sun marked")):
        if has_view_table(ds, side):
            out.append((f"sky-{side}", text, lambda side=side: sky_map_figure(ds, side)))
    out.append(("fluxes", "fluxes and actinic fluxes against height", lambda: flux_figure(ds)))
    if has_aureole(ds):
        out.append(("aureole", "sky radiance around the sun against the angular distance from "
                               "it (total and single scattering)", lambda: aureole_figure(ds)))
    return out


def write_plots(run_dir: str | os.PathLike,
                out_dir: str | os.PathLike | None = None) -> tuple[Path, list[Path]]:
    """Writes the PNG files of every solution in ``run_dir`` and ``index.html`` listing them
    into ``out_dir`` (default ``run_dir/plots``); returns the index's path and the PNGs'."""
    from kestralund.data import open_solution, solution_files

    run = Path(run_dir)
    out = Path(out_dir) if out_dir is not None else run / "plots"
    files = solution_files(run)
    if not files:
        raise FileNotFoundError(f"no solution file (<base>.nc) in {run}: run the program there "
                                "first (with the keyword netcdf=T, the default)")
    out.mkdir(parents=True, exist_ok=True)
    wind = _deck_wind_speed(run)
    sections = []
    written = []
    for path in files:
        ds = open_solution(path)
        if wind is not None and "wind_speed" not in ds:
            ds.attrs.setdefault("deck_wind_speed", wind)
        base = path.name[:-3]
        rows = []
        for suffix, text, make in _solution_plots(ds):
            name = f"{base}.{suffix}.png"
            fig = make()
            fig.savefig(out / name, dpi=100)
            written.append(out / name)
            rows.append((name, text))
        sections.append((base, title_of(ds), rows))
    index = out / "index.html"
    index.write_text(_index_html(run, sections), encoding="utf-8")
    return index, written


def _deck_wind_speed(run: Path):
    """The rough ocean's wind speed from the run's deck (the solution files do not hold it)."""
    from kestralund.deck import Deck, DeckError

    try:
        deck = Deck.read(run)
        return deck["wind_speed"] if "wind_speed" in deck else None
    except (OSError, DeckError):
        return None


def _index_html(run: Path, sections) -> str:
    e = html.escape
    parts = ["<!DOCTYPE html>", "<html><head><meta charset='utf-8'>",
             f"<title>Plots of the run in {e(str(run))}</title>",
             "<style>body{font-family:sans-serif;max-width:1200px;margin:auto}"
             "img{max-width:100%;border:1px solid #ccc}li{margin-bottom:1em}</style>",
             "</head><body>", f"<h1>Plots of the run in {e(str(run))}</h1>",
             "<p>Radiances per unit solar irradiance normal to the beam when the deck's solar "
             "flux is 1; azimuth 0 is the direction the solar beam travels; U/I is I3/I in the "
             "program's sign.</p>"]
    return _with_figure_sections(parts, sections)


def _with_figure_sections(parts: list[str], sections) -> str:
    """The index page: `parts` (its head), then per section (heading, text, rows of (file,
    explanation)) a list of the figures with their explanations, then the page's end."""
    e = html.escape
    for heading, text, rows in sections:
        parts.append(f"<h2>{e(heading)}: {e(text)}</h2><ul>")
        for name, explanation in rows:
            parts.append(f"<li><a href='{e(name)}'>{e(name)}</a>: {e(explanation)}<br>"
                         f"<img src='{e(name)}' alt='{e(explanation)}'></li>")
        parts.append("</ul>")
    parts.append("</body></html>")
    return "\n".join(parts) + "\n"
