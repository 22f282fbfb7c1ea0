"""A sweep on a real Slurm job array: a single-node cluster started by tools/slurm-local.

It needs root and Debian's slurm-wlm and munge (tools/ensure-deps installs them). Without them
the test is skipped and says why on the terminal; with them, a cluster that does not start fails
the test.
"""

import os
import shutil
import subprocess

import numpy as np
import pytest
from conftest import REPO
from test_sweep import assert_case_equals, single_run, sweep_cli, write_sweep

xr = pytest.importorskip("xarray")

SLURM_LOCAL = REPO / "tools" / "slurm-local"


def _say(request, text: str) -> None:
    """Writes past pytest's capture, so that a skip is seen without -rs."""
    capture = request.config.pluginmanager.getplugin("capturemanager")
    with capture.global_and_fixture_disabled():
        print(f"\n*** {text}", flush=True)


@pytest.fixture(scope="module")
def slurm(request):
    """SLURM_CONF of a running single-node cluster: the one already up, or one started here
    and stopped afterwards."""
    missing = [t for t in ("sbatch", "sinfo") if shutil.which(t) is None]
    missing += [t for t in ("munged", "slurmctld", "slurmd")
                if not os.path.exists(f"/usr/sbin/{t}")]
    reason = None
    if missing:
        reason = (f"Slurm test SKIPPED: {', '.join(missing)} not installed (apt-get install "
                  "slurm-wlm munge, or tools/ensure-deps)")
    elif os.geteuid() != 0:
        reason = "Slurm test SKIPPED: tools/slurm-local runs the daemons as root"
    if reason:
        _say(request, reason)
        pytest.skip(reason)

    up = subprocess.run([SLURM_LOCAL, "status"], capture_output=True, text=True).returncode == 0
    if not up:
        started = subprocess.run([SLURM_LOCAL, "start"], capture_output=True, text=True)
        if started.returncode != 0:
            pytest.fail(f"tools/slurm-local could not start Slurm:\n{started.stderr}")
    conf = subprocess.run([SLURM_LOCAL, "env"], capture_output=True,
                          text=True).stdout.strip().split("=", 1)[1]
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("SLURM_CONF", conf)
        yield conf
    if not up:
        subprocess.run([SLURM_LOCAL, "stop"], check=False)


def test_slurm_array_of_four_cases_gathers_to_the_single_runs(tmp_path, kestralund, slurm):
    sweep = write_sweep(tmp_path, """
[axes]
aerosol_tau = [0.1, 0.3]
suns = [30.0, 60.0]
[slurm]
time = "00:05:00"
mem_per_cpu = "200M"
""")
    assert sweep_cli("run", sweep, "--program", kestralund, "--engine", "slurm", "--chunk", 1,
                     "--throttle", 2, "--wait", "--gather", "-q") == 0
    runs = tmp_path / "runs"
    scripts = sorted((runs / "logs" / "slurm").glob("*-cases.sbatch"))
    assert len(scripts) == 1
    text = scripts[0].read_text()
    assert "#SBATCH --array=0-3%2" in text
    assert "#SBATCH --time=00:05:00" in text and "#SBATCH --mem-per-cpu=200M" in text
    # Every case has the same particles and wavelength: one phase computation for all four.
    assert [p.name for p in (runs / "phase").iterdir()] == ["p000"]
    assert len(list((runs / "logs" / "slurm").glob("*-cases-*_*.out"))) == 4

    lut = xr.open_dataset(runs / "lut.nc")
    assert list(lut["case_status"].dims) == ["aerosol_tau", "solar_zenith"]
    assert (lut["case_status"].values == 0).all()
    np.testing.assert_array_equal(lut["solar_zenith"].values, [30.0, 60.0])
    for tau in (0.1, 0.3):
        for sun in (30.0, 60.0):
            single = single_run(kestralund, tmp_path / f"single-{tau}-{sun}",
                                {"aerosol_tau": tau, "suns": [sun]})
            assert_case_equals(lut.sel(aerosol_tau=tau, solar_zenith=sun), single)
