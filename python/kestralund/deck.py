"""The input deck ``flat.in`` and its keyword group ``addswitchs``, read and written by name.

The deck is read the way the program reads it: one free-format read per deck line, values
separated by blanks or commas, a read going on to the next line when a line holds too few
values, ``r*value`` repeats, an empty field between commas or a ``/`` leaving a value unset,
and the rest of a line after its last value ignored (the comments). Which lines follow a size
distribution flag, the surface type or the profile source depends on those values, as in the
program.

Writing changes only the text of the values that were changed; every other byte (comments,
blank lines, line ends, the other values) is written as it was read.
"""

from __future__ import annotations

import difflib
import math
import os
import re
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

__all__ = ["Deck", "DeckError"]

# Largest number of suns the program reads (more become this many).
_MAX_SUNS = 12


class DeckError(ValueError):
    """A deck or keyword group that cannot be read; names the file and the line."""

    def __init__(self, file: str, line: int, message: str):
        super().__init__(f"{file}, line {line}: {message}")
        self.file = file
        self.line = line


# ---------------------------------------------------------------------------------------------
# The names of the values

# (name, kind, meaning). Kinds: "real", "int", "bool", "flag" (a real read as a size-distribution
# flag, returned as an int when whole), "reals" (a list of reals).
_LINE_FIELDS: list[tuple[str, str, str]] = [
    ("aerosol_tau", "real", "aerosol optical depth (line 1; 0 switches the aerosol off)"),
    ("rayleigh_tau", "real", "Rayleigh optical depth (line 1)"),
    ("cloud_tau", "real", "cloud optical depth (line 1)"),
    ("ozone_column", "real", "ozone column, atm-cm (line 1)"),
    ("water_column", "real", "water-vapour column, atm-cm (line 1)"),
    ("wavelength", "real", "wavelength, um (line 1)"),
]

_DIST_FIELDS: list[tuple[str, str, str]] = [
    ("distribution", "flag",
     "size-distribution flag: 0 none, 1 power law, 2 log-normal, 3 modified gamma, "
     "4 bi-modal, 5 tri-modal, 6 Henyey-Greenstein, 7 non-spherical, 8 flag line only, "
     "9 power law by reff, 10 log-normal by reff"),
    ("index_real", "real", "real refractive index (of mode 1)"),
    ("index_imag", "real", "imaginary refractive index (of mode 1)"),
    ("index_real_2", "real", "real refractive index of mode 2 (flags 4, 5)"),
    ("index_imag_2", "real", "imaginary refractive index of mode 2 (flags 4, 5)"),
    ("index_real_3", "real", "real refractive index of mode 3 (flag 5)"),
    ("index_imag_3", "real", "imaginary refractive index of mode 3 (flag 5)"),
    ("radius_min", "real", "smallest radius, um (of mode 1)"),
    ("radius_max", "real", "largest radius, um (of mode 1)"),
    ("radius_min_2", "real", "smallest radius of mode 2, um (flags 4, 5)"),
    ("radius_max_2", "real", "largest radius of mode 2, um (flags 4, 5)"),
    ("radius_min_3", "real", "smallest radius of mode 3, um (flag 5)"),
    ("radius_max_3", "real", "largest radius of mode 3, um (flag 5)"),
    ("anu", "real", "power-law exponent ANU, dN/dlog r = r^-ANU (flag 1)"),
    ("r0", "real", "power law: radius below which the density is flat, um (flag 1)"),
    ("sigma", "real", "geometric standard deviation SIGMA (log-normal, flags 2, 4, 5)"),
    ("rmean", "real", "median radius Rmean of the number distribution, um (flags 2, 4, 5)"),
    ("number_weight", "real", "number weight Nc of mode 1 (flags 4, 5)"),
    ("sigma_2", "real", "SIGMA of mode 2 (flags 4, 5)"),
    ("rmean_2", "real", "Rmean of mode 2, um (flags 4, 5)"),
    ("number_weight_2", "real", "number weight Nc of mode 2 (flags 4, 5)"),
    ("sigma_3", "real", "SIGMA of mode 3 (flag 5)"),
    ("rmean_3", "real", "Rmean of mode 3, um (flag 5)"),
    ("number_weight_3", "real", "number weight Nc of mode 3 (flag 5)"),
    ("gamma_a", "real", "modified gamma A in A r^ALPHA exp(-B r^GAMMA) (flag 3)"),
    ("gamma_b", "real", "modified gamma B (flag 3)"),
    ("gamma_alpha", "real", "modified gamma ALPHA (flag 3)"),
    ("gamma_gamma", "real", "modified gamma GAMMA (flag 3)"),
    ("albedo", "real", "single-scattering albedo (Henyey-Greenstein, flag 6)"),
    ("asymmetry", "real", "asymmetry parameter (Henyey-Greenstein, flag 6)"),
    ("veff", "real", "effective variance (flags 9, 10)"),
    ("reff", "real", "effective radius, um (flags 9, 10)"),
    ("width_factor", "real", "radius range rg exp(+-k sigma): the factor k (flag 10)"),
]

_MIDDLE_FIELDS: list[tuple[str, str, str]] = [
    ("surface_pressure", "real", "surface pressure, mb (line 6)"),
    ("king_factor", "real", "Rayleigh King factor F (line 6)"),
    ("cloud_top_pressure", "real", "cloud-top pressure, mb (line 7)"),
    ("cloud_bottom_pressure", "real", "cloud-bottom pressure, mb (line 7)"),
]

_LATER_FIELDS: list[tuple[str, str, str]] = [
    ("ozone_c0", "real", "ozone absorption c0 per atm-cm at 273 K (line 12)"),
    ("ozone_c1", "real", "ozone absorption c1, per atm-cm and K (line 12)"),
    ("ozone_c2", "real", "ozone absorption c2, per atm-cm and K^2 (line 12)"),
    ("water_coefficient", "real", "water-vapour absorption per atm-cm (line 13)"),
    ("profile_source", "int",
     "profile source 0-6: 0 the .prf files, 1 proname.dat, 2, 3 Gaussian aerosol layer, "
     "4 disort.prf, 5 umkehr.prf, 6 def.dat (line 14)"),
    ("gravity_correction", "bool", "Rayleigh depth corrected for the fall of gravity (line 14)"),
    ("layer_tau", "real", "optical depth per layer (line 15)"),
    ("top_layer_bottom", "real", "bottom of the top layer, km (line 15)"),
    ("pressure_scheme", "bool", "levels on the pressure scheme instead of equal depths (line 15)"),
    ("pressure_ndl", "int", "step ndl of the pressure scheme: 1, 2, 4, 5, 8, 10 or 20 (line 15)"),
    ("iteration_limit", "int", "iteration limit itmax; negative skips the solver (line 16)"),
    ("stokes_count", "int", "number of Stokes parameters carried, 1-4 (line 16)"),
    ("pseudo_spherical", "int", "solar path: 0 flat, 1 pseudo-spherical (line 16)"),
    ("surface_type", "int",
     "surface: 0 Lambert in two parts, 1 Lambert, 2 ice, 3 rough ocean, 4 mirror (line 17)"),
    ("reflectivity", "real", "surface reflectivity (albedo), types 0-2 (line 17)"),
    ("wind_speed", "real", "wind speed over the rough ocean, m/s (type 3, line 17)"),
    ("wind_azimuth", "real", "wind azimuth, radians (type 3, line 17)"),
    ("surface_index_real", "real", "real refractive index of the water (types 3, 4, line 17)"),
    ("surface_index_imag", "real",
     "imaginary refractive index of the water (types 3, 4, line 17)"),
    ("suns", "reals",
     "solar zenith angles, degrees, a list of 1 to 12 (lines 19 and the count on line 18)"),
    ("solar_flux", "real", "solar irradiance at the top, normal to the beam (line 20)"),
]

_VIEW_FIELDS: list[tuple[str, str, str]] = [
    ("view", "bool", "view table switched on"),
    ("zenith_from", "real", "first view zenith angle, degrees"),
    ("zenith_to", "real", "last view zenith angle, degrees"),
    ("zenith_step", "real", "step of the view zenith angle, degrees"),
    ("azimuth_from", "real", "first view azimuth, degrees"),
    ("azimuth_to", "real", "last view azimuth, degrees"),
    ("azimuth_step", "real", "step of the view azimuth, degrees"),
]

_END_FIELDS: list[tuple[str, str, str]] = [
    ("forward_radiances", "bool", "radiances in the sun's forward direction (line 23)"),
    ("flux_table", "bool", "flux table <base>.flx written (line 24)"),
    ("aerosol_layer_centre", "real", "centre of the Gaussian aerosol layer, km (sources 2, 3, "
     "line 25)"),
    ("aerosol_layer_width", "real", "width of the Gaussian aerosol layer, km (sources 2, 3, "
     "line 25)"),
    ("ozone_removed", "real", "ozone column to remove, atm-cm (source 3, line 26)"),
]

# Keys of the keyword group, their kinds, defaults and meanings.
_SWITCHES: list[tuple[str, str, Any, str]] = [
    ("interpms", "bool", True,
     "keyword: interpolate multiple scattering to the view directions (F: integrate)"),
    ("useigeo", "bool", True, "keyword: geometric-series acceleration of the iteration"),
    ("iangletype", "int", 5, "keyword: solver angle set 0-7"),
    ("chkdz", "bool", False, "keyword: no layer thicker than 1 km"),
    ("aureole", "bool", False, "keyword: aureole tables around the sun"),
    ("thetapminp", "real", 0.25, "keyword: smallest aureole angle, degrees"),
    ("thetapmaxp", "real", 7.0, "keyword: largest aureole angle, degrees"),
    ("dthetapp", "real", 0.25, "keyword: step of the aureole angle, degrees"),
    ("thkcld", "bool", True, "keyword: cloud resolved in its own layers"),
    ("evendx", "bool", False, "keyword: even size-parameter spacing in the Mie integration"),
    ("waveloop", "bool", False, "keyword: loop over the wavelengths of coes"),
    ("netcdf", "bool", True, "keyword: write the netCDF file <base>.nc"),
    ("momentwts", "bool", False, "keyword: moment-exact zenith weights"),
]


def _catalogue() -> dict[str, tuple[str, str]]:
    """name -> (kind, meaning) of every value a deck can hold, in deck order."""
    out: dict[str, tuple[str, str]] = {}
    for name, kind, meaning in _LINE_FIELDS:
        out[name] = (kind, meaning)
    for prefix, lines in (("aerosol", "lines 2-5"), ("cloud", "lines 8-11")):
        for name, kind, meaning in _DIST_FIELDS:
            out[f"{prefix}_{name}"] = (kind, f"{prefix}: {meaning} ({lines})")
        if prefix == "aerosol":
            for name, kind, meaning in _MIDDLE_FIELDS:
                out[name] = (kind, meaning)
    for name, kind, meaning in _LATER_FIELDS:
        out[name] = (kind, meaning)
    for side, line in (("top", 21), ("bottom", 22)):
        for name, kind, meaning in _VIEW_FIELDS:
            out[f"{side}_{name}"] = (kind, f"{side}: {meaning} (line {line})")
    for name, kind, meaning in _END_FIELDS:
        out[name] = (kind, meaning)
    for name, kind, _default, meaning in _SWITCHES:
        out[name] = (kind, f"{meaning} (addswitchs)")
    return out


_FIELDS = _catalogue()
_SWITCH_DEFAULTS = {name: default for name, _kind, default, _meaning in _SWITCHES}

# ---------------------------------------------------------------------------------------------
# Values as text

# Fortran reals: 1, 1., .5, 1e3, 1d3, 1.5+3 (exponent without its letter).
_REAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)(([eEdDqQ][+-]?|[+-])\d+)?")
_INT = re.compile(r"[+-]?\d+")


def _parse_real(text: str) -> float | None:
    if not _REAL.fullmatch(text):
        low = text.lower().lstrip("+-")
        if low in ("inf", "infinity", "nan") or low.startswith("nan("):
            return float(text.split("(")[0])
        return None
    m = re.match(r"([+-]?(?:\d+\.?\d*|\.\d+))(?:[eEdDqQ]?([+-]?\d+))?$", text)
    assert m
    mantissa, exponent = m.group(1), m.group(2)
    try:
        return float(mantissa + ("e" + exponent if exponent else ""))
    except OverflowError:
        return None


def _parse(kind: str, text: str) -> Any:
    """The value of one token, or None when it is not of the kind."""
    if kind in ("real", "flag", "reals"):
        value = _parse_real(text)
        if value is None or (math.isinf(value) and _REAL.fullmatch(text)):
            return None  # a number too large for a double is an error, not infinity
        if kind == "flag" and math.isfinite(value) and value == int(value):
            return int(value)
        return value
    if kind == "int":
        if not _INT.fullmatch(text):
            return None
        v = int(text)
        return v if -(2**31) <= v < 2**31 else None
    if kind == "bool":
        t = text[1:] if text.startswith(".") else text
        if t[:1].lower() == "t":
            return True
        if t[:1].lower() == "f":
            return False
        return None
    raise AssertionError(kind)


_EXPECTED = {"real": "a real number", "flag": "a real number", "reals": "a real number",
             "int": "an integer", "bool": "a logical (T or F)"}


def _format(kind: str, value: Any, name: str) -> str:
    """The text written for a value set by name."""
    if kind == "bool":
        if not isinstance(value, bool) and type(value).__name__ != "bool_":
            raise TypeError(f"{name} takes True or False, not {value!r}")
        return "T" if value else "F"
    if isinstance(value, (bool, str, bytes)):
        raise TypeError(f"{name} takes a number, not {value!r}")
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} takes a number, not {value!r}") from None
    if not math.isfinite(number):
        raise ValueError(f"{name} takes a finite number, not {value!r}")
    if kind == "int" or (kind == "flag" and number == int(number)):
        if number != int(number):
            raise ValueError(f"{name} takes a whole number, not {value!r}")
        return str(int(number))
    return repr(number)


# ---------------------------------------------------------------------------------------------
# The free-format reader


@dataclass
class _Slot:
    """Where one value of a read lies: the record, the span of its token, and for a repeated
    token (r*value) its count and the place of this value in it. rec is None for a value that
    a null field or a '/' leaves unset."""

    name: str
    kind: str
    value: Any
    rec: int | None = None
    start: int = 0
    end: int = 0
    repeat: int = 1
    repeat_index: int = 0


@dataclass
class _Reader:
    """Walks the records the way the program's free-format reads do."""

    file: str
    records: list[str]  # without line ends and trailing carriage returns
    next_rec: int = 0
    last_rec: int = -1
    slots: list[_Slot] = field(default_factory=list)

    def _fail(self, rec: int, message: str) -> DeckError:
        return DeckError(self.file, rec + 1, message)

    def _take_record(self, expected: str) -> int:
        if self.next_rec >= len(self.records):
            raise DeckError(self.file, len(self.records) + 1,
                            f"expected {expected}, found the end of the file")
        self.last_rec = self.next_rec
        self.next_rec += 1
        return self.last_rec

    def skip(self) -> None:
        self._take_record("another line")

    def unread(self) -> None:
        self.next_rec = self.last_rec

    def read(self, items: list[tuple[str, str]]) -> list[_Slot]:
        """One read statement of (name, kind) items; it starts on a new record."""
        rec = self._take_record(_EXPECTED[items[0][1]])
        pos = 0
        need_separator = False
        repeat: _Slot | None = None  # the token r*value still handing out values
        repeat_left = 0
        ended = False
        out: list[_Slot] = []
        for name, kind in items:
            if ended:
                out.append(_Slot(name, kind, None))
                continue
            if repeat_left > 0:
                assert repeat is not None
                repeat_left -= 1
                index = repeat.repeat - 1 - repeat_left
                if repeat.rec is None:
                    out.append(_Slot(name, kind, None))
                else:
                    text = self.records[repeat.rec][repeat.start:repeat.end].split("*", 1)[1]
                    out.append(_Slot(name, kind, self._value(repeat.rec, text, name, kind),
                                     repeat.rec, repeat.start, repeat.end, repeat.repeat, index))
                continue
            while True:
                r = self.records[rec]
                while pos < len(r) and r[pos] in " \t":
                    pos += 1
                if pos < len(r):
                    break
                rec = self._take_record(_EXPECTED[kind])
                pos = 0
            c = r[pos]
            if c == "," and need_separator:
                # A comma right after a value only separates it from the next one.
                need_separator = False
                pos += 1
                while True:
                    r = self.records[rec]
                    while pos < len(r) and r[pos] in " \t":
                        pos += 1
                    if pos < len(r):
                        break
                    rec = self._take_record(_EXPECTED[kind])
                    pos = 0
                c = r[pos]
            if c == ",":  # an empty field: the value stays unset
                pos += 1
                out.append(_Slot(name, kind, None))
                continue
            if c == "/":  # ends the read: every value left stays unset
                ended = True
                out.append(_Slot(name, kind, None))
                continue
            need_separator = True
            start = pos
            while pos < len(r) and r[pos] not in " \t,/":
                pos += 1
            token = r[start:pos]
            m = re.match(r"(\d+)\*", token)
            if m is None:
                out.append(_Slot(name, kind, self._value(rec, token, name, kind), rec, start, pos))
                continue
            count = int(m.group(1))
            if count == 0:
                raise self._fail(rec, f'expected a repeat count of at least 1, found "{token}"')
            text = token[m.end():]
            if text:
                slot = _Slot(name, kind, self._value(rec, text, name, kind), rec, start, pos, count)
            else:
                slot = _Slot(name, kind, None, None, start, pos, count)
            out.append(slot)
            repeat, repeat_left = slot, count - 1
        self.slots.extend(out)
        return out

    def _value(self, rec: int, text: str, name: str, kind: str) -> Any:
        value = _parse(kind, text)
        if value is None:
            raise self._fail(rec, f'expected {_EXPECTED[kind]} for {name}, found "{text}"')
        return value


# ---------------------------------------------------------------------------------------------
# The layout of the deck


def _read_distribution(rd: _Reader, prefix: str) -> None:
    """Lines of one size-distribution group, as the flag decides them."""
    (slot,) = rd.read([(f"{prefix}_distribution", "flag")])
    flag = slot.value
    if flag is None:
        return  # left unset: the program keeps its 0 and skips the group
    fclass = int(flag + 0.1) if -1.0e6 < flag + 0.1 < 1.0e6 else 1000000
    if fclass < 0:
        raise rd._fail(slot.rec, f"expected a size-distribution flag from 0 to 10, found {flag}")
    if fclass == 0 or flag == 7:
        for _ in range(3):
            rd.skip()
        return
    if fclass > 10:
        raise rd._fail(slot.rec, f"the size-distribution flag {flag} is above 10: the program "
                                 "stops here")
    if flag == 8:
        return
    p = prefix + "_"
    single = flag <= 3.0 or flag == 9 or flag == 10

    def modes(names: list[str], count: int) -> list[tuple[str, str]]:
        out = []
        for m in range(count):
            suffix = "" if m == 0 else f"_{m + 1}"
            out += [(p + n + suffix, "real") for n in names]
        return out

    for names in (["index_real", "index_imag"], ["radius_min", "radius_max"]):
        if single:
            rd.read(modes(names, 1))
        elif flag == 4:
            rd.read(modes(names, 2))
        elif flag == 5:
            rd.read(modes(names, 3))
        else:
            rd.skip()
    if flag <= 2.0 or flag == 6 or flag == 9:
        params = {1: ["anu", "r0"], 2: ["sigma", "rmean"], 6: ["albedo", "asymmetry"],
                  9: ["veff", "reff"]}[fclass]
        rd.read([(p + n, "real") for n in params])
    elif flag == 3:
        rd.read([(p + n, "real") for n in ("gamma_a", "gamma_b", "gamma_alpha", "gamma_gamma")])
    elif flag == 4:
        rd.read(modes(["sigma", "rmean", "number_weight"], 2))
    elif flag == 5:
        rd.read(modes(["sigma", "rmean", "number_weight"], 3))
    elif flag == 10:
        rd.read([(p + n, "real") for n in ("veff", "reff", "width_factor")])
    else:
        rd.skip()


def _read_deck(file: str, records: list[str]) -> list[_Slot]:
    """Every value of the deck with where it lies, in the order the program reads them."""
    rd = _Reader(file, records)
    rd.read([(n, k) for n, k, _ in _LINE_FIELDS])
    _read_distribution(rd, "aerosol")
    rd.read([("surface_pressure", "real"), ("king_factor", "real")])
    rd.read([("cloud_top_pressure", "real"), ("cloud_bottom_pressure", "real")])
    _read_distribution(rd, "cloud")
    rd.read([("ozone_c0", "real"), ("ozone_c1", "real"), ("ozone_c2", "real")])
    rd.read([("water_coefficient", "real")])
    source, _gravity = rd.read([("profile_source", "int"), ("gravity_correction", "bool")])
    rd.read([("layer_tau", "real"), ("top_layer_bottom", "real"), ("pressure_scheme", "bool"),
             ("pressure_ndl", "int")])
    rd.read([("iteration_limit", "int"), ("stokes_count", "int"), ("pseudo_spherical", "int")])

    surface = rd.read([("surface_type", "int"), ("reflectivity", "real")])
    isfc = surface[0].value
    if isfc in (3, 4):
        # The line is read again with the values of its surface; the first read's second
        # value is not a reflectivity.
        del rd.slots[-2:]
        rd.unread()
        if isfc == 3:
            rd.read([("surface_type", "int"), ("wind_speed", "real"), ("wind_azimuth", "real"),
                     ("surface_index_real", "real"), ("surface_index_imag", "real")])
        else:
            rd.read([("surface_type", "int"), ("surface_index_real", "real"),
                     ("surface_index_imag", "real")])

    (count,) = rd.read([("sun_count", "int")])
    nsun = min(count.value or 0, _MAX_SUNS)
    if nsun > 0:
        rd.read([("suns", "reals")] * nsun)
    else:
        rd.skip()
    rd.read([("solar_flux", "real")])
    for side in ("top", "bottom"):
        rd.read([(f"{side}_{n}", k) for n, k, _ in _VIEW_FIELDS])
    rd.read([("forward_radiances", "bool")])
    rd.read([("flux_table", "bool")])
    if source.value in (2, 3):
        rd.read([("aerosol_layer_centre", "real"), ("aerosol_layer_width", "real")])
    if source.value == 3:
        rd.read([("ozone_removed", "real")])
    return rd.slots


# ---------------------------------------------------------------------------------------------
# The keyword group


@dataclass
class _Switch:
    """One key=value of the keyword group: the value's span in its record."""

    key: str
    value: Any
    rec: int
    start: int
    end: int


def _read_switches(file: str, records: list[str]) -> tuple[dict[str, _Switch], tuple[int, int]]:
    """The keys of the group &addswitchs and where the '/' that ends it lies."""
    group = None
    for i, r in enumerate(records):
        s = r.lstrip(" \t")
        m = re.match(r"[&$]([A-Za-z0-9_]*)", s)
        if m and m.group(1).lower() == "addswitchs":
            group = (i, len(r) - len(s) + m.end())
            break
    if group is None:
        raise DeckError(file, len(records) + 1,
                        "expected the keyword group &addswitchs, found the end of the file")
    rec, pos = group
    switches: dict[str, _Switch] = {}

    def skip(commas: bool) -> None:
        nonlocal rec, pos
        while True:
            r = records[rec]
            while pos < len(r) and (r[pos] in " \t" or (commas and r[pos] == ",")):
                pos += 1
            if pos < len(r) and r[pos] != "!":
                return
            rec += 1
            pos = 0
            if rec >= len(records):
                raise DeckError(file, rec + 1, "expected the '/' that ends the keyword group, "
                                               "found the end of the file")

    def token_end(start: int, stop_at_equals: bool) -> int:
        r = records[rec]
        e = start
        while e < len(r) and r[e] not in " \t,/!" and not (stop_at_equals and r[e] == "="):
            e += 1
        return e

    while True:
        skip(True)
        r = records[rec]
        if r[pos] == "/":
            return switches, (rec, pos)
        e = token_end(pos, True)
        key = r[pos:e]
        if key.lower() in ("&end", "$end"):
            return switches, (rec, pos)
        if key.lower() not in _SWITCH_DEFAULTS:
            raise DeckError(file, rec + 1, f'expected a key of the keyword group &addswitchs, '
                                           f'found "{key}"')
        name = key.lower()
        pos = e
        skip(False)
        if records[rec][pos] != "=":
            raise DeckError(file, rec + 1, f"expected '=' after the key {name}")
        pos += 1
        skip(False)
        r = records[rec]
        if r[pos] == ",":
            pos += 1
            continue
        if r[pos] == "/":
            return switches, (rec, pos)
        e = token_end(pos, False)
        kind = _FIELDS[name][0]
        value = _parse(kind, r[pos:e])
        if value is None:
            raise DeckError(file, rec + 1,
                            f'expected {_EXPECTED[kind]} for the key {name}, found "{r[pos:e]}"')
        switches[name] = _Switch(name, value, rec, pos, e)
        pos = e


# ---------------------------------------------------------------------------------------------
# Text with its line ends


class _Text:
    """A file's lines as read, line ends kept, so that writing them back gives the same bytes."""

    def __init__(self, data: bytes):
        # latin-1 maps every byte to one character and back: any byte survives a round trip.
        text = data.decode("latin-1")
        self.lines = text.split("\n")  # the last item is what follows the last line end

    @property
    def records(self) -> list[str]:
        """The records the program sees: lines without the line end and a trailing CR, and
        without the empty piece after a final line end."""
        lines = self.lines[:-1] if self.lines[-1] == "" else self.lines
        return [ln[:-1] if ln.endswith("\r") else ln for ln in lines]

    def replace(self, rec: int, start: int, end: int, new: str) -> None:
        """Puts `new` in place of columns start..end of a record. The first run of two or more
        blanks after it (the aligned gap before a comment) takes up the change of length, so
        that the text after that gap keeps its column as far as one blank allows."""
        line = self.lines[rec]
        rest = line[end:]
        delta = len(new) - (end - start)
        gap = re.search(r" {2,}(?=[^ \t\r])", rest)
        if gap is not None and delta != 0:
            width = max(len(gap.group()) - delta, 1)
            rest = rest[:gap.start()] + " " * width + rest[gap.end():]
        self.lines[rec] = line[:start] + new + rest

    def data(self) -> bytes:
        return "\n".join(self.lines).encode("latin-1")


# ---------------------------------------------------------------------------------------------
# The deck


class Deck:
    """A deck ``flat.in`` and its keyword group ``addswitchs``, its values by name.

    ``Deck.read(path)`` reads the deck (``path`` is the file or the directory holding
    ``flat.in``) and the file ``addswitchs`` beside it when there is one. ``deck[name]`` is a
    value as the program reads it (a float, an int, a bool; ``suns`` a list of floats; a size-
    distribution flag an int when whole); ``None`` where the deck leaves the value unset (an
    empty field between commas, or after a ``/``). ``deck[name] = value`` changes it, and
    ``deck.write(path)`` writes the deck with only the changed values' text different:
    comments, blank lines, line ends and every other value keep their bytes, and a value set to
    what it already is keeps its text. A keyword absent from the group reads as its default;
    setting it adds ``key=value`` before the group's closing ``/`` (or writes a new group).

    Which names a deck holds follows its values as in the program (the lines after a
    size-distribution flag, the surface type's values, lines 25 and 26 of profile sources 2
    and 3): ``name in deck`` says whether it holds one, ``deck.names()`` lists them. A name no
    deck holds raises KeyError naming the close matches; a name this deck does not hold raises
    KeyError saying so. A change that would alter what the other lines mean (for example a
    surface type 0 changed to 3, which needs the wind on line 17) is refused with ValueError:
    edit such a deck by hand. ``suns`` sets the count (line 18) and the angles (line 19)
    together.

    Names and meanings (``Deck.fields()`` returns them as a dict):

    """

    def __init__(self, deck_path: Path, deck_text: _Text, switches_text: _Text | None):
        self._path = deck_path
        self._text = deck_text
        self._switches_text = switches_text
        self._parse()

    # -- reading ------------------------------------------------------------------------------

    @classmethod
    def read(cls, path: str | os.PathLike) -> "Deck":
        """Reads a deck: ``path`` is the deck file or a directory holding ``flat.in``."""
        p = Path(path)
        if p.is_dir():
            p = p / "flat.in"
        text = _Text(p.read_bytes())
        switches_path = p.parent / "addswitchs"
        switches = _Text(switches_path.read_bytes()) if switches_path.is_file() else None
        return cls(p, text, switches)

    def _parse(self) -> None:
        slots = _read_deck(str(self._path), self._text.records)
        values: dict[str, list[_Slot]] = {}
        for slot in slots:
            values.setdefault(slot.name, []).append(slot)
        self._slots = values
        self._switches: dict[str, _Switch] = {}
        self._group_end: tuple[int, int] | None = None
        if self._switches_text is not None:
            self._switches, self._group_end = _read_switches(
                str(self._path.parent / "addswitchs"), self._switches_text.records)

    # -- names --------------------------------------------------------------------------------

    @staticmethod
    def fields() -> dict[str, str]:
        """Every name a deck can hold, with its meaning, in deck order."""
        return {name: meaning for name, (_kind, meaning) in _FIELDS.items()}

    def names(self) -> list[str]:
        """The names this deck holds (the keywords always: absent ones hold their defaults)."""
        return [n for n in _FIELDS if n in self]

    def __contains__(self, name: object) -> bool:
        return name in self._slots and name != "sun_count" or name in _SWITCH_DEFAULTS

    def _check_name(self, name: str) -> None:
        if name in self:
            return
        if name in _FIELDS:
            raise KeyError(f"{name!r} is not in this deck: its line depends on the "
                           f"distribution flag, the surface type or the profile source "
                           f"(this deck holds: {', '.join(self.names())})")
        close = difflib.get_close_matches(str(name), list(_FIELDS), n=4, cutoff=0.6)
        hint = f"; close matches: {', '.join(close)}" if close else ""
        raise KeyError(f"no deck value is named {name!r}{hint} (Deck.fields() lists them)")

    # -- values -------------------------------------------------------------------------------

    def __getitem__(self, name: str) -> Any:
        self._check_name(name)
        if name in _SWITCH_DEFAULTS:
            sw = self._switches.get(name)
            return sw.value if sw is not None else _SWITCH_DEFAULTS[name]
        slots = self._slots[name]
        if name == "suns":
            return [s.value for s in slots]
        return slots[0].value

    def __setitem__(self, name: str, value: Any) -> None:
        self._check_name(name)
        if name in _SWITCH_DEFAULTS:
            self._set_switch(name, value)
            return
        kind = _FIELDS[name][0]
        if name == "suns":
            self._set_suns(value)
            return
        text = _format(kind, value, name)
        if _parse(kind, text) == self[name]:
            return  # the same value keeps its text
        (slot,) = self._slots[name]
        if slot.rec is None:
            raise ValueError(f"{name} is left unset in the deck (an empty field or a '/'): "
                             "write its value into the deck by hand first")
        self._edit([(slot, text)], {name})

    def _set_suns(self, value: Any) -> None:
        try:
            angles = [_format("real", v, "suns") for v in value]
        except TypeError:
            raise TypeError(f"suns takes a list of angles, not {value!r}") from None
        if not 1 <= len(angles) <= _MAX_SUNS:
            raise ValueError(f"suns takes 1 to {_MAX_SUNS} angles, not {len(angles)}")
        if [float(a) for a in angles] == self["suns"]:
            return
        old = self._slots["suns"]
        (count,) = self._slots["sun_count"]
        if len(angles) == len(old):
            self._edit([(s, a) for s, a in zip(old, angles) if _parse("real", a) != s.value],
                       {"suns"})
            return
        recs = {s.rec for s in old}
        if None in recs or len(recs) != 1 or any(s.repeat > 1 for s in old) or count.rec is None:
            raise ValueError("the solar zenith angles are not all written on one line: change "
                             "their number by hand")
        first, last = old[0], old[-1]
        joined = _Slot("suns", "reals", None, first.rec, first.start, last.end)
        self._edit([(count, str(len(angles))), (joined, " ".join(angles))], {"suns", "sun_count"})

    def _edit(self, edits: list[tuple[_Slot, str]], changed: set[str]) -> None:
        """Writes the new texts, reads the deck again and keeps the change only when every
        value not named in `changed` reads as before."""
        before = {n: [s.value for s in slots] for n, slots in self._slots.items()}
        saved = list(self._text.lines)
        # Right to left within a record, so that earlier spans stay where they are.
        for slot, text in sorted(edits, key=lambda e: (e[0].rec, e[0].start), reverse=True):
            if slot.repeat > 1:
                values = [_raw_repeat_text(self._text, slot)] * slot.repeat
                values[slot.repeat_index] = text
                text = " ".join(values)
            self._text.replace(slot.rec, slot.start, slot.end, text)
        try:
            self._parse()
            after = {n: [s.value for s in slots] for n, slots in self._slots.items()}
            if {n: v for n, v in before.items() if n not in changed} != \
                    {n: v for n, v in after.items() if n not in changed}:
                raise ValueError("the change alters what other lines of the deck mean")
        except ValueError as err:
            self._text.lines = saved
            self._parse()
            names = ", ".join(sorted(changed - {"sun_count"}))
            raise ValueError(f"cannot change {names} by name: {err}; edit the deck by "
                             "hand") from None

    def _set_switch(self, name: str, value: Any) -> None:
        kind = _FIELDS[name][0]
        text = _format(kind, value, name)
        new = _parse(kind, text)
        sw = self._switches.get(name)
        if sw is not None:
            if new == sw.value:
                return
            line = self._switches_text.lines[sw.rec]
            self._switches_text.lines[sw.rec] = line[:sw.start] + text + line[sw.end:]
        elif new == _SWITCH_DEFAULTS[name]:
            return  # an absent key already holds its default
        elif self._switches_text is None:
            self._switches_text = _Text(f"&addswitchs {name}={text} /\n".encode("latin-1"))
        else:
            assert self._group_end is not None
            rec, pos = self._group_end
            line = self._switches_text.lines[rec]
            sep = "" if pos == 0 or line[pos - 1] in " \t" else " "
            self._switches_text.lines[rec] = line[:pos] + f"{sep}{name}={text} " + line[pos:]
        self._parse()

    # -- writing ------------------------------------------------------------------------------

    def write(self, path: str | os.PathLike) -> Path:
        """Writes the deck to ``path`` (a file, or a directory to hold ``flat.in``), and the
        keyword group, when the deck has one, to ``addswitchs`` beside it. Each file is written
        under a temporary name and renamed when complete. Returns the deck's path."""
        p = Path(path)
        if p.is_dir():
            p = p / "flat.in"
        _write_whole(p, self._text.data())
        if self._switches_text is not None:
            _write_whole(p.parent / "addswitchs", self._switches_text.data())
        return p

    def text(self) -> str:
        """The deck's text as it would be written."""
        return self._text.data().decode("latin-1")

    def __repr__(self) -> str:
        return f"Deck({str(self._path)!r})"


def _raw_repeat_text(text: _Text, slot: _Slot) -> str:
    token = text.lines[slot.rec][slot.start:slot.end]
    return token.split("*", 1)[1]


def _write_whole(path: Path, data: bytes) -> None:
    fd, tmp = tempfile.mkstemp(prefix=f".{path.name}.tmp.", dir=path.parent)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


Deck.__doc__ = (Deck.__doc__ or "") + "\n".join(
    f"    {name:24} {meaning}" for name, meaning in Deck.fields().items()) + "\n"
