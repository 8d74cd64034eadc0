#!/usr/bin/env python3
"""What carrying metadata costs ConvertImg: the 24 photos of the big set, as
they are and with a camera's EXIF (GPS and a thumbnail included), XMP and
IPTC written into them by exiftool, converted by the same build in turns.
CPU time (user + system) is compared, as the machine is shared. Not a test.

    python3 bench/metadata_cost.py [--reps 7] [--bin build-bench/bin/ConvertImg]
"""

import argparse
import os
import pathlib
import resource
import shutil
import statistics
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
PAIRS = [("jpg", "png"), ("png", "tifLZW"), ("tif", "tgaRle"), ("jpg", "gif"), ("tif", "jpg")]
TAGS = ["-EXIF:Orientation#=1", "-EXIF:Make=Acme", "-EXIF:Model=X 1", "-EXIF:Artist=Ana",
        "-EXIF:DateTimeOriginal=2024:05:06 07:08:09", "-EXIF:ExposureTime=1/250",
        "-EXIF:FNumber=5.6", "-EXIF:ISO=200", "-EXIF:Software=Cam", "-EXIF:Copyright=Ana",
        "-EXIF:LensModel=L50", "-GPS:GPSLatitude=48.85", "-GPS:GPSLatitudeRef=N",
        "-GPS:GPSLongitude=2.35", "-GPS:GPSLongitudeRef=E", "-XMP-dc:Title=Titre",
        "-XMP-dc:Subject=mer", "-IPTC:Keywords=mer", "-IPTC:City=Brest"]


def prepare(work):
    for kind in ("bare", "meta"):
        for fmt in ("jpg", "png", "tif"):
            target = work / kind / fmt
            if not target.exists():
                shutil.copytree(HERE / "data" / "big" / fmt, target)
    thumb = work / "thumb.jpg"
    subprocess.run(["gm", "convert", "-size", "160x120", "gradient:blue-green", str(thumb)],
                   check=True)
    subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-if", "not $Make",
                    "-ThumbnailImage<=" + str(thumb)] + TAGS +
                   ["-r", str(work / "meta")], check=False)


def cpu_seconds(binary, token, pattern, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([binary, "/" + token, "/S", "/R", pattern, str(out)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=7)
    ap.add_argument("--bin", default=str(HERE.parent / "build-bench" / "bin" / "ConvertImg"))
    args = ap.parse_args()
    work = HERE / "out" / "metadata"
    prepare(work)
    for src, token in PAIRS:
        times = {"bare": [], "meta": []}
        for _ in range(args.reps):
            for kind in times:  # in turns, so that the load falls on both alike
                times[kind].append(cpu_seconds(args.bin, token, f"{work}/{kind}/{src}/*.{src}",
                                               work / "result"))
        bare, meta = statistics.median(times["bare"]), statistics.median(times["meta"])
        print(f"{src} to {token}: CPU {bare:.2f} s without metadata, {meta:.2f} s with "
              f"({100 * (meta - bare) / bare:+.1f} %), medians of {args.reps}")


if __name__ == "__main__":
    main()
