"""Checks that a tool really produced what a pair asks for, and measures the
quality of what it wrote.

A run is valid when every input has one result of the right name, format and
size; TIFF results of the LZW pair carry LZW compression; TGA results of the
RLE pair are run-length encoded (image type 9, 10 or 11); JPEG results carry
the asked quality; lossless pairs keep every pixel; GIF results are dithered
exactly when asked. PSNR is measured against the source on a sample."""

import concurrent.futures
import math
import os
import pathlib
import re
import struct
import subprocess

SAMPLE = 6      # files per run whose pixels are compared
CROP = 192      # side of the crops the dither measure looks at
# Share of the colour error left after a 4x4 box blur: error diffusion pushes
# the error into high frequencies, nearest-colour mapping leaves it in bands.
DITHERED_BELOW = 0.62


def _out(cmd, stdin=None):
    return subprocess.run(cmd, capture_output=True, check=False, input=stdin)


def _tiff_compression(path):
    with open(path, "rb") as f:
        head = f.read(8)
        order = {b"II": "<", b"MM": ">"}.get(head[:2])
        if order is None:
            return None
        (ifd,) = struct.unpack(order + "I", head[4:8])
        f.seek(ifd)
        (count,) = struct.unpack(order + "H", f.read(2))
        for _ in range(count):
            tag, typ, _n, value = struct.unpack(order + "HHI4s", f.read(12))
            if tag == 259:
                return struct.unpack(order + ("H" if typ == 3 else "I"),
                                     value[:2] if typ == 3 else value)[0]
    return 1


def _tga_type(path):
    with open(path, "rb") as f:
        return f.read(3)[2]


def _jpeg_quality(path):
    r = _out(["identify", "-format", "%Q", str(path)])
    return int(r.stdout) if r.returncode == 0 and r.stdout.strip().isdigit() else None


def _compare(ref, out, metric):
    r = _out(["gm", "compare", "-metric", metric, str(ref), str(out)])
    m = re.search(rb"Total:\s+(\S+)", r.stdout)
    if r.returncode != 0 or not m:
        return None
    v = m.group(1).decode()
    return float("inf") if v.lower() == "inf" else float(v)


def psnr(normalized_mse):
    return float("inf") if normalized_mse == 0 else -10 * math.log10(normalized_mse)


def _crop(path, x, y):
    r = _out(["gm", "convert", str(path) + "[0]", "-crop", f"{CROP}x{CROP}+{x}+{y}", "+page",
              "-type", "TrueColor", "-depth", "8", "PPM:-"])
    data = r.stdout
    # P6, width, height, maxval (comments between), one whitespace byte, pixels.
    m = re.match(rb"P6(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)"
                 rb"(?:\s+|#[^\n]*\n)+(\d+)\s", data)
    if not m:
        raise RuntimeError(f"cannot read a crop of {path}")
    return int(m.group(1)), int(m.group(2)), data[m.end():]


def dither_share(ref, out, width, height):
    """Share of the colour error that survives a 4x4 box blur (0 to 1), or None
    where the palette kept the crop exactly."""
    x, y = (width - CROP) // 2, (height - CROP) // 3
    w, h, a = _crop(ref, x, y)
    _, _, b = _crop(out, x, y)
    err = [b[i] - a[i] for i in range(w * h * 3)]
    raw = sum(e * e for e in err) / len(err)
    blocks = []
    for by in range(0, h - 3, 4):
        for bx in range(0, w - 3, 4):
            for c in range(3):
                s = sum(err[((by + j) * w + bx + i) * 3 + c] for j in range(4) for i in range(4))
                blocks.append(s / 16.0)
    blurred = sum(v * v for v in blocks) / len(blocks)
    # No error at all (a gray photo fits a palette): nothing to judge.
    return (blurred / raw) ** 0.5 if raw > 0.25 else None


def check(pair, out_dir, src_dir, files):
    """Returns (problems, measures): problems is a list of French-free
    one-line reasons (empty when valid); measures holds PSNR and the like."""
    out_dir = pathlib.Path(out_dir)
    problems = []
    expected = {f["name"] + "." + pair.ext: f for f in files}
    present = {p.name for p in out_dir.iterdir() if p.is_file()} if out_dir.is_dir() else set()
    missing = sorted(set(expected) - present)
    if missing:
        problems.append(f"{len(missing)} of {len(expected)} results missing")
    names = sorted(set(expected) & present)
    if not names:
        return problems or ["no results"], {}

    r = _out(["gm", "identify", "-ping", "-format", "%m %w %h\n"] +
             [str(out_dir / n) + "[0]" for n in names])
    lines = r.stdout.decode(errors="replace").split("\n")
    wrong = 0
    for n, line in zip(names, lines):
        f = expected[n]
        if line.split() != [pair.magick, str(f["width"]), str(f["height"])]:
            wrong += 1
    if r.returncode != 0 or wrong:
        problems.append(f"{max(wrong, 1)} results of wrong format or size")

    if pair.token == "tifLZW":
        bad = [n for n in names if _tiff_compression(out_dir / n) != 5]
        if bad:
            problems.append(f"{len(bad)} TIFF results not LZW")
    if pair.token == "tgaRle":
        bad = [n for n in names if _tga_type(out_dir / n) not in (9, 10, 11)]
        if bad:
            problems.append(f"{len(bad)} TGA results not run-length encoded")

    step = max(1, len(names) // SAMPLE)
    sample = names[::step][:SAMPLE]
    measures = {}

    def one(n):
        f = expected[n]
        ref = pathlib.Path(src_dir) / (f["name"] + "." + pair.src)
        res = {"mse": _compare(ref, out_dir / n, "MSE")}
        if pair.jpeg_quality is not None:
            res["quality"] = _jpeg_quality(out_dir / n)
        if pair.dither is not None:
            # A result that cannot be cropped (a peer that gave up on a large
            # image) makes the run invalid, not the benchmark stop.
            try:
                res["dither"] = dither_share(ref, out_dir / n, f["width"], f["height"])
            except RuntimeError:
                res["dither"] = None
        return res

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = list(pool.map(one, sample))
    errors = [r["mse"] for r in results]
    if any(e is None for e in errors):
        problems.append("results that cannot be compared with their source")
        errors = [e for e in errors if e is not None]
    if errors:
        # PSNR of the whole sample: its mean squared error over the peak.
        measures["psnr"] = psnr(sum(errors) / len(errors))
    if pair.lossless and any(e != 0 for e in errors):
        problems.append(f"pixels changed (PSNR {psnr(max(errors)):.1f} dB)")
    if pair.src == "jpg" and pair.ext == "png" and errors and psnr(max(errors)) < 40:
        problems.append(f"decoded pixels far from the source ({psnr(max(errors)):.1f} dB)")
    if pair.jpeg_quality is not None:
        qs = {r["quality"] for r in results}
        measures["quality"] = sorted(q for q in qs if q is not None)
        if qs != {pair.jpeg_quality}:
            problems.append(f"JPEG quality {sorted(qs, key=str)} instead of {pair.jpeg_quality}")
    if pair.dither is not None:
        shares = [r["dither"] for r in results if r["dither"] is not None]
        share = sum(shares) / len(shares) if shares else None
        measures["dither"] = share
        if share is None:
            problems.append("dithering cannot be judged: every sampled crop kept exactly")
        elif pair.dither and share >= DITHERED_BELOW:
            problems.append(f"not dithered (error kept after blur {share:.2f})")
        elif not pair.dither and share < DITHERED_BELOW:
            problems.append(f"dithered though not asked (error kept after blur {share:.2f})")
    return problems, measures
