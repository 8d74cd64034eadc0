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
REPLACING = "over results"  # the mode of ConvertImg's run into a folder of earlier results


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
    files than cores (`shared`) only the peers' threaded runs count."""
    runs = []
    if not args.no_peers:
        runs += [("peer", t, m, c, e) for t, m, c, e in pairs_mod.peer_runs(pair)
                 if (m != "file-parallel" if shared else
                     m == "file-parallel" or args.serial_reps > 0)]
    label, cmd, mode = pairs_mod.FLOORS[pair.floor]
    runs.append(("floor", label, mode, cmd, {}))
    if have_bin:
        runs.append(("convertimg", "ConvertImg", "one process", pairs_mod.convertimg_run(pair), {}))
        # The window always passes /R: the same folder again, over the results of the last run.
        runs.append(("convertimg", "ConvertImg", REPLACING, pairs_mod.convertimg_run(pair), {}))
    return runs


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
    samples = {i: [] for i in range(len(runs))}
    for rep in range(args.reps):
        for i, (kind, tool, mode, cmd, env) in enumerate(runs):
            # With few files the threaded peers are the ones timed, every repetition.
            if (kind == "peer" and not shared and mode != "file-parallel"
                    and rep >= args.serial_reps):
                continue
            out = base / f"{i}-{tool.split()[0]}-{mode.split()[0]}"
            command = cmd.format(src=src, out=out, ppm=setdir / "ppm", jobs=args.jobs,
                                 batch=batch, mbatch=pairs_mod.MOGRIFY_BATCH, bin=args.bin,
                                 srcext=pair.src)
            if mode != REPLACING:
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir(parents=True)
            elif not out.is_dir():
                out.mkdir(parents=True)
                subprocess.run(command, shell=True, check=False)  # the results to replace
            # Flush the last run's results so that no run pays for another's writeback.
            os.sync()
            samples[i].append(measure.run(command, env, log, args.cpus))
    rows = []
    for i, (kind, tool, mode, _cmd, _env) in enumerate(runs):
        out = base / f"{i}-{tool.split()[0]}-{mode.split()[0]}"
        s = report.summarise(samples[i])
        status = max(x.status for x in samples[i])
        problems, measures = [], {}
        if kind != "floor":
            problems, measures = validate.check(pair, out, src, files)
            if status:
                problems.append(f"exit status {status}")
        rows.append({"kind": kind, "tool": tool, "mode": mode, "status": status,
                     "size": folder_size(out) if kind != "floor" else None,
                     "problems": problems, "measures": measures,
                     "walls": [round(x.wall, 3) for x in samples[i]], **s})
        print(f"  {pair.name:24} {tool:22} {mode:14} {s['wall']:7.2f} s "
              f"{'ok' if not problems else '; '.join(problems)}", flush=True)
    if not args.keep:
        shutil.rmtree(base, ignore_errors=True)
        for empty in (base.parent, base.parent.parent):
            if empty.is_dir() and not any(empty.iterdir()):
                empty.rmdir()
    return rows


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
             f"{args.reps} repetitions per run ({args.serial_reps} for the one-process and file-loop "
             "peers); wall and CPU are medians, peak memory the largest. "
             "Verdicts are for ConvertImg.", ""]
    details = []
    for set_name in args.sets.split(","):
        setdir = make_data.DATA / set_name
        files = json.loads((setdir / "manifest.json").read_text())["files"]
        largest = max(f["width"] * f["height"] for f in files)
        shared = set_name in make_data.SHARED_SETS
        if shared:
            # Fewer files than cores: half a decoded image more than the files
            # open at once, and 8 MB a core for the codecs' pieces.
            limit = ((len(files) + 0.5) * largest * 3 + 8e6 * args.workers) / 1e6
        else:
            # (cores + 1) decoded 8-bit RGB images of the largest file, and
            # 8 MB a worker for the codecs' own state.
            limit = ((args.workers + 1) * largest * 3 + 8e6 * args.workers) / 1e6
        print(f"{set_name}: {len(files)} files", flush=True)
        results = []
        for pair in chosen:
            # Other work on the machine skews every ratio: keep its load beside the numbers.
            load_before = os.getloadavg()[0]
            rows = bench_pair(set_name, setdir, files, pair, args, have_bin)
            results.append({"pair": pair.name, "files": len(files), "rows": rows,
                            "shared": shared,
                            "memory_limit": limit, "baseline": baseline,
                            "load": (load_before, os.getloadavg()[0])})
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
