#!/usr/bin/env python3
"""Makes the benchmark's input folders from the photos of Debian's wallpaper
packages: a folder of 24 photos of 8 to 12 megapixels and one of 300 images of
about 0.3 megapixel, each written in the seven read formats.

Layout: data/<set>/ppm (the pixels, also the cjpeg floor's input) and
data/<set>/<fmt> for fmt in bmp pcx tga gif jpg tif png, plus
data/<set>/manifest.json (names and sizes). Deterministic: the same packages
give the same files. Nothing here is committed."""

import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "data"
PACKAGES = ["plasma-workspace-wallpapers", "mate-backgrounds"]

# The photographs among their pictures (the others are renders and paintings).
PHOTO_FOLDERS = ["/usr/share/backgrounds/mate/nature/"]
PHOTO_WALLPAPERS = ["BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow",
                    "FallenLeaf", "Grey", "Kite", "OneStandsOut", "Path", "summer_1am"]

# Per read format: extension and the GraphicsMagick output options that give
# the usual file of that kind (24-bit BMP v3, uncompressed TGA and TIFF).
READ_FORMATS = [
    ("bmp", "BMP3:", []),
    ("pcx", "PCX:", []),
    ("tga", "TGA:", ["-compress", "None"]),
    ("gif", "GIF:", []),
    ("jpg", "JPEG:", ["-quality", "90"]),
    ("tif", "TIFF:", ["-compress", "None"]),
    ("png", "PNG:", []),
]

# (set name, file count, lowest and highest megapixels, smallest crop share).
# The packages' photos have 2 to 5 megapixels: the big set scales whole
# frames up, the small set scales crops down. The one-file sets and the few
# photos time the work shared inside an image.
SETS = [("big", 24, 8.0, 12.0, 0.9), ("small", 300, 0.27, 0.33, 0.5),
        ("one12", 1, 12.0, 12.0, 0.9), ("one100", 1, 100.0, 100.0, 1.0),
        ("few", 4, 8.0, 12.0, 0.9)]
# The sets of fewer files than cores, whose goal is the work shared inside images.
SHARED_SETS = {"one12", "one100", "few"}



def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def identify(path):
    out = subprocess.run(["gm", "identify", "-format", "%w %h\n", str(path) + "[0]"],
                         check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def is_photo(path):
    if any(path.startswith(d) for d in PHOTO_FOLDERS):
        return True
    return any(path.startswith(f"/usr/share/wallpapers/{w}/") for w in PHOTO_WALLPAPERS)


def photo_sources():
    """Largest JPEG of each photograph, at least 2 megapixels."""
    files = []
    for pkg in PACKAGES:
        listed = subprocess.run(["dpkg", "-L", pkg], capture_output=True, text=True)
        if listed.returncode != 0:
            sys.exit(f"{pkg} is not installed: run bench/setup.sh")
        files += [f for f in listed.stdout.split("\n") if f.lower().endswith((".jpg", ".jpeg"))]
    best = {}
    for f in sorted(set(files)):
        if not is_photo(f):
            continue
        w, h = identify(f)
        parts = f.split("/")
        # Plasma ships one wallpaper in several sizes under one folder.
        key = "/".join(parts[:5]) if f.startswith("/usr/share/wallpapers/") else f
        if w * h >= 2_000_000 and (key not in best or w * h > best[key][1] * best[key][2]):
            best[key] = (f, w, h)
    return sorted(best.values())


def plan(count, lo_mp, hi_mp, lo_share, sources):
    """One crop-and-scale job per file, cycling over the sources with varied
    sizes, aspects and crop positions."""
    jobs = []
    for i in range(count):
        src, sw, sh = sources[(i * 7) % len(sources)]
        mp = lo_mp + (hi_mp - lo_mp) * ((i * 37) % 101) / 100.0
        aspect = [4 / 3, 3 / 2, 16 / 9, 1.0, 3 / 4, 5 / 4][i % 6]
        w = int(round((mp * 1e6 * aspect) ** 0.5)) & ~1
        h = int(round(mp * 1e6 / w))
        # Crop the largest region of that aspect covering lo_share to 100 % of
        # the source's side, then scale it to w x h.
        share = lo_share + (1.0 - lo_share) * ((i * 53) % 97) / 96.0
        cw = min(sw, int(sh * aspect)) * share
        ch = cw / aspect
        if ch > sh:
            ch, cw = sh * share, sh * share * aspect
        cw, ch = int(cw), int(ch)
        x = ((i * 131) % 100) * (sw - cw) // 100
        y = ((i * 71) % 100) * (sh - ch) // 100
        jobs.append({"name": f"photo{i + 1:03d}", "src": src, "crop": (cw, ch, x, y),
                     "size": (w, h)})
    return jobs


def make_one(setdir, job):
    cw, ch, x, y = job["crop"]
    w, h = job["size"]
    ppm = setdir / "ppm" / (job["name"] + ".ppm")
    run(["gm", "convert", job["src"], "-crop", f"{cw}x{ch}+{x}+{y}", "+page",
         "-resize", f"{w}x{h}!", "+profile", "*", "-type", "TrueColor", "PPM:" + str(ppm)])
    for ext, prefix, opts in READ_FORMATS:
        run(["gm", "convert", str(ppm)] + opts + [prefix + str(setdir / ext / (job["name"] + "." + ext))])
    return job["name"], w, h


def main(wanted=None):
    """Makes the sets named in `wanted` (all when None) that are not made yet."""
    sources = photo_sources()
    if len(sources) < 4:
        sys.exit("too few photographs found in the wallpaper packages")
    for name, count, lo, hi, share in SETS:
        if wanted and name not in wanted:
            continue
        setdir = DATA / name
        manifest = setdir / "manifest.json"
        if manifest.exists():
            print(f"{setdir}: already made")
            continue
        for sub in ["ppm"] + [f[0] for f in READ_FORMATS]:
            (setdir / sub).mkdir(parents=True, exist_ok=True)
        jobs = plan(count, lo, hi, share, sources)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            made = list(pool.map(lambda j: make_one(setdir, j), jobs))
        files = [{"name": n, "width": w, "height": h} for n, w, h in made]
        manifest.write_text(json.dumps({"files": files,
                                        "sources": [s[0] for s in sources]}, indent=1))
        print(f"{setdir}: {len(files)} files from {len(sources)} photographs")


if __name__ == "__main__":
    main(set(sys.argv[1].split(",")) if len(sys.argv) > 1 else None)
