"""The variables a solution file holds for its view tables and aureole (the names the netCDF
writer uses), filled with once-scattered Rayleigh light and a power-law aureole: enough for the
plots to be drawn and checked where a real file does not carry them."""

import numpy as np
import xarray as xr


def _rayleigh(cos_scatter, mu):
    """Stokes I1..I4 of once-scattered Rayleigh light, all the polarization in Q."""
    i = 0.02 * (1 + cos_scatter**2) / np.maximum(mu, 0.05)
    p = (1 - cos_scatter**2) / (1 + cos_scatter**2)
    return np.stack([i * (1 - p) / 2, i * (1 + p) / 2, 0 * i, 0 * i], axis=-1)


def with_views_and_aureole(ds: xr.Dataset) -> xr.Dataset:
    """`ds` with top and bottom view tables (zenith 0-80 by 10, azimuth 0-180 by 30) and an
    aureole (psi 0.25-7 by 0.25, ring azimuths 0-180 by 30)."""
    ds = ds.copy()
    sza = np.radians(float(ds["solar_zenith_angle"]))
    zen = np.arange(0.0, 81.0, 10.0)
    az = np.arange(0.0, 181.0, 30.0)
    t, p = np.meshgrid(np.radians(zen), np.radians(az))  # [azimuth, zenith]
    for side, sign in (("top", -1.0), ("bottom", 1.0)):
        cos_scatter = sign * np.cos(sza) * np.cos(t) + np.sin(sza) * np.sin(t) * np.cos(p)
        stokes = _rayleigh(cos_scatter, np.cos(t))
        ds = ds.assign_coords({f"{side}_zenith": (f"{side}_zenith", zen, {"units": "degree"}),
                               f"{side}_azimuth": (f"{side}_azimuth", az, {"units": "degree"})})
        dims = (f"{side}_azimuth", f"{side}_zenith", "stokes")
        ds[f"{side}_stokes"] = (dims, stokes, {"units": "sr-1"})
        ds[f"{side}_stokes_single"] = (dims, 0.8 * stokes, {"units": "sr-1"})
    psi = np.arange(0.25, 7.01, 0.25)
    ring = np.arange(0.0, 181.0, 30.0)
    total = 3.0 * psi[:, None] ** -1.4 * (1 + 0.05 * np.cos(np.radians(ring))[None, :])
    ds = ds.assign_coords(aureole_psi=("aureole_psi", psi, {"units": "degree"}),
                          aureole_ring_azimuth=("aureole_ring_azimuth", ring,
                                                {"units": "degree"}))
    ds["aureole_I"] = (("aureole_psi", "aureole_ring_azimuth"), total, {"units": "sr-1"})
    ds["aureole_I_single"] = (("aureole_psi", "aureole_ring_azimuth"), 0.7 * total,
                              {"units": "sr-1"})
    return ds
