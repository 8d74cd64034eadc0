#!/usr/bin/env python3
"""Profiles ConvertImg with perf on the benchmark's pairs and prints where it
spends its time (self time by library and function), for the pairs where it
misses its goal.

  python3 bench/profile.py [--sets big] [--pairs jpg-png,gif-png] [--top 12]

Writes bench/out/profile-<set>-<pair>.txt."""

import argparse
import pathlib
import shutil
import subprocess

import make_data
import pairs as pairs_mod
import run as bench_run

HERE = pathlib.Path(__file__).resolve().parent


def _report(data, sort, top):
    report = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--no-children",
                             "--sort", sort, "--percent-limit", "0.5"],
                            capture_output=True, text=True, check=True).stdout
    lines = [" ".join(ln.split()) for ln in report.split("\n")
             if ln.strip() and not ln.startswith("#")]
    return lines[:top]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--sets", default="big")
    p.add_argument("--pairs", default=",".join(x.key for x in pairs_mod.PAIRS))
    p.add_argument("--top", type=int, default=12)
    p.add_argument("--bin", default=str(bench_run.DEFAULT_BIN))
    args = p.parse_args()
    make_data.main()
    wanted = args.pairs.split(",")
    for set_name in args.sets.split(","):
        setdir = make_data.DATA / set_name
        for pair in (x for x in pairs_mod.PAIRS if x.key in wanted):
            out = HERE / "out" / "profile" / set_name / pair.key
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir(parents=True)
            data = out.parent / f"{pair.key}.perf"
            command = pairs_mod.convertimg_run(pair).format(
                bin=args.bin, src=setdir / pair.src, srcext=pair.src, out=out)
            subprocess.run(["perf", "record", "-q", "-F", "999", "-o", str(data), "--",
                            "bash", "-c", command + " > /dev/null 2>&1"], check=True)
            by_dso = _report(data, "dso", args.top)
            # Debian's libraries are stripped: only named functions are worth listing.
            by_sym = [ln for ln in _report(data, "dso,symbol", 200) if "0x0000" not in ln]
            text = (f"{set_name} {pair.name}: self time by library\n" + "\n".join(by_dso) +
                    "\nnamed functions\n" + "\n".join(by_sym[:args.top]) + "\n")
            (HERE / "out" / f"profile-{set_name}-{pair.key}.txt").write_text(text)
            print(text, flush=True)
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
