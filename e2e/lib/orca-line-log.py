"""Starts Orca (its own arguments follow) with its debug log written line by
line: Orca opens the log with the default block buffering, so a test could read
what it said only once it had ended, and could not wait for an utterance before
moving the focus on (Orca drops what a focus it has left would have said)."""
import builtins
import runpy
import sys

LOG = sys.argv[sys.argv.index("--debug-file") + 1]
_open = builtins.open


def line_buffered_log(file, mode="r", buffering=-1, *args, **kwargs):
    if file == LOG and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = line_buffered_log
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
