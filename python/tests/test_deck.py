"""The deck by name: read as the program reads it, written back changing only what was set."""


import pytest
from conftest import EXAMPLES, run_program

from kestralund.deck import Deck, DeckError

# Free format at its less common: a line continued on the next (it can carry no comment),
# commas, a d exponent, a
# repeat count, a bi-modal aerosol, a cloud by effective radius, the rough ocean, two suns on one
# line and the two lines of profile source 3.
TRICKY = """\
0.2,0.0973 0.0
0.343 0.0 5.5e-1                ozone, water vapour, wavelength
4                               bi-modal aerosol
1.45 0.001 1.50 0.01            indices of modes 1, 2
0.01 1.0 0.05 10.0              radii of modes 1, 2
2.0 0.1 1.0 2.2 1.0 0.001       SIGMA Rmean Nc of modes 1, 2
1013.0 1.048                    surface pressure, King factor
700.0 850.0                     cloud top, bottom
10                              cloud: log-normal by effective radius
1.33 0.0                        index
0.1 50.0                        radii (replaced)
0.1 10.0 3.0                    veff reff k
0.0889 2*0.0                    c0, and c1 = c2 = 0 by a repeat count
0.0                             water vapour
3 T                             Gaussian aerosol layer with ozone removed, gravity on
0.02 50.0 .false. 1             layers
30 4 0                          iterations
3 7.0 0.0 1.34 0.0              rough ocean
2                               two suns
30.0, 60.0                      their angles
1.0d0                           solar flux
T 0.0 80.0 10.0 0.0 180.0 30.0  top views
F 0 0 0 0 0 0                   no bottom views
F                               forward
T                               flux table
2.0 1.0                         layer centre, width
0.05                            ozone to remove
"""

DECKS = {
    "tricky": TRICKY.encode(),
    # Windows line ends and no line end after the last line.
    "tricky-crlf": TRICKY.replace("\n", "\r\n").rstrip("\r\n").encode(),
    **{f"example-{p.parent.name}": p.read_bytes() for p in sorted(EXAMPLES.glob("*/flat.in"))},
}


def write_deck(tmp_path, data: bytes, switches: bytes | None = None):
    deck = tmp_path / "flat.in"
    deck.write_bytes(data)
    if switches is not None:
        (tmp_path / "addswitchs").write_bytes(switches)
    return deck


@pytest.mark.parametrize("name", sorted(DECKS))
def test_round_trip_writes_the_same_bytes(tmp_path, name):
    source = tmp_path / "in"
    source.mkdir()
    switches_file = EXAMPLES / name.removeprefix("example-") / "addswitchs"
    switches = switches_file.read_bytes() if switches_file.is_file() else None
    write_deck(source, DECKS[name], switches)
    out = tmp_path / "out"
    out.mkdir()
    Deck.read(source).write(out)
    assert (out / "flat.in").read_bytes() == DECKS[name]
    assert ((out / "addswitchs").read_bytes() if switches else None) == switches
    assert not (out / "addswitchs").exists() or switches is not None


@pytest.mark.parametrize("crlf", [False, True])
def test_values_are_those_the_program_reads(tmp_path, crlf):
    deck = Deck.read(write_deck(tmp_path, DECKS["tricky-crlf" if crlf else "tricky"]))
    expected = {
        "rayleigh_tau": 0.0973, "cloud_tau": 0.0, "wavelength": 0.55,
        "aerosol_distribution": 4, "aerosol_index_real_2": 1.5, "aerosol_radius_max_2": 10.0,
        "aerosol_sigma_2": 2.2, "aerosol_number_weight_2": 0.001,
        "cloud_distribution": 10, "cloud_index_real": 1.33, "cloud_reff": 10.0,
        "cloud_width_factor": 3.0, "ozone_c1": 0.0, "ozone_c2": 0.0,
        "profile_source": 3, "gravity_correction": True, "pressure_scheme": False,
        "surface_type": 3, "wind_speed": 7.0, "surface_index_real": 1.34,
        "suns": [30.0, 60.0], "solar_flux": 1.0, "top_view": True, "bottom_view": False,
        "flux_table": True, "aerosol_layer_width": 1.0, "ozone_removed": 0.05,
        "aureole": False, "iangletype": 5,  # keywords without a group: their defaults
    }
    assert {name: deck[name] for name in expected} == expected
    for absent in ("reflectivity", "aerosol_rmean_3", "cloud_sigma"):
        assert absent not in deck


# (deck, name, value, the lines (1-based) whose values change)
CHANGES = [
    ("typical", "wavelength", 0.675, [1]),
    ("typical", "aerosol_rmean", 0.25, [5]),
    ("typical", "reflectivity", 0.3, [17]),
    ("typical", "surface_type", 1, [17]),
    ("typical", "suns", [20.0, 45.5], [18, 19]),
    ("typical", "top_view", False, [21]),
    ("ocean", "wind_speed", 12.5, [17]),
    ("ocean", "suns", [10.0, 70.0], [19]),
    ("tricky", "ozone_c1", 0.001, [13]),  # splits the repeat 2*0.0
    ("tricky", "suns", [15.0], [19, 20]),
]


@pytest.mark.parametrize("deck_name,name,value,lines", CHANGES)
def test_a_change_alters_exactly_that_value(tmp_path, deck_name, name, value, lines):
    data = DECKS["tricky" if deck_name == "tricky" else f"example-{deck_name}"]
    deck = Deck.read(write_deck(tmp_path, data))
    before = {n: deck[n] for n in deck.names()}
    deck[name] = value
    written = Deck.read(deck.write(tmp_path / "changed.in"))
    after = {n: written[n] for n in written.names()}
    assert after == {**before, name: value}

    old_lines = data.decode().splitlines()
    new_lines = (tmp_path / "changed.in").read_text().splitlines()
    assert [i + 1 for i, (a, b) in enumerate(zip(old_lines, new_lines)) if a != b] == lines
    for i in lines:  # the comment after the values keeps its text and its column
        old, new = old_lines[i - 1], new_lines[i - 1]
        column = old.rindex("  ") + 2
        assert new[column:] == old[column:], (old, new)


def test_the_program_runs_a_changed_deck(tmp_path, kestralund):
    run = tmp_path / "run"
    run.mkdir()
    for f in (EXAMPLES / "typical").iterdir():
        (run / f.name).write_bytes(f.read_bytes())
    deck = Deck.read(run)
    deck["wavelength"] = 0.45
    deck["suns"] = [20.0, 40.0]
    deck["iteration_limit"] = 5
    deck["netcdf"] = False  # the deck has no keyword group: this writes one
    deck.write(run)
    run_program(kestralund, run)
    assert sorted(p.name for p in run.glob("vireriz.*.out")) == ["vireriz.s20.0.out",
                                                                "vireriz.s40.0.out"]
    assert not list(run.glob("*.nc"))
    assert "WAVELENGTH (um) =   0.45000" in (run / "vireriz.s20.0.out").read_text()


def test_keywords_are_changed_in_place_or_added_to_the_group(tmp_path):
    group = b"&addswitchs\n  aureole=T,   ! rings around the sun\n  iangletype=5 /\n"
    deck = Deck.read(write_deck(tmp_path, DECKS["example-typical"], group))
    deck["aureole"] = False
    deck["momentwts"] = True
    deck["netcdf"] = True  # the default of an absent key: nothing to write
    deck.write(tmp_path)
    assert (tmp_path / "addswitchs").read_bytes() == (
        b"&addswitchs\n  aureole=F,   ! rings around the sun\n  iangletype=5 momentwts=T /\n")
    again = Deck.read(tmp_path)
    assert (again["aureole"], again["momentwts"], again["iangletype"]) == (False, True, 5)


def test_names_that_the_deck_does_not_hold(tmp_path):
    deck = Deck.read(write_deck(tmp_path, DECKS["example-typical"]))
    with pytest.raises(KeyError, match="close matches: wavelength"):
        deck["wavelenght"]
    with pytest.raises(KeyError, match="close matches: .*reflectivity"):
        deck["reflectivty"] = 0.2
    with pytest.raises(KeyError, match="not in this deck"):
        deck["wind_speed"] = 5.0
    assert set(deck.names()) < set(Deck.fields())
    assert all(Deck.fields()[n] for n in Deck.fields())
    assert all(f"    {n} " in Deck.__doc__ for n in Deck.fields())


@pytest.mark.parametrize("name,value,error", [
    ("surface_type", 3, ValueError),           # the ocean needs wind values on line 17
    ("aerosol_distribution", 4, ValueError),   # a bi-modal aerosol needs two modes' values
    ("aerosol_distribution", 1, ValueError),   # SIGMA, Rmean would be read as ANU, r0
    ("profile_source", 2, ValueError),         # line 25 is not in the deck
    ("suns", [], ValueError),
    ("stokes_count", 2.5, ValueError),
    ("wavelength", float("nan"), ValueError),
    ("flux_table", 1, TypeError),
    ("wavelength", "0.5", TypeError),
])
def test_changes_the_deck_cannot_take_are_refused(tmp_path, name, value, error):
    deck = Deck.read(write_deck(tmp_path, DECKS["example-typical"]))
    with pytest.raises(error):
        deck[name] = value
    assert deck.text().encode() == DECKS["example-typical"]


@pytest.mark.parametrize("text,line,found", [
    (TRICKY.replace("1013.0 1.048", "1013.0 x1.048"), 7, '"x1.048"'),
    (TRICKY.replace("3 T  ", "3.0 T"), 15, '"3.0"'),  # an integer
    (TRICKY.replace("10    ", "11    "), 9, "above 10"),
    ("\n".join(TRICKY.splitlines()[:20]), 21, "end of the file"),
    (TRICKY.replace("0.2,0.0973 0.0\n", "0.2,0.0973 0.0  comment\n"), 1, '"comment"'),
], ids=["bad-real", "real-for-int", "flag-11", "short", "comment-on-short-line"])
def test_unreadable_decks_name_the_line(tmp_path, text, line, found):
    with pytest.raises(DeckError, match=found) as err:
        Deck.read(write_deck(tmp_path, text.encode()))
    assert err.value.line == line
