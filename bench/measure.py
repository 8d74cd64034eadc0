"""Runs one command and measures it: wall time, CPU time of the whole process
tree (GNU time), and peak memory.

Peak memory is the larger of GNU time's maximum resident set (the largest
single process) and the sum of the resident sets of the run's processes,
sampled every 10 ms: a file-parallel run's many processes count together."""

import os
import pathlib
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass

PAGE = os.sysconf("SC_PAGE_SIZE")


@dataclass
class Sample:
    wall: float
    cpu: float
    peak_mb: float
    status: int
    # Of the machine's busy time during the run, the share the hypervisor gave
    # to others (steal): None where /proc/stat does not say.
    stolen: float | None = None


def busy_and_stolen():
    """The machine's busy and stolen clock ticks since boot, from /proc/stat."""
    try:
        with open("/proc/stat") as f:
            ticks = [int(x) for x in f.readline().split()[1:9]]
    except (OSError, ValueError):
        return None
    user, nice, system, _idle, _iowait, irq, softirq, steal = ticks
    return user + nice + system + irq + softirq + steal, steal


def stolen_share(before, after):
    """Of the busy ticks between two readings of busy_and_stolen(), the share
    stolen; None where /proc/stat did not say."""
    if before and after and after[0] > before[0]:
        return (after[1] - before[1]) / (after[0] - before[0])
    return None


def _group_rss(pgid):
    total = 0
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # After the name: state ppid pgrp ... rss is field 24 of stat.
        if int(fields[2]) == pgid:
            total += int(fields[21]) * PAGE
    return total


def run(command, env_extra, log_path, cpus=None):
    """`cpus` (taskset's list, "0,1") holds the command and every process it
    starts to those CPUs."""
    env = dict(os.environ, **env_extra)
    held = ["taskset", "-c", cpus] if cpus else []
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf, open(log_path, "ab") as log:
        log.write(f"$ {command}\n".encode())
        log.flush()
        ticks_before = busy_and_stolen()
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M", "-o", tf.name, *held,
                                 "bash", "-c", command], stdout=log, stderr=log, env=env,
                                start_new_session=True)
        peak = [0]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], _group_rss(proc.pid))
                done.wait(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        status = proc.wait()
        wall = time.perf_counter() - start
        ticks_after = busy_and_stolen()
        done.set()
        sampler.join()
        words = pathlib.Path(tf.name).read_text().split()
        # GNU time prints a "Command exited with non-zero status" line first.
        user, system, maxrss_kb = float(words[-3]), float(words[-2]), int(words[-1])
    return Sample(wall, user + system, max(peak[0], maxrss_kb * 1024) / 1e6, status,
                  stolen_share(ticks_before, ticks_after))
