#!/usr/bin/env python3
"""Times ConvertImg against the converters a user would pick instead, on the
same folders with the same settings, and writes results.md.

  python3 bench/run.py [--sets big,small] [--pairs bmp-jpg,...] [--reps 3]

Run bench/setup.sh once first; the data is made on the first run."""

import argparse
import datetime
import json
import math
import os
import pathlib
import platform
import shutil
import subprocess
import sys

import make_data
import measure
import pairs as pairs_mod
import report
import validate

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "out"
DEFAULT_BIN = HERE.parent / "build-bench" / "bin" / "ConvertImg"
# The write floor's interpreter: the system's starts in a few milliseconds,
# where one of a version manager may take tens.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
REPLACING = "over results"  # the mode of ConvertImg's run into a folder of earlier results
# A pair that misses its speed goal on a run where the host took more than
# this share of the busy time is timed again, up to RETIMES more times.
STEAL_LIMIT = 0.05
RETIMES = 2


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--sets", default="big,small")
    p.add_argument("--pairs", default=",".join(x.key for x in pairs_mod.PAIRS))
    p.add_argument("--reps", type=int, default=3)
    p.add_argument("--serial-reps", type=int, default=1,
                   help="repetitions of the slow one-process peer runs on the folders (they "
                        "set no goal there; 0 leaves them out); the few-file sets time their "
                        "threaded peers every repetition")
    p.add_argument("--jobs", type=int, default=None,
                   help="processes a file-parallel peer runs at once (default: the CPUs used)")
    p.add_argument("--cpus", default=None,
                   help="hold every tool to these CPUs (taskset -c, e.g. 0,1); ConvertImg "
                        "follows its affinity, and the memory limit counts a worker a CPU")
    p.add_argument("--bin", default=str(DEFAULT_BIN), help="the ConvertImg to time")
    p.add_argument("--no-peers", action="store_true", help="time the floors and ConvertImg only")
    p.add_argument("--results", default=str(HERE / "results.md"))
    p.add_argument("--keep", action="store_true", help="keep the outputs in bench/out")
    return p.parse_args()


def cpu_count(cpus):
    """The CPUs a taskset list names: "0,1" is 2, "0-3,8" is 5."""
    count = 0
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        count += int(last or first) - int(first) + 1
    return count


def folder_size(path):
    return sum(p.stat().st_size for p in pathlib.Path(path).iterdir() if p.is_file())


def plan_runs(pair, args, have_bin, shared=False):
    """(kind, tool, mode, command, env) of every run for a pair. With fewer
    files than cores (`shared`) only the peers' threaded runs count. The
    write floor comes after ConvertImg's first run, whose results' sizes it
    writes, and the removal after the run over earlier results, whose
    results it removes a copy of."""
    runs = []
    if not args.no_peers:
        runs += [("peer", t, m, c, e) for t, m, c, e in pairs_mod.peer_runs(pair)
                 if (m != "file-parallel" if shared else
                     m == "file-parallel" or args.serial_reps > 0)]
    label, cmd, mode = pairs_mod.FLOORS[pair.floor]
    runs.append(("floor", label, mode, cmd, {}))
    if have_bin:
        runs.append(("convertimg", "ConvertImg", "one process", pairs_mod.convertimg_run(pair), {}))
    if have_bin or not args.no_peers:
        runs.append(("write floor", *pairs_mod.WRITE_FLOOR[::2], pairs_mod.WRITE_FLOOR[1], {}))
    if have_bin:
        # The window always passes /R: the same folder again, over the results of the last run.
        runs.append(("convertimg", "ConvertImg", REPLACING, pairs_mod.convertimg_run(pair), {}))
        runs.append(("removal", *pairs_mod.REMOVAL[::2], pairs_mod.REMOVAL[1], {}))
    return runs


def out_dir(base, i, tool, mode):
    return base / f"{i}-{tool.split()[0]}-{mode.split()[0]}"


def result_files(folder):
    """The results a run left, hidden files aside: (name, size) each."""
    if not folder.is_dir():
        return []
    return sorted((p.name, p.stat().st_size) for p in folder.iterdir()
                  if p.is_file() and not p.name.startswith("."))


def write_list(runs, base, list_path):
    """Writes the write floor's list from ConvertImg's results, or the first
    peer's that left some; False where no run left any."""
    order = sorted(range(len(runs)), key=lambda i: runs[i][0] != "convertimg")
    for i in order:
        kind, tool, mode = runs[i][:3]
        files = result_files(out_dir(base, i, tool, mode)) if kind in ("convertimg", "peer") else []
        if files:
            list_path.write_bytes(b"".join(f"{n}\0{s}\0".encode() for n, s in files))
            return True
    return False


def bench_pair(set_name, setdir, files, pair, args, have_bin):
    src = setdir / pair.src
    # Per process, so that two runs at once do not write into each other's folders.
    base = OUT / f"work-{os.getpid()}" / set_name / pair.key
    logs = OUT / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    log = logs / f"{set_name}-{pair.key}-{os.getpid()}.log"
    log.write_text("")
    batch = max(1, math.ceil(len(files) / (args.jobs * 4)))
    # Warm the page cache so that no tool pays for the first read alone.
    subprocess.run(f"cat {src}/* {setdir}/ppm/* > /dev/null", shell=True, check=False)
    shared = set_name in make_data.SHARED_SETS
    runs = plan_runs(pair, args, have_bin, shared)
    replacing = next((i for i, r in enumerate(runs) if r[2] == REPLACING), None)
    sizes = base / "write-floor.list"
    samples = {i: [] for i in range(len(runs))}
    for rep in range(args.reps):
        for i, (kind, tool, mode, cmd, env) in enumerate(runs):
            # With few files the threaded peers are the ones timed, every repetition.
            if (kind == "peer" and not shared and mode != "file-parallel"
                    and rep >= args.serial_reps):
                continue
            out = out_dir(base, i, tool, mode)
            command = cmd.format(src=src, out=out, ppm=setdir / "ppm", jobs=args.jobs,
                                 batch=batch, mbatch=pairs_mod.MOGRIFY_BATCH, bin=args.bin,
                                 srcext=pair.src, list=sizes, python=PYTHON, here=HERE)
            if kind == "write floor" and not write_list(runs, base, sizes):
                continue
            if mode != REPLACING:
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir(parents=True)
            elif not out.is_dir():
                out.mkdir(parents=True)
                subprocess.run(command, shell=True, check=False)  # the results to replace
            if kind == "removal":
                # A copy of the earlier results the run over them replaced.
                earlier = out_dir(base, replacing, *runs[replacing][1:3])
                subprocess.run(["cp", "-a", "--", f"{earlier}/.", str(out)], check=False)
            # Flush the last run's results so that no run pays for another's writeback.
            os.sync()
            samples[i].append(measure.run(command, env, log, args.cpus))
    rows = []
    for i, (kind, tool, mode, _cmd, _env) in enumerate(runs):
        if not samples[i]:
            continue
        out = out_dir(base, i, tool, mode)
        s = report.summarise(samples[i])
        status = max(x.status for x in samples[i])
        problems, measures = [], {}
        timed_only = kind in report.TIMED_ONLY
        if not timed_only:
            problems, measures = validate.check(pair, out, src, files)
        if status:
            problems.append(f"exit status {status}")
        rows.append({"kind": kind, "tool": tool, "mode": mode, "status": status,
                     "size": folder_size(out) if not timed_only else None,
                     "problems": problems, "measures": measures,
                     "walls": [round(x.wall, 3) for x in samples[i]], **s})
        print(f"  {pair.name:24} {tool:22} {mode:15} {s['wall']:7.2f} s "
              f"{'ok' if not problems else '; '.join(problems)}", flush=True)
    if not args.keep:
        shutil.rmtree(base, ignore_errors=True)
        for empty in (base.parent, base.parent.parent):
            if empty.is_dir() and not any(empty.iterdir()):
                empty.rmdir()
    return rows


def bench_pair_quietly(set_name, setdir, files, pair, args, have_bin, result):
    """Times a pair, and again (up to RETIMES more times) while it misses its
    speed goal on a run whose steal was over STEAL_LIMIT: the ratios are
    measured side by side, but a host that takes the cores away slows the
    threaded run most. Returns the attempt kept, the others in "retimed"."""
    attempts = []
    for tries_left in range(RETIMES, -1, -1):
        # Other work on the machine skews every ratio: keep its load beside the numbers.
        load_before = os.getloadavg()[0]
        ticks = measure.busy_and_stolen()
        rows = bench_pair(set_name, setdir, files, pair, args, have_bin)
        attempt = dict(result, rows=rows, load=(load_before, os.getloadavg()[0]),
                       stolen=measure.stolen_share(ticks, measure.busy_and_stolen()))
        attempt["slow"] = report.pair_summary(attempt, args.workers).get("slow", False)
        attempts.append(attempt)
        stolen = attempt["stolen"]
        if not attempt["slow"] or stolen is None or stolen <= STEAL_LIMIT or not tries_left:
            break
        print(f"  {pair.name}: slow with {stolen * 100:.0f} % stolen, timed again", flush=True)
    kept = attempts[-1]
    if kept["slow"] and kept["stolen"] is not None and kept["stolen"] > STEAL_LIMIT:
        kept = min(attempts, key=lambda a: a["stolen"])
    kept["retimed"] = [{"stolen": a["stolen"], "slow": a["slow"]}
                       for a in attempts if a is not kept]
    return kept


def convertimg_baseline(args):
    """ConvertImg's peak memory for a 1 x 1 image: its code and libraries,
    which do not grow with the images."""
    tiny = OUT / f"tiny-{os.getpid()}"
    shutil.rmtree(tiny, ignore_errors=True)
    tiny.mkdir(parents=True)
    subprocess.run(["gm", "convert", "-size", "1x1", "xc:gray", "BMP3:" + str(tiny / "t.bmp")],
                   check=True)
    runs = [measure.run(f"{args.bin} /png /S /R {tiny}/t.bmp {tiny}", {}, os.devnull, args.cpus)
            for _ in range(3)]
    shutil.rmtree(tiny, ignore_errors=True)
    return min(r.peak_mb for r in runs)


def machine_line(jobs, cpus):
    model = "unknown processor"
    for line in pathlib.Path("/proc/cpuinfo").read_text().split("\n"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break

    def version(cmd):
        r = subprocess.run(cmd, capture_output=True, text=True, shell=True)
        return r.stdout.strip().split("\n")[0]

    held = f", every tool held to CPUs {cpus} (taskset)" if cpus else ""
    return (f"{datetime.date.today()}, {os.cpu_count()} cores ({model}), {jobs} jobs{held}, "
            f"{platform.system()} {platform.release()}; "
            f"{version('gm version')}; {version('mogrify -version')}; {version('vips --version')}")


NOTES_HEADING = "## Measurements behind the codecs' settings"


def main():
    args = parse_args()
    # ConvertImg runs a worker a CPU it may use; the peers as many processes.
    args.workers = cpu_count(args.cpus) if args.cpus else os.cpu_count()
    if args.jobs is None:
        args.jobs = args.workers
    make_data.main(set(args.sets.split(",")))
    have_bin = os.access(args.bin, os.X_OK)
    if not have_bin:
        print(f"ConvertImg not found at {args.bin}: timing the others only", file=sys.stderr)
    baseline = convertimg_baseline(args) if have_bin else 0.0
    wanted = args.pairs.split(",")
    chosen = [p for p in pairs_mod.PAIRS if p.key in wanted]
    all_results = {}
    lines = ["## Benchmark results", "", machine_line(args.jobs, args.cpus), "",
             f"{args.reps} repetitions per run ({args.serial_reps} for the one-process and "
             "file-loop peers); wall and CPU are medians, peak memory the largest. "
             "Verdicts are for ConvertImg. The floor is the larger of its read part and writing "
             "ConvertImg's results' bytes with one flush; a run over earlier results may take "
             f"{report.REPLACING_ALLOWANCE}x the run into an empty folder plus removing a copy of "
             "them (rm, sync -f). A pair slow on a run where the host stole over "
             f"{STEAL_LIMIT * 100:.0f} % of the busy time is timed again, up to {RETIMES} times; "
             "the load cell lists the steal of the attempts set aside.", ""]
    details = []
    for set_name in args.sets.split(","):
        setdir = make_data.DATA / set_name
        files = json.loads((setdir / "manifest.json").read_text())["files"]
        largest = max(f["width"] * f["height"] for f in files)
        shared = set_name in make_data.SHARED_SETS
        if shared:
            # Fewer files than cores: half a decoded image more than the files
            # open at once (no more than a worker's each and one more), and
            # 8 MB a worker for the codecs' pieces.
            images = min(len(files) + 0.5, args.workers + 1)
            limit = (images * largest * 3 + 8e6 * args.workers) / 1e6
        else:
            # (cores + 1) decoded 8-bit RGB images of the largest file, and
            # 8 MB a worker for the codecs' own state.
            limit = ((args.workers + 1) * largest * 3 + 8e6 * args.workers) / 1e6
        print(f"{set_name}: {len(files)} files", flush=True)
        results = []
        for pair in chosen:
            results.append(bench_pair_quietly(
                set_name, setdir, files, pair, args, have_bin,
                {"pair": pair.name, "files": len(files), "shared": shared,
                 "memory_limit": limit, "baseline": baseline}))
        all_results[set_name] = results
        lines += report.summary_table(set_name, results, args.workers) + [""]
        details += report.detail_table(set_name, results) + [""]
    text = "\n".join(lines + details)
    # The measurements behind the codecs' settings are written by hand: kept.
    previous = pathlib.Path(args.results)
    kept = previous.read_text() if previous.exists() else ""
    if NOTES_HEADING in kept:
        text += "\n\n" + kept[kept.index(NOTES_HEADING):]
    pathlib.Path(args.results).write_text(text)
    OUT.mkdir(exist_ok=True)
    (OUT / "results.json").write_text(json.dumps(all_results, indent=1, default=str))
    print("\n" + text)


if __name__ == "__main__":
    main()
