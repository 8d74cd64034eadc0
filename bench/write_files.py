"""Writes files of given sizes into the current folder, from one process with
a thread a CPU: the write half of a pair's floor (see pairs.WRITE_FLOOR).

  python3 -I -S write_files.py JOBS < LIST

LIST holds "name\\0size\\0" for each file. One process, so that the floor pays
for a start-up once, as a converter does, and not once a file."""

import os
import sys
import threading

CHUNK = 1 << 20
ZEROS = memoryview(bytes(CHUNK))


def write_one(name, size):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        while size > 0:
            size -= os.write(fd, ZEROS[:min(size, CHUNK)])
    finally:
        os.close(fd)


def main():
    jobs = int(sys.argv[1])
    fields = sys.stdin.buffer.read().split(b"\0")
    files = list(zip(fields[0::2], (int(s) for s in fields[1::2])))
    lock = threading.Lock()
    left = iter(files)

    def worker():
        while True:
            with lock:
                job = next(left, None)
            if job is None:
                return
            write_one(*job)

    threads = [threading.Thread(target=worker) for _ in range(min(jobs, len(files)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


if __name__ == "__main__":
    main()
