"""The engines that run a planned sweep: GNU parallel on one or a few machines, a Slurm job array
on a cluster. Both run the sweep directory's ``run-case`` script on the run directories, in two
stages: the shared phase computations, then the cases. Neither schedules anything itself.

GNU parallel keeps a job log per stage and is started with ``--resume-failed``, so that a rerun
does only what failed or never ran. Before each start the log is brought in line with the run
directories (a case done by another engine counts as done, a case whose deck a new plan changed
as never run), because parallel knows a job only by its line number. Slurm gets an array over
the cases not yet done, in chunks of cases per task, with a throttle.

The progress display counts the exit-status files the runs write: engine-neutral, and the same
on a cluster's shared file system.
"""

from __future__ import annotations

import math
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

from kestralund.sweep import DONE, FAILED, Plan, SweepError, case_status, count, failure_reason

__all__ = ["Progress", "run_parallel", "run_slurm"]


def _clock(seconds: float) -> str:
    seconds = int(round(seconds))
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return f"{h}:{m:02d}:{s:02d}" if h else f"{m}:{s:02d}"


class Progress:
    """Counts the runs of one stage as they end: done, failed, the rate and the time left.

    On a terminal one line is redrawn in place; elsewhere (a log, a batch job) a line is written
    every `every` seconds. Only directories not done at the start are watched, and an exit
    status counts only when written after the start (a failed case's old one does not)."""

    def __init__(self, label: str, dirs: list[Path], solution: bool, quiet: bool = False,
                 stream=None, every: float = 10.0):
        self.label = label
        self.solution = solution
        self.stream = stream or sys.stderr
        self.quiet = quiet
        self.tty = hasattr(self.stream, "isatty") and self.stream.isatty()
        self.every = every
        self.watch = [d for d in dirs if case_status(d, solution)[0] != DONE]
        self.total = len(self.watch)
        self.skipped = len(dirs) - self.total
        self.done = 0
        self.failed = 0
        self.start = time.monotonic()
        self.start_ns = time.time_ns()
        self.last_line = 0.0

    def poll(self) -> None:
        still = []
        for d in self.watch:
            try:
                st = (d / "exit_status").stat()
            except FileNotFoundError:
                still.append(d)
                continue
            # Allow the file system's clock a little slack against ours.
            if st.st_mtime_ns < self.start_ns - 2_000_000_000:
                still.append(d)
                continue
            if case_status(d, self.solution)[0] == DONE:
                self.done += 1
            else:
                self.failed += 1
        self.watch = still

    def line(self) -> str:
        ended = self.done + self.failed
        elapsed = time.monotonic() - self.start
        text = (f"{self.label}: {ended}/{self.total} ({self.done} done, {self.failed} failed)")
        if self.skipped:
            text += f", {self.skipped} done before"
        if ended and elapsed > 0:
            rate = ended / elapsed
            text += f" | {rate:.2f}/s | {_clock(elapsed)} elapsed"
            if ended < self.total:
                text += f", about {_clock((self.total - ended) / rate)} left"
        else:
            text += f" | {_clock(elapsed)} elapsed"
        return text

    def show(self, final: bool = False) -> None:
        self.poll()
        if self.quiet:
            return
        now = time.monotonic()
        if self.tty:
            end = "\n" if final else ""
            self.stream.write(f"\r\x1b[K{self.line()}{end}")
            self.stream.flush()
        elif final or now - self.last_line >= self.every:
            self.stream.write(self.line() + "\n")
            self.stream.flush()
            self.last_line = now

    def follow(self, proc: subprocess.Popen) -> int:
        """Shows the progress until `proc` ends; returns its exit status. The watched files are
        looked at about once a second, less often when looking takes long (huge sweeps)."""
        self.show()
        while True:
            t0 = time.monotonic()
            self.show()
            pause = max(0.5, 20 * (time.monotonic() - t0))
            try:
                return_code = proc.wait(timeout=pause)
                break
            except subprocess.TimeoutExpired:
                continue
        self.show(final=True)
        return return_code


def _report_failures(label: str, dirs: list[Path], solution: bool, plan: Plan | None,
                     stream=None, limit: int = 10) -> int:
    stream = stream or sys.stderr
    failed = [i for i, d in enumerate(dirs) if case_status(d, solution)[0] == FAILED]
    for i in failed[:limit]:
        name = plan.case_label(i) if plan is not None else str(dirs[i])
        print(f"  failed: {name}: {failure_reason(dirs[i])}", file=stream)
    if len(failed) > limit:
        print(f"  ... and {len(failed) - limit} more (kestralund-sweep status --list)", file=stream)
    return len(failed)


# ---------------------------------------------------------------------------------------------
# GNU parallel

_JOBLOG_HEADER = "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"


def sync_joblog(joblog: Path, dirs: list[Path], solution: bool) -> None:
    """Makes parallel's job log say what the run directories say. parallel's --resume-failed
    reruns the jobs (line numbers of its input) the log records as failed and runs those it
    does not record; a job recorded as ended well is skipped. So a directory that is done keeps
    (or gets) a record of success, one that failed keeps its record of failure, and one that is
    not done loses a record of success (a new plan changed its deck, or its results were
    removed). Only the last record of each job is kept."""
    last: dict[int, list[str]] = {}
    if joblog.is_file():
        for line in joblog.read_text().splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) >= 9 and cols[0].isdigit():
                last[int(cols[0])] = cols
    out = [_JOBLOG_HEADER]
    for seq, d in enumerate(dirs, start=1):
        cols = last.get(seq)
        ended_well = cols is not None and cols[6] == "0" and cols[7] == "0"
        if case_status(d, solution)[0] == DONE:
            if not ended_well:
                cols = [str(seq), ":", "0", "0", "0", "0", "0", "0", f"(done before) {d}"]
        elif ended_well:
            continue
        if cols is not None:
            out.append("\t".join(cols) + "\n")
    tmp = joblog.with_name(f".{joblog.name}.tmp.{os.getpid()}")
    tmp.write_text("".join(out))
    os.replace(tmp, joblog)


def run_parallel(plan: Plan, jobs: int | None = None, sshlogins: list[str] | None = None,
                 quiet: bool = False) -> bool:
    """Runs the phase stage, then the cases, with GNU parallel; True when every case is done."""
    parallel = shutil.which("parallel")
    if parallel is None:
        raise SweepError("GNU parallel is not installed (apt-get install parallel)")
    settings = plan.settings("parallel")
    jobs = jobs or settings.get("jobs")
    sshlogins = sshlogins or settings.get("sshlogin") or []
    if isinstance(sshlogins, str):
        sshlogins = [sshlogins]
    logs = plan.directory / "logs"
    logs.mkdir(exist_ok=True)
    stages = [("phase files", "phase", plan.phase_dirs, False),
              ("cases", "cases", plan.cases, True)]
    for label, name, dirs, solution in stages:
        if not dirs:
            continue
        joblog = logs / f"{name}.joblog"
        sync_joblog(joblog, dirs, solution)
        cmd = [parallel, "--will-cite", "--joblog", str(joblog), "--resume-failed",
               "--arg-file", str(plan.directory / f"{name}.list")]
        if jobs:
            cmd += ["--jobs", str(jobs)]
        for login in sshlogins:
            cmd += ["--sshlogin", login]
        cmd += [str(plan.runner), "{}"]
        progress = Progress(label, dirs, solution, quiet)
        if progress.total == 0:
            if not quiet:
                print(f"{label}: all {len(dirs)} done before", file=sys.stderr)
            continue
        with open(logs / f"{name}.parallel.log", "ab") as log:
            proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL)
            try:
                code = progress.follow(proc)
            except KeyboardInterrupt:
                proc.terminate()  # parallel passes it on to the running jobs
                proc.wait()
                raise
        # 1-100: that many jobs failed, 101: more; anything else is parallel's own failure.
        if code > 101:
            tail = (logs / f"{name}.parallel.log").read_text(errors="replace")[-2000:]
            raise SweepError(f"GNU parallel stopped with status {code}:\n{tail}")
    n = count(case_status(c)[0] for c in plan.cases)
    _report_failures("cases", plan.cases, True, plan)
    return n[DONE] == len(plan.cases)


# ---------------------------------------------------------------------------------------------
# Slurm

_SBATCH_SCRIPT = """#!/bin/bash
#SBATCH --job-name={job_name}
#SBATCH --array=0-{last_task}{throttle}
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output={logs}/{stamp}-{stage}-%A_%a.out
{resources}
# Written by kestralund-sweep run --engine slurm. Array task k runs the run directories
# k*{chunk}+1 to (k+1)*{chunk} of the list, one after the other, single-threaded; each records
# its own exit status, so the task's status only says whether all of its cases ended well.
set -u
list={list}
chunk={chunk}
first=$((SLURM_ARRAY_TASK_ID * chunk + 1))
mapfile -t dirs < <(sed -n "${{first}},$((first + chunk - 1))p" "$list")
[ "${{#dirs[@]}}" -gt 0 ] || exit 0
exec {runner} "${{dirs[@]}}"
"""

_RESOURCES = {"time": "--time", "mem_per_cpu": "--mem-per-cpu", "mem": "--mem",
              "partition": "--partition", "account": "--account", "qos": "--qos"}


def sbatch_script(plan: Plan, stage: str, todo: list[Path], chunk: int, throttle: int | None,
                  stamp: str, settings: dict) -> Path:
    """Writes the list of `todo` directories and the array script that runs them."""
    logs = plan.directory / "logs" / "slurm"
    logs.mkdir(parents=True, exist_ok=True)
    listfile = logs / f"{stamp}-{stage}.list"
    listfile.write_text("".join(f"{d}\n" for d in todo))
    resources = []
    for key, option in _RESOURCES.items():
        if settings.get(key):
            resources.append(f"#SBATCH {option}={settings[key]}")
    for option in settings.get("options", []):
        resources.append(f"#SBATCH {option}")
    tasks = math.ceil(len(todo) / chunk)
    script = logs / f"{stamp}-{stage}.sbatch"
    script.write_text(_SBATCH_SCRIPT.format(
        job_name=f"kestralund-{stage}", last_task=tasks - 1,
        throttle=f"%{throttle}" if throttle else "", logs=logs, stamp=stamp, stage=stage,
        resources="\n".join(resources), chunk=chunk, list=_sh_quote(listfile),
        runner=_sh_quote(plan.runner)))
    return script


def _sh_quote(p: Path) -> str:
    return "'" + str(p).replace("'", "'\\''") + "'"


def _submit(cmd: list[str]) -> str:
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise SweepError(f"sbatch refused the job: {done.stderr.strip() or done.stdout.strip()}")
    return done.stdout.strip().split(";")[0]


def run_slurm(plan: Plan, chunk: int | None = None, throttle: int | None = None,
              wait: bool = False, quiet: bool = False, extra: list[str] | None = None):
    """Submits a job array over the phase directories not done, and one over the cases not done
    that starts when the first has ended (whatever its outcome: a case without its shared
    phase file computes its own). Returns None when not waiting, else True when every case is
    done."""
    sbatch = shutil.which("sbatch")
    if sbatch is None:
        raise SweepError("sbatch is not on the PATH: no Slurm here (apt-get install slurm-wlm; "
                         "tools/slurm-local starts a single-node cluster)")
    settings = plan.settings("slurm")
    chunk = chunk or settings.get("chunk") or 10
    throttle = throttle or settings.get("throttle")
    max_array = int(settings.get("max_array", 1000))
    extra = list(settings.get("sbatch", [])) + list(extra or [])
    if chunk < 1 or (throttle is not None and throttle < 1):
        raise SweepError("chunk and throttle must be at least 1")
    stamp = time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}"

    todo_phase = [d for d in plan.phase_dirs if case_status(d, False)[0] != DONE]
    todo_cases = [d for d in plan.cases if case_status(d)[0] != DONE]
    if not todo_cases:
        print(f"cases: all {len(plan.cases)} done before", file=sys.stderr)
        return True if wait else None
    for stage, todo, c in (("phase", todo_phase, 1), ("cases", todo_cases, chunk)):
        if math.ceil(len(todo) / c) > max_array:
            raise SweepError(f"{stage}: {math.ceil(len(todo) / c)} array tasks exceed the "
                             f"cluster's array size ({max_array}, [slurm] max_array): raise "
                             "--chunk")

    dependency = []
    phase_job = None
    if todo_phase:
        script = sbatch_script(plan, "phase", todo_phase, 1, throttle, stamp, settings)
        phase_job = _submit([sbatch, "--parsable", *extra, str(script)])
        dependency = [f"--dependency=afterany:{phase_job}"]
    script = sbatch_script(plan, "cases", todo_cases, chunk, throttle, stamp, settings)
    tasks = math.ceil(len(todo_cases) / chunk)
    what = (f"{len(todo_cases)} cases in {tasks} array tasks of up to {chunk}"
            + (f", at most {throttle} at once" if throttle else "")
            + (f", after job {phase_job} ({len(todo_phase)} phase files)" if phase_job else ""))
    if not wait:
        job = _submit([sbatch, "--parsable", *extra, *dependency, str(script)])
        print(f"kestralund-sweep: submitted job {job}: {what}; `kestralund-sweep status "
              f"{plan.directory}` counts the cases", file=sys.stderr)
        return None
    if not quiet:
        print(f"kestralund-sweep: submitting {what}", file=sys.stderr)
    progress = Progress("cases", plan.cases, True, quiet)
    proc = subprocess.Popen([sbatch, "--parsable", "--wait", *extra, *dependency, str(script)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            stdin=subprocess.DEVNULL)
    try:
        progress.follow(proc)
    except KeyboardInterrupt:
        print("\nkestralund-sweep: no longer waiting; the jobs go on (scancel stops them)",
              file=sys.stderr)
        raise
    out, err = proc.communicate()
    if proc.returncode != 0 and not out.strip():
        raise SweepError(f"sbatch refused the job: {err.strip()}")
    n = count(case_status(c)[0] for c in plan.cases)
    _report_failures("cases", plan.cases, True, plan)
    return n[DONE] == len(plan.cases)
