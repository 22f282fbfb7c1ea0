"""kestralund-plot RUN_DIR [-o OUT_DIR]: the plots of a run and an index of them."""

from __future__ import annotations

import argparse
import sys


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="kestralund-plot",
        description="Writes PNG plots of every solution (<base>.nc) in a run directory and an "
                    "index.html listing them: I, Q/I, U/I and degree of linear polarization in "
                    "the principal and perpendicular planes at the top and at the surface, sky "
                    "maps from the view tables, flux profiles and the aureole.")
    parser.add_argument("run_dir", metavar="RUN_DIR", help="directory the program ran in")
    parser.add_argument("-o", "--out", metavar="OUT_DIR",
                        help="where to write the plots (default RUN_DIR/plots)")
    args = parser.parse_args(argv)

    from kestralund.plots import write_plots

    try:
        index, pngs = write_plots(args.run_dir, args.out)
    except (FileNotFoundError, ValueError, OSError) as err:
        print(f"kestralund-plot: {err}", file=sys.stderr)
        return 1
    print(f"kestralund-plot: {len(pngs)} plots in {index.parent}, listed in {index}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
