"""Shared fixtures: the repository's paths and the program to run."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parents[1]
REPO = PYTHON_DIR.parent
EXAMPLES = REPO / "examples"

sys.path.insert(0, str(PYTHON_DIR))


def program() -> Path:
    """The program the tests run: $KESTRALUND_BIN, else the release build of this clone."""
    return Path(os.environ.get("KESTRALUND_BIN", REPO / "build" / "release" / "kestralund"))


@pytest.fixture(scope="session")
def kestralund() -> Path:
    path = program()
    if not os.access(path, os.X_OK):
        pytest.skip(f"no program at {path} (build it, or set KESTRALUND_BIN)")
    return path


def run_program(binary: Path, directory: Path) -> subprocess.CompletedProcess:
    """Runs the program in `directory`; fails the test with its output when it stops."""
    done = subprocess.run([str(binary)], cwd=directory, capture_output=True, text=True)
    assert done.returncode == 0, f"{binary} failed in {directory}:\n{done.stdout}\n{done.stderr}"
    return done


def copy_example(name: str, to: Path) -> Path:
    target = to / name
    shutil.copytree(EXAMPLES / name, target)
    return target


@pytest.fixture(scope="session")
def typical_run(tmp_path_factory, kestralund) -> Path:
    """The typical example (one sun, Lambert in two parts), run once for the session."""
    run = copy_example("typical", tmp_path_factory.mktemp("runs"))
    run_program(kestralund, run)
    return run


@pytest.fixture(scope="session")
def ocean_run(tmp_path_factory, kestralund) -> Path:
    """The ocean example: two suns (30 and 60 degrees), run once for the session."""
    run = copy_example("ocean", tmp_path_factory.mktemp("runs"))
    run_program(kestralund, run)
    return run
