"""kestralund-plot RUN_DIR | TABLE.nc [-o OUT_DIR] [--case axis=value,...]: the plots of a run,
or of a look-up table gathered from a sweep, and an index of them."""

from __future__ import annotations

import argparse
import sys
from pathlib import Path


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="kestralund-plot",
        description="Given a run directory: PNG plots of every solution (<base>.nc) in it and an "
                    "index.html listing them: I, Q/I, U/I and degree of linear polarization in "
                    "the principal and perpendicular planes at the top and at the surface, sky "
                    "maps from the view tables, flux profiles and the aureole. Given a look-up "
                    "table (the netCDF file kestralund-sweep gather writes): I and degree of "
                    "linear polarization at the top towards the nadir and the net flux at the "
                    "surface against each axis of the table (failed and missing cases marked), "
                    "and with --case the plots of that case's solutions.")
    parser.add_argument("target", metavar="RUN_DIR|TABLE.nc",
                        help="directory the program ran in, or a gathered look-up table")
    parser.add_argument("-o", "--out", metavar="OUT_DIR",
                        help="where to write the plots (default RUN_DIR/plots, or "
                             "<table name>-plots beside the table)")
    parser.add_argument("--case", action="append", default=[], metavar="AXIS=VALUE,...",
                        help="a table's case to draw as a run's solutions, every swept axis "
                             "named (by its dimension, suns, or an axis zipped with it), e.g. "
                             "wavelength=0.55,suns=30,aerosol_tau=0.2; may be repeated")
    args = parser.parse_args(argv)
    target = Path(args.target)

    try:
        if target.is_dir():
            if args.case:
                raise ValueError(f"{target} is a run directory: --case takes a look-up table")
            from kestralund.plots import write_plots

            index, pngs = write_plots(target, args.out)
            what = ""
        elif target.is_file():
            from kestralund.lut_plots import failed_cases, open_table, write_table_plots

            index, pngs = write_table_plots(target, args.out, args.case)
            with open_table(target) as table:
                bad = failed_cases(table)
            what = f" of the table, {len(bad)} cases without a value" if bad else " of the table"
            for line in bad[:10]:
                print(f"kestralund-plot: {line}", file=sys.stderr)
            if len(bad) > 10:
                print(f"kestralund-plot: ... and {len(bad) - 10} more (listed in {index})",
                      file=sys.stderr)
        else:
            raise FileNotFoundError(f"{target}: no such run directory or table")
    except (FileNotFoundError, ValueError, OSError) as err:
        print(f"kestralund-plot: {err}", file=sys.stderr)
        return 1
    print(f"kestralund-plot: {len(pngs)} plots{what} in {index.parent}, listed in {index}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
