"""Python access to the program's runs: the deck by name, the netCDF solutions as xarray
Datasets, and plots.

    from kestralund import Deck, open_solution, open_run

``Deck`` needs only the standard library; ``open_solution``/``open_run`` (xarray, netCDF4) and
the plots (matplotlib) are imported when first used, so that ``import kestralund`` stays light.
"""

from kestralund.deck import Deck, DeckError

__all__ = ["Deck", "DeckError", "open_solution", "open_run"]

_LAZY = {"open_solution": "kestralund.data", "open_run": "kestralund.data"}


def __getattr__(name):
    if name in _LAZY:
        import importlib

        return getattr(importlib.import_module(_LAZY[name]), name)
    raise AttributeError(f"module 'kestralund' has no attribute {name!r}")
