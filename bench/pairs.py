"""The conversions the benchmark times and how each tool is told to do them.

Every tool gets the same settings for a pair. Commands are bash strings with
the placeholders {src} (input folder), {out} (output folder), {ppm} (the
set's PPM folder), {jobs} (parallel processes), {batch} (files per process)
and {bin} (the converter)."""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Pair:
    name: str          # as in the tables
    key: str           # folder name for its outputs
    src: str           # read format (the data folder's extension)
    token: str         # ConvertImg's write token
    ext: str           # extension of the results
    magick: str        # format name `gm identify` reports for a valid result
    flags: tuple = ()  # ConvertImg's extra switches
    gm: tuple = ()     # GraphicsMagick mogrify options
    im: tuple = ()     # ImageMagick mogrify options
    vips: str = ""     # vips command for one file: {f} input, {o} output base
    floor: str = "cp"  # see FLOORS
    lossless: bool = True  # the result keeps the source's pixels exactly
    dither: bool | None = None  # GIF results: must (not) be dithered
    jpeg_quality: int | None = None
    extra: dict = field(default_factory=dict)


def _vips_save(suffix):
    return 'vips copy "$f" "{out}/$(basename "${{f%.*}}").' + suffix + '"'


def _vips_magick(ext, fmt):
    return ('vips magicksave "$f" "{out}/$(basename "${{f%.*}}").' + ext + '" --format=' + fmt)


PAIRS = [
    Pair("bmp to jpg q80", "bmp-jpg", "bmp", "jpg", "jpg", "JPEG", ("/Fact=80",),
         ("-quality", "80"), ("-quality", "80"), _vips_save("jpg[Q=80]"), "cjpeg",
         lossless=False, jpeg_quality=80),
    Pair("jpg to png", "jpg-png", "jpg", "png", "png", "PNG", (), (), (),
         _vips_save("png"), "djpeg", lossless=False),
    Pair("png to tifLZW", "png-tiflzw", "png", "tifLZW", "tif", "TIFF", (),
         ("-compress", "LZW"), ("-compress", "LZW"), _vips_save("tif[compression=lzw]"),
         "pngdec"),
    Pair("tif to tgaRle", "tif-tgarle", "tif", "tgaRle", "tga", "TGA", (),
         ("-compress", "RLE"), ("-compress", "RLE"), _vips_magick("tga", "TGA"), "cp"),
    Pair("jpg to gif, dither", "jpg-gif-dither", "jpg", "gif", "gif", "GIF", ("/Dither",),
         ("-dither",), ("-dither", "FloydSteinberg"), _vips_save("gif[dither=1]"), "djpeg",
         lossless=False, dither=True),
    Pair("jpg to gif, no dither", "jpg-gif", "jpg", "gif", "gif", "GIF", (),
         ("+dither",), ("+dither",), _vips_save("gif[dither=0]"), "djpeg",
         lossless=False, dither=False),
    Pair("tga to pcx", "tga-pcx", "tga", "pcx", "pcx", "PCX", (), (), (),
         _vips_magick("pcx", "PCX"), "cp"),
    Pair("pcx to bmp", "pcx-bmp", "pcx", "bmp", "bmp", "BMP", (), (), (),
         _vips_magick("bmp", "BMP"), "cp"),
    Pair("gif to png", "gif-png", "gif", "png", "png", "PNG", (), (), (),
         _vips_save("png"), "gifdec"),
]

# A per-file command run by xargs in batches: `for f; do ...; done`.
# Names are relative to the input folder: gm's -output-directory appends the
# name it was given, path and all.
_FIND = 'cd {src} && find . -maxdepth 1 -name "*.{ext}" -printf "%%P\\0" | '
_PER_FILE = _FIND + "xargs -0 -P {jobs} -n {batch} bash -c 'for f; do %s; done' _"


def _quote_inner(cmd):
    # The per-file command sits inside single quotes.
    return cmd.replace("'", "'\\''")


def per_file(cmd, ext_field="{srcext}"):
    return _PER_FILE.replace("{ext}", ext_field) % _quote_inner(cmd)


# Floors: what no converter can beat by much. cp copies the input folder; the
# codec floors run the reference tool's step alone, file-parallel.
FLOORS = {
    "cp": ("cp", 'cp -- {src}/*.{srcext} {out}/', "single"),
    "cjpeg": ("cjpeg -quality 80",
              per_file('cjpeg -quality 80 -outfile "{out}/$(basename "$f" .ppm).jpg" "$f"',
                       "ppm").replace("{src}", "{ppm}", 1), "parallel"),
    "djpeg": ("djpeg", per_file('djpeg -outfile /dev/null "$f"'), "parallel"),
    "pngdec": ("PNG decoding (libpng)", per_file('pngtopam "$f" > /dev/null'), "parallel"),
    # giflib's own tool; -1 writes one RGB stream (without it, three files
    # named after the output).
    "gifdec": ("GIF decoding (giflib)", per_file('gif2rgb -1 -o /dev/null "$f"'), "parallel"),
}

# The other half of every floor: a result appears only once its data is on
# the disk, so no converter beats writing the results' bytes and flushing
# them. {list} holds "name\0size\0" for each of ConvertImg's results (a
# peer's where it is not run); one process writes them all ({jobs} threads:
# a process a file, dd's, cost twice the time on the small images), then one
# syncfs of the folder puts them on the disk, as ConvertImg flushes a batch.
WRITE_FLOOR = ("write and flush",
               "cd {out} && {python} -I -S {here}/write_files.py {jobs} < {list} && sync -f .",
               "parallel")

# What removing the earlier results costs on this disk, on a copy of them:
# the allowance of a run over earlier results.
REMOVAL = ("rm and sync -f", "rm -f -- {out}/* && sync -f {out}", "earlier results")

ONE_THREAD = {"OMP_NUM_THREADS": "1", "MAGICK_THREAD_LIMIT": "1", "VIPS_CONCURRENCY": "1"}


# Files a file-parallel mogrify process converts: its start-up shared by 21
# files, as many processes as cores at once (the peers' fastest form on the
# 300 small images).
MOGRIFY_BATCH = 21


def peer_runs(pair):
    """(tool, mode, command, extra environment) for every peer run of a pair."""
    gm = " ".join(("gm mogrify -output-directory {out} -format", pair.ext) + pair.gm)
    im = " ".join(("mogrify -path {out} -format", pair.ext) + pair.im)
    par = (_FIND % ()).replace("{ext}", "{srcext}") + "xargs -0 -P {jobs} -n {mbatch} "
    return [
        ("gm", "one process", "cd {src} && " + gm + " *.{srcext}", {}),
        ("gm", "file-parallel", par + gm, ONE_THREAD),
        ("im", "one process", "cd {src} && " + im + " *.{srcext}", {}),
        ("im", "file-parallel", par + im, ONE_THREAD),
        ("vips", "file loop", "for f in {src}/*.{srcext}; do " + pair.vips + "; done", {}),
        ("vips", "file-parallel", per_file(pair.vips), ONE_THREAD),
    ]


def convertimg_run(pair):
    args = ["{bin}", "/" + pair.token, "/S", "/R", *pair.flags, "'{src}/*.{srcext}'", "{out}"]
    return " ".join(args)
