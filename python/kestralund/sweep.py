"""Parameter sweeps: one run of the program per case, on GNU parallel or a Slurm job array.

A sweep file (TOML) names a base deck directory and the axes: deck values by their ``Deck``
names, each with its values. The axes combine as a product (every combination) or zipped
(taken together, value by value). ``plan`` writes one run directory per case: the base deck
with the case's values, the base directory's other files (profiles, ``coes``, ...) linked, not
copied. ``run`` runs the cases (``sweep_engines``), ``status`` counts them and ``gather``
(``sweep_gather``) joins their netCDF solutions into one look-up table whose dimensions are the
axes.

Cases whose particles and wavelength are the same need the same phase-matrix file: the plan
gives each such group of two or more cases one directory under ``phase/`` where a first stage
computes that file once (the solver skipped), and each case links it before it runs. The
program reuses a phase file only when its header matches the deck's particles, so a link can
never give a case wrong optics: at worst the case computes its own.

The sweep directory::

    plan.json           the axes, their values and the cases (read by run, status, gather)
    cases.tsv           the case table: directory, phase group, the values of every axis
    cases.list          absolute case directories, one a line (the engines' input)
    phase.list          absolute phase directories of the first stage
    run-case            runs the program in each directory given; records its exit status
    cases/c0000/        flat.in, links to the base files, the outputs, stdout.txt,
                        stderr.txt, exit_status, shared-phase -> ../../phase/p000
    phase/p000/         the first stage's deck and the phase file it computes
    logs/               job logs of GNU parallel, Slurm scripts and task logs
"""

from __future__ import annotations

import argparse
import itertools
import json
import math
import os
import shlex
import shutil
import sys
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

from kestralund.deck import Deck

__all__ = ["Sweep", "SweepError", "load_sweep", "plan", "open_plan", "case_status", "main"]

# Deck values that do not enter a phase-matrix file: the optical depths and columns, the layering,
# the solver, the surface, the suns, the views and the keywords of the solution. Every other value
# (the wavelength, the size distributions, evendx, the profile source, the wavelength loop, ...)
# separates phase groups; a value missing here costs only a phase computation, never a wrong one.
_NOT_PHASE = frozenset({
    "aerosol_tau", "rayleigh_tau", "cloud_tau", "ozone_column", "water_column",
    "surface_pressure", "king_factor", "cloud_top_pressure", "cloud_bottom_pressure",
    "ozone_c0", "ozone_c1", "ozone_c2", "water_coefficient", "gravity_correction", "layer_tau",
    "top_layer_bottom", "pressure_scheme", "pressure_ndl", "iteration_limit", "stokes_count",
    "pseudo_spherical", "surface_type", "reflectivity", "wind_speed", "wind_azimuth",
    "surface_index_real", "surface_index_imag", "suns", "solar_flux", "forward_radiances",
    "flux_table", "aerosol_layer_centre", "aerosol_layer_width", "ozone_removed", "interpms",
    "useigeo", "iangletype", "chkdz", "aureole", "thetapminp", "thetapmaxp", "dthetapp", "thkcld",
    "netcdf", "momentwts",
    *(f"{side}_{v}" for side in ("top", "bottom") for v in (
        "view", "zenith_from", "zenith_to", "zenith_step", "azimuth_from", "azimuth_to",
        "azimuth_step")),
})

# Files a run writes: never linked from the base directory into the cases.
_OUTPUT_SUFFIXES = (".out", ".top", ".bot", ".flx", ".aur", ".efd", ".efu", ".nc")
_OUTPUT_NAMES = {"kovrel.out", "miecalc.dat", "phasf.out", "STDOUT", "STDERR", "STATUS",
                 "flat.in", "addswitchs", "stdout.txt", "stderr.txt", "exit_status"}

# The dimension a `suns` axis (one sun per case) takes in the look-up table: the name the
# solutions of a run are combined along.
SUN_DIMENSION = "solar_zenith"

PLAN_VERSION = 1


class SweepError(Exception):
    """A sweep file or sweep directory that cannot be used; the message says where and why."""


# ---------------------------------------------------------------------------------------------
# The sweep file


@dataclass
class Axis:
    name: str  # the Deck name
    values: list[Any]


@dataclass
class Sweep:
    """A sweep file as read: where the base deck is, the values set in every case, the axes and
    how they group into dimensions, and the engines' settings."""

    path: Path
    base: Path
    directory: Path
    set_values: dict[str, Any]
    axes: list[Axis]
    groups: list[list[str]]  # axis names per dimension; a group of several is zipped
    slurm: dict[str, Any] = field(default_factory=dict)
    parallel: dict[str, Any] = field(default_factory=dict)

    def dimensions(self) -> list[tuple[str, list[str]]]:
        """(dimension name, axis names) in order: a dimension is named after its first axis
        (``solar_zenith`` for ``suns``)."""
        return [(dimension_name(g[0]), g) for g in self.groups]

    def axis(self, name: str) -> Axis:
        return next(a for a in self.axes if a.name == name)


def dimension_name(axis_name: str) -> str:
    return SUN_DIMENSION if axis_name == "suns" else axis_name


def _where(path: Path, key: str) -> str:
    return f"{path}: [{key}]" if "." not in key else f"{path}: {key}"


def _axis_values(path: Path, name: str, definition: Any) -> list[Any]:
    """The values of an axis: a list, or a table {start, stop, num} (evenly spaced, both ends
    included; log = true spaces them evenly in the logarithm) or {start, stop, step} (start,
    start + step, ... up to stop included, within a millionth of a step)."""
    where = f"{path}: axis {name}"
    if isinstance(definition, list):
        values = definition
    elif isinstance(definition, dict):
        unknown = set(definition) - {"start", "stop", "num", "step", "log"}
        if unknown:
            raise SweepError(f"{where}: unknown key(s) {', '.join(sorted(unknown))} (a range "
                             "takes start, stop and num or step, and log)")
        try:
            start, stop = float(definition["start"]), float(definition["stop"])
        except KeyError as err:
            raise SweepError(f"{where}: a range needs {err.args[0]}") from None
        except (TypeError, ValueError):
            raise SweepError(f"{where}: start and stop must be numbers") from None
        if ("num" in definition) == ("step" in definition):
            raise SweepError(f"{where}: a range takes either num or step")
        if "num" in definition:
            num = definition["num"]
            if not isinstance(num, int) or isinstance(num, bool) or num < 1:
                raise SweepError(f"{where}: num must be a whole number of at least 1")
            if definition.get("log", False):
                if start <= 0 or stop <= 0:
                    raise SweepError(f"{where}: a log range needs start and stop above 0")
                a, b = math.log(start), math.log(stop)
                values = [math.exp(a + (b - a) * i / (num - 1)) if num > 1 else start
                          for i in range(num)]
                values[0], values[-1] = start, stop if num > 1 else start
            else:
                values = [start + (stop - start) * i / (num - 1) if num > 1 else start
                          for i in range(num)]
                if num > 1:
                    values[-1] = stop
        else:
            step = definition["step"]
            if isinstance(step, bool) or not isinstance(step, (int, float)) or step == 0 \
                    or not math.isfinite(step) or (stop - start) / step < 0:
                raise SweepError(f"{where}: step must be a number, not 0, going from start "
                                 "towards stop")
            count = int(math.floor((stop - start) / step + 1e-6)) + 1
            # Each value from the start and its index, so that errors do not add up; rounded
            # to 12 significant digits so that 0.1 + 2 x 0.1 is written as 0.3.
            values = [float(f"{start + i * step:.12g}") for i in range(count)]
    else:
        raise SweepError(f"{where}: expected a list of values or a range table, found "
                         f"{type(definition).__name__}")
    if not values:
        raise SweepError(f"{where}: no values")
    for v in values:
        if isinstance(v, float) and not math.isfinite(v):
            raise SweepError(f"{where}: the value {v} is not finite")
        if not isinstance(v, (int, float, bool)):
            raise SweepError(f"{where}: expected numbers or true/false, found {v!r}"
                             + (" (a suns axis takes one angle per case; several suns for "
                                "every case go into [set])" if name == "suns" else ""))
    if len(set(values)) != len(values):
        raise SweepError(f"{where}: a value is repeated ({values})")
    return values


def load_sweep(path: str | os.PathLike, directory: str | os.PathLike | None = None) -> Sweep:
    """Reads and checks a sweep file. Paths in it are relative to the file; ``directory``
    (where the cases go) overrides the file's ``directory`` key, whose default is the file's
    name without ``.toml`` in the current directory."""
    p = Path(path)
    try:
        with open(p, "rb") as f:
            doc = tomllib.load(f)
    except OSError as err:
        raise SweepError(f"{p}: {err.strerror}") from None
    except tomllib.TOMLDecodeError as err:
        raise SweepError(f"{p}: not a TOML file: {err}") from None

    known = {"base", "directory", "combine", "zip", "set", "axes", "slurm", "parallel"}
    unknown = set(doc) - known
    if unknown:
        raise SweepError(f"{p}: unknown key(s) {', '.join(sorted(unknown))} (known: "
                         f"{', '.join(sorted(known))})")
    if "base" not in doc:
        raise SweepError(f"{p}: no base: name the directory of the base deck (base = \"...\")")
    base = (p.parent / str(doc["base"])).resolve()
    if not (base / "flat.in").is_file():
        raise SweepError(f"{p}: base {base} holds no flat.in")
    if directory is not None:
        out = Path(directory)
    elif "directory" in doc:
        out = p.parent / str(doc["directory"])
    else:
        out = Path(p.name[:-5] if p.name.endswith(".toml") else p.name + ".sweep")
    out = Path(os.path.abspath(out))

    axes_doc = doc.get("axes", {})
    if not isinstance(axes_doc, dict) or not axes_doc:
        raise SweepError(f"{p}: no [axes]: name at least one deck value and its values")
    axes = [Axis(name, _axis_values(p, name, definition)) for name, definition in axes_doc.items()]
    names = [a.name for a in axes]

    combine = doc.get("combine", "product")
    if combine not in ("product", "zip"):
        raise SweepError(f"{p}: combine must be \"product\" or \"zip\", not {combine!r}")
    zips = doc.get("zip", [])
    if combine == "zip":
        if zips:
            raise SweepError(f"{p}: combine = \"zip\" zips every axis; zip groups go with "
                             "combine = \"product\"")
        zips = [names]
    if not isinstance(zips, list) or not all(isinstance(g, list) and g for g in zips):
        raise SweepError(f"{p}: zip must be a list of lists of axis names")
    grouped: dict[str, int] = {}
    for i, g in enumerate(zips):
        for n in g:
            if n not in names:
                raise SweepError(f"{p}: zip names {n!r}, which is not an axis")
            if n in grouped:
                raise SweepError(f"{p}: the axis {n} is in two zip groups")
            grouped[n] = i
        lengths = {len(axes[names.index(n)].values) for n in g}
        if len(lengths) != 1:
            counts = ", ".join(str(len(axes[names.index(n)].values)) for n in g)
            raise SweepError(f"{p}: the zipped axes {', '.join(g)} have different numbers of "
                             f"values ({counts})")
    groups: list[list[str]] = []
    for n in names:  # dimensions in the order in which their first axis appears
        g = list(zips[grouped[n]]) if n in grouped else [n]
        if g not in groups:
            groups.append(g)
    dims = [dimension_name(g[0]) for g in groups]
    if len(set(dims)) != len(dims):
        raise SweepError(f"{p}: two dimensions would be named alike: {dims}")

    set_values = doc.get("set", {})
    if not isinstance(set_values, dict):
        raise SweepError(f"{p}: [set] must be a table of deck values")
    both = set(set_values) & set(names)
    if both:
        raise SweepError(f"{p}: {', '.join(sorted(both))} both set and swept")
    for key in ("slurm", "parallel"):
        if not isinstance(doc.get(key, {}), dict):
            raise SweepError(f"{p}: [{key}] must be a table")
    return Sweep(p.resolve(), base, out, dict(set_values), axes, groups,
                 dict(doc.get("slurm", {})), dict(doc.get("parallel", {})))


# ---------------------------------------------------------------------------------------------
# Cases


def case_values(sweep: Sweep) -> list[dict[str, Any]]:
    """The axis values of every case, the last dimension varying fastest."""
    per_dim = []
    for group in sweep.groups:
        n = len(sweep.axis(group[0]).values)
        per_dim.append([{a: sweep.axis(a).values[i] for a in group} for i in range(n)])
    out = []
    for combo in itertools.product(*per_dim):
        values: dict[str, Any] = {}
        for part in combo:
            values.update(part)
        out.append(values)
    return out


def case_indices(sweep: Sweep) -> list[tuple[int, ...]]:
    """The index along every dimension of each case, in case order."""
    sizes = [len(sweep.axis(g[0]).values) for g in sweep.groups]
    return list(itertools.product(*(range(n) for n in sizes)))


def _set(deck: Deck, name: str, value: Any, where: str) -> None:
    if name == "suns" and not isinstance(value, list):
        value = [value]
    try:
        deck[name] = value
    except KeyError as err:
        raise SweepError(f"{where}: {err.args[0]}") from None
    except (TypeError, ValueError) as err:
        raise SweepError(f"{where}: {name} = {value!r}: {err}") from None


def _input_files(base: Path) -> list[Path]:
    """The base directory's files a run reads: every regular file but the deck, its keyword
    group and what a run writes."""
    out = []
    for p in sorted(base.iterdir()):
        if p.name.startswith(".") or not p.is_file():
            continue
        if p.name in _OUTPUT_NAMES or p.name.endswith(_OUTPUT_SUFFIXES):
            continue
        out.append(p)
    return out


def _deck_bytes(deck: Deck, scratch: Path) -> dict[str, bytes]:
    """What writing the deck puts on disk: flat.in and, when the deck has one, addswitchs."""
    for name in ("flat.in", "addswitchs"):
        (scratch / name).unlink(missing_ok=True)
    deck.write(scratch)
    return {p.name: p.read_bytes() for p in scratch.iterdir()
            if p.name in ("flat.in", "addswitchs")}


def _same_files(directory: Path, files: dict[str, bytes]) -> bool:
    for name in ("flat.in", "addswitchs"):
        p = directory / name
        if (name in files) != p.is_file():
            return False
        if name in files and p.read_bytes() != files[name]:
            return False
    return True


def _lay_out(directory: Path, files: dict[str, bytes], inputs: list[Path]) -> bool:
    """Makes `directory` a run directory of the deck `files` with `inputs` linked. A directory
    that already holds the same deck keeps its results (returns False); one with another deck
    is emptied first (returns True)."""
    if directory.is_dir() and _same_files(directory, files):
        changed = False
    else:
        if directory.exists() or directory.is_symlink():
            shutil.rmtree(directory) if directory.is_dir() and not directory.is_symlink() \
                else directory.unlink()
        directory.mkdir(parents=True)
        for name, data in files.items():
            (directory / name).write_bytes(data)
        changed = True
    for src in inputs:
        link = directory / src.name
        if link.is_symlink() and os.readlink(link) == str(src):
            continue
        if link.is_symlink() or (link.exists() and link.suffix != ".phs"):
            link.unlink()
        if not link.exists():
            link.symlink_to(src)
    return changed


def _run_case_script(program: Path) -> str:
    return f"""#!/bin/sh
# Runs the program in each run directory given, one after the other, single-threaded.
# Written by kestralund-sweep plan. Each directory gets the program's standard output and error
# (stdout.txt, stderr.txt) and, when the run ends, its exit status (exit_status). The phase files
# of its particle group (shared-phase/) are linked first unless the directory has its own.
# The program is the one the plan chose, by its absolute path: each case runs in its own
# directory, where a relative name would not find it.
program={shlex.quote(str(program))}
KESTRALUND_THREADS=1
export KESTRALUND_THREADS
status=0
for dir in "$@"; do
  rm -f "$dir/exit_status"
  if [ -d "$dir/shared-phase" ]; then
    for f in "$dir"/shared-phase/*.phs; do
      [ -f "$f" ] || continue
      name=${{f##*/}}
      if [ -L "$dir/$name" ] || [ ! -e "$dir/$name" ]; then
        ln -sfn "shared-phase/$name" "$dir/$name"
      fi
    done
  fi
  (cd "$dir" && exec "$program") >"$dir/stdout.txt" 2>"$dir/stderr.txt" </dev/null
  rc=$?
  printf '%s\\n' "$rc" >"$dir/.exit_status.tmp" && mv -f "$dir/.exit_status.tmp" "$dir/exit_status"
  [ "$rc" = 0 ] || status=1
done
exit $status
"""


def find_program(explicit: str | None = None) -> Path:
    """The program the cases run: the one named, else $KESTRALUND_BIN, else `kestralund` on the
    PATH, else the release build of the clone this package lies in."""
    for candidate in (explicit, os.environ.get("KESTRALUND_BIN"), shutil.which("kestralund")):
        if candidate:
            p = Path(candidate).absolute()
            if not os.access(p, os.X_OK):
                raise SweepError(f"the program {p} is not an executable file")
            return p
    clone = Path(__file__).resolve().parents[2] / "build" / "release" / "kestralund"
    if os.access(clone, os.X_OK):
        return clone
    raise SweepError("no program found: build it (make), put kestralund on the PATH, set "
                     "KESTRALUND_BIN or give --program")


def _phase_key(values: dict[str, Any]) -> tuple:
    return tuple(sorted((n, json.dumps(v)) for n, v in values.items() if n not in _NOT_PHASE))


def _atomic_write(path: Path, text: str, mode: int | None = None) -> None:
    tmp = path.with_name(f".{path.name}.tmp.{os.getpid()}")
    tmp.write_text(text)
    if mode is not None:
        tmp.chmod(mode)
    os.replace(tmp, path)


def plan(sweep: Sweep, program: Path | None = None, out=sys.stdout) -> "Plan":
    """Writes (or brings up to date) the sweep directory: one run directory per case and one
    per shared phase group. A case whose deck is unchanged keeps its results; one whose deck
    changed is emptied, so that the next run does it again. A directory planned for other axes
    (another number of cases or other dimensions) is refused."""
    program = program or find_program()
    d = sweep.directory
    old = _read_plan_json(d) if (d / "plan.json").is_file() else None
    values = case_values(sweep)
    indices = case_indices(sweep)
    dims = sweep.dimensions()
    if old is not None:
        old_dims = [(x["name"], x["axes"]) for x in old["dimensions"]]
        if old_dims != [(n, g) for n, g in dims] or len(old["cases"]) != len(values):
            raise SweepError(f"{d} holds a sweep of other axes ({len(old['cases'])} cases over "
                             f"{', '.join(n for n, _ in old_dims)}; now {len(values)} over "
                             f"{', '.join(n for n, _ in dims)}): plan into another directory "
                             "or remove it")

    def base_deck() -> Deck:
        try:
            deck = Deck.read(sweep.base)
        except (OSError, ValueError) as err:
            raise SweepError(f"base deck: {err}") from None
        for name, value in sweep.set_values.items():
            _set(deck, name, value, f"{sweep.path}: [set] {name}")
        return deck

    inputs = _input_files(sweep.base)

    d.mkdir(parents=True, exist_ok=True)
    scratch = d / ".scratch"
    scratch.mkdir(exist_ok=True)
    width = max(4, len(str(len(values) - 1)))

    # The decks of the cases, and their phase groups.
    cases = []
    groups: dict[tuple, list[int]] = {}
    for i, vals in enumerate(values):
        deck = base_deck()
        where = f"case {i} ({', '.join(f'{k} = {v}' for k, v in vals.items())})"
        for name, value in vals.items():
            _set(deck, name, value, where)
        if not deck["netcdf"]:
            raise SweepError(f"{where}: the keyword netcdf is off: a sweep gathers the cases' "
                             "netCDF files")
        files = _deck_bytes(deck, scratch)
        cases.append({"dir": f"cases/c{i:0{width}d}", "values": vals, "deck": deck,
                      "files": files})
        groups.setdefault(_phase_key(vals), []).append(i)

    # A first stage for every group of two or more cases that has particles: the deck of its
    # first case with the solver skipped and the largest optical depth of each particle in the
    # group (an optical depth of 0 switches a particle off, and then no phase file is made).
    phase_dirs = []
    changed_phase = 0
    for members in groups.values():
        if len(members) < 2:
            continue
        first = cases[members[0]]
        deck = first["deck"]
        taus = {n: max(cases[m]["deck"][n] or 0.0 for m in members)
                for n in ("aerosol_tau", "cloud_tau")}
        if taus["aerosol_tau"] <= 0 and taus["cloud_tau"] <= 0:
            continue
        for n, v in taus.items():
            deck[n] = v
        deck["iteration_limit"] = -1
        name = f"phase/p{len(phase_dirs):03d}"
        changed_phase += _lay_out(d / name, _deck_bytes(deck, scratch), inputs)
        phase_dirs.append(name)
        for m in members:
            cases[m]["phase"] = name

    changed = 0
    for c in cases:
        cdir = d / c["dir"]
        changed += _lay_out(cdir, c["files"], inputs)
        link = cdir / "shared-phase"
        target = f"../../{c['phase']}" if "phase" in c else None
        if link.is_symlink() and (target is None or os.readlink(link) != target):
            link.unlink()
        if target is not None and not link.is_symlink():
            link.symlink_to(target)
    shutil.rmtree(scratch)

    # Phase directories of an earlier plan that no group uses any more.
    if (d / "phase").is_dir():
        for p in (d / "phase").iterdir():
            if f"phase/{p.name}" not in phase_dirs:
                shutil.rmtree(p)

    _atomic_write(d / "run-case", _run_case_script(program), 0o755)
    _atomic_write(d / "cases.list", "".join(f"{d / c['dir']}\n" for c in cases))
    _atomic_write(d / "phase.list", "".join(f"{d / p}\n" for p in phase_dirs))
    axis_names = [a.name for a in sweep.axes]
    table = ["case\tphase\t" + "\t".join(axis_names) + "\n"]
    for c in cases:
        table.append(f"{c['dir']}\t{c.get('phase', '-')}\t"
                     + "\t".join(json.dumps(c["values"][a]) for a in axis_names) + "\n")
    _atomic_write(d / "cases.tsv", "".join(table))
    doc = {
        "version": PLAN_VERSION,
        "sweep_file": str(sweep.path),
        "base": str(sweep.base),
        "program": str(program),
        "set": sweep.set_values,
        "dimensions": [{"name": n, "axes": g,
                        "values": {a: sweep.axis(a).values for a in g}} for n, g in dims],
        "cases": [{"dir": c["dir"], "index": list(ix), "phase": c.get("phase")}
                  for c, ix in zip(cases, indices)],
        "phase": phase_dirs,
        "slurm": sweep.slurm,
        "parallel": sweep.parallel,
    }
    _atomic_write(d / "plan.json", json.dumps(doc, indent=1) + "\n")
    (d / "logs").mkdir(exist_ok=True)
    print(f"kestralund-sweep: {len(cases)} cases in {d / 'cases'} ({changed} new or changed), "
          f"{len(phase_dirs)} shared phase computations ({changed_phase} new or changed)",
          file=out)
    return open_plan(d)


# ---------------------------------------------------------------------------------------------
# A planned sweep


def _read_plan_json(d: Path) -> dict:
    try:
        doc = json.loads((d / "plan.json").read_text())
    except (OSError, ValueError) as err:
        raise SweepError(f"{d / 'plan.json'}: cannot be read: {err}") from None
    if doc.get("version") != PLAN_VERSION:
        raise SweepError(f"{d / 'plan.json'}: written by another version of kestralund-sweep")
    return doc


@dataclass
class Plan:
    """A sweep directory as planned."""

    directory: Path
    doc: dict

    @property
    def cases(self) -> list[Path]:
        return [self.directory / c["dir"] for c in self.doc["cases"]]

    @property
    def phase_dirs(self) -> list[Path]:
        return [self.directory / p for p in self.doc["phase"]]

    @property
    def runner(self) -> Path:
        return self.directory / "run-case"

    def settings(self, engine: str) -> dict[str, Any]:
        return dict(self.doc.get(engine, {}))

    def case_label(self, i: int) -> str:
        """'cases/c0003 (wavelength = 0.55, aerosol_tau = 0.2)'."""
        case = self.doc["cases"][i]
        parts = []
        for dim, ix in zip(self.doc["dimensions"], case["index"]):
            for a in dim["axes"]:
                parts.append(f"{a} = {dim['values'][a][ix]}")
        return f"{case['dir']} ({', '.join(parts)})"


def open_plan(directory: str | os.PathLike) -> Plan:
    d = Path(directory).absolute()
    if not (d / "plan.json").is_file():
        raise SweepError(f"{d} is not a planned sweep (no plan.json): run kestralund-sweep plan")
    return Plan(d, _read_plan_json(d))


DONE, FAILED, PENDING = "done", "failed", "pending"


def case_status(directory: Path, solution: bool = True) -> tuple[str, int | None]:
    """(status, exit status) of a run directory: done (exit status 0 and, for a case, a netCDF
    file), failed (another exit status, or 0 without a netCDF file) or pending (never ran, or
    running)."""
    try:
        text = (directory / "exit_status").read_text().strip()
    except FileNotFoundError:
        return PENDING, None
    try:
        code = int(text)
    except ValueError:
        return FAILED, None
    if code != 0:
        return FAILED, code
    if solution and not any(p.suffix == ".nc" for p in directory.iterdir()):
        return FAILED, 0
    return DONE, 0


def failure_reason(directory: Path) -> str:
    """The last line the program wrote to standard error, or why the case counts as failed."""
    status, code = case_status(directory)
    if status != FAILED:
        return ""
    if code == 0:
        return "ended with status 0 but wrote no netCDF file"
    try:
        lines = [ln for ln in (directory / "stderr.txt").read_text(errors="replace").splitlines()
                 if ln.strip()]
    except OSError:
        lines = []
    return lines[-1] if lines else f"exit status {code}"


def count(statuses) -> dict[str, int]:
    out = {DONE: 0, FAILED: 0, PENDING: 0}
    for s in statuses:
        out[s] += 1
    return out


# ---------------------------------------------------------------------------------------------
# The command


def _plan_for(target: str, directory: str | None, program: str | None, replan: bool,
              out) -> Plan:
    """The plan a command works on: a sweep file is planned first (bringing the directory up to
    date), a sweep directory taken as it is."""
    p = Path(target)
    if p.is_dir():
        if directory:
            raise SweepError("--dir goes with a sweep file, not a sweep directory")
        return open_plan(p)
    sweep = load_sweep(p, directory)
    if replan or not (sweep.directory / "plan.json").is_file():
        return plan(sweep, find_program(program), out=out)
    return open_plan(sweep.directory)


def _cmd_plan(args) -> int:
    sweep = load_sweep(args.sweep, args.dir)
    plan(sweep, find_program(args.program))
    return 0


def _cmd_status(args) -> int:
    pl = _plan_for(args.sweep, args.dir, args.program, False, sys.stderr)
    statuses = [case_status(c)[0] for c in pl.cases]
    n = count(statuses)
    print(f"{len(statuses)} cases: {n[DONE]} done, {n[FAILED]} failed, {n[PENDING]} pending "
          f"({pl.directory})")
    for i, s in enumerate(statuses):
        if s == FAILED or (args.list and s != DONE):
            reason = failure_reason(pl.cases[i])
            print(f"  {s:7} {pl.case_label(i)}" + (f": {reason}" if reason else ""))
    return 0 if n[DONE] == len(statuses) else 1


def _cmd_run(args) -> int:
    from kestralund import sweep_engines

    pl = _plan_for(args.sweep, args.dir, args.program, True, sys.stderr)
    if args.engine == "parallel":
        ok = sweep_engines.run_parallel(pl, jobs=args.jobs, sshlogins=args.sshlogin,
                                        quiet=args.quiet)
    else:
        ok = sweep_engines.run_slurm(pl, chunk=args.chunk, throttle=args.throttle,
                                     wait=args.wait or args.gather, quiet=args.quiet,
                                     extra=args.sbatch)
        if ok is None:  # submitted, not waited for
            return 0
    if args.gather:
        from kestralund import sweep_gather

        code = sweep_gather.gather_command(pl, None, None, allow_missing=False)
        return code if ok else 1
    return 0 if ok else 1


def _cmd_gather(args) -> int:
    from kestralund import sweep_gather

    pl = _plan_for(args.sweep, args.dir, None, False, sys.stderr)
    variables = [v for v in args.variables.split(",") if v] if args.variables else None
    return sweep_gather.gather_command(pl, args.output, variables, args.allow_missing)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="kestralund-sweep",
        description="Parameter sweeps of the program: one run directory per case of a sweep "
                    "file (TOML), run on GNU parallel or a Slurm job array, gathered into one "
                    "netCDF look-up table. SWEEP is the sweep file or a planned sweep directory.")
    sub = parser.add_subparsers(dest="command", required=True)

    def common(p, program=True):
        p.add_argument("sweep", metavar="SWEEP", help="sweep file (.toml) or sweep directory")
        p.add_argument("--dir", help="sweep directory (default: the sweep file's `directory`, "
                                     "else its name without .toml in the current directory)")
        if program:
            p.add_argument("--program", help="the program to run (default: $KESTRALUND_BIN, "
                                             "kestralund on the PATH, the clone's build)")

    p = sub.add_parser("plan", help="write one run directory per case")
    common(p)
    p.set_defaults(func=_cmd_plan)

    p = sub.add_parser("run", help="plan (for a sweep file) and run the cases not yet done")
    common(p)
    p.add_argument("--engine", choices=("parallel", "slurm"), default="parallel")
    p.add_argument("-j", "--jobs", type=int,
                   help="parallel: cases at a time per machine (default: one per core)")
    p.add_argument("--sshlogin", action="append", metavar="LOGIN",
                   help="parallel: run on these machines too (GNU parallel's --sshlogin; ':' is "
                        "this one); they must see the sweep directory and the program at the "
                        "same paths")
    p.add_argument("--chunk", type=int, help="slurm: cases per array task")
    p.add_argument("--throttle", type=int, help="slurm: array tasks running at once (the %% of "
                                                "--array)")
    p.add_argument("--sbatch", action="append", default=[], metavar="OPTION",
                   help="slurm: one more sbatch option, e.g. --sbatch=--account=abc")
    p.add_argument("--wait", action="store_true", help="slurm: wait for the array to end")
    p.add_argument("--gather", action="store_true", help="gather the table when the run ends")
    p.add_argument("-q", "--quiet", action="store_true", help="no progress display")
    p.set_defaults(func=_cmd_run)

    p = sub.add_parser("status", help="count the cases done, failed and pending")
    common(p)
    p.add_argument("--list", action="store_true", help="list the pending cases too")
    p.set_defaults(func=_cmd_status)

    p = sub.add_parser("gather", help="join the cases' netCDF files into one look-up table")
    common(p, program=False)
    p.add_argument("-o", "--output", help="the table's file (default SWEEPDIR/lut.nc)")
    p.add_argument("--variables", help="comma-separated variables to keep (default: all)")
    p.add_argument("--allow-missing", action="store_true",
                   help="exit status 0 even when cases failed or are missing")
    p.set_defaults(func=_cmd_gather)

    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except SweepError as err:
        print(f"kestralund-sweep: {err}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("kestralund-sweep: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main())
