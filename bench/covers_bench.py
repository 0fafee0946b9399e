#!/usr/bin/env python3
"""Covers: razu-tool thumbnail against evince-thumbnailer, and the shelf's workers.

Rows:
  single covers  razu-tool thumbnail (256 pixels) of a book whose first page is
                 a 2400x3600 JPEG (goal: under 50 ms of CPU time), a 6000x9000
                 JPEG (under 150 ms) and a 2400x3600 JPEG XR page (under 100 ms:
                 decoded in a process forked by razu-thumbnail, whose CPU time
                 the figure holds, as it was reaped); evince-thumbnailer on the
                 same CBZ books where it reads them.
  folder         200 books (150 CBZ, 25 ZTK of JPEG pages, 25 ZTK of JPEG XR
                 pages; 1600x2400 covers) thumbnailed one process a book, as a
                 file manager does: razu-tool on all, razu-tool and
                 evince-thumbnailer on the 150 CBZ books.
  shelf          the viewer's cover workers (bench_covers) over the same
                 folder with the thumbnail cache empty (cold) and full (warm).
Each single-cover cell is the median of the rounds after one warm-up run:
wall time, and in parentheses the CPU time (user + system) of the process.
The pages are ImageMagick plasma fractals, which compress like photographs.

Usage: covers_bench.py RAZU_TOOL BENCH_COVERS [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def sh(command, cwd):
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True)


def seconds(command, cwd):
    """Wall and CPU (user + system) seconds of one run of command."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} failed")
    return wall, usage.ru_utime + usage.ru_stime


def median_ms(command, cwd, rounds):
    seconds(command, cwd)
    runs = [seconds(command, cwd) for _ in range(rounds)]
    return (statistics.median(r[0] for r in runs) * 1000, statistics.median(r[1] for r in runs) * 1000)


def make_books(folder, tool):
    """The single-cover books and the folder of 200 books."""
    sh("convert -size 2400x3600 plasma:fractal -quality 90 big.jpg && "
       "convert -size 6000x9000 plasma:fractal -quality 90 huge.jpg && "
       "convert -size 1600x2400 plasma:fractal -quality 90 page.jpg && "
       "convert big.jpg BMP3:big.bmp && JxrEncApp -i big.bmp -o big.jxr -q 0.9 >/dev/null && "
       "convert page.jpg BMP3:page.bmp && JxrEncApp -i page.bmp -o page.jxr -q 0.9 >/dev/null", folder)
    sh("mkdir -p one/big one/huge one/jxr && cp big.jpg one/big/p1.jpg && cp huge.jpg one/huge/p1.jpg && "
       "cp big.jxr one/jxr/p1.jxr && (cd one/big && zip -q -0 ../../big.cbz p1.jpg) && "
       "(cd one/huge && zip -q -0 ../../huge.cbz p1.jpg) && "
       f"'{tool}' pack one/jxr jxr.ztk >/dev/null", folder)
    sh("mkdir -p shelf pages/jpeg pages/jxr && for i in 1 2 3; do cp page.jpg pages/jpeg/p$i.jpg; "
       "cp page.jxr pages/jxr/p$i.jxr; done && (cd pages/jpeg && zip -q -0 ../../book.cbz p1.jpg p2.jpg p3.jpg) && "
       f"'{tool}' pack pages/jpeg jpeg.ztk >/dev/null && '{tool}' pack pages/jxr jxr-pages.ztk >/dev/null && "
       "for i in $(seq 1 150); do cp book.cbz shelf/comic$i.cbz; done && "
       "for i in $(seq 1 25); do cp jpeg.ztk shelf/jpeg$i.ztk; cp jxr-pages.ztk shelf/jxr$i.ztk; done", folder)


def folder_seconds(command_of, books, cwd):
    start = time.perf_counter()
    for i, book in enumerate(books):
        subprocess.run(command_of(book, f"out{i}.png"), cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, bench_covers = (os.path.abspath(a) for a in sys.argv[1:3])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    evince = shutil.which("evince-thumbnailer")
    razu = lambda book, out: [tool, "thumbnail", "--size", "256", book, out]
    peer = lambda book, out: [evince, "-s", "256", book, out]
    with tempfile.TemporaryDirectory() as folder:
        make_books(folder, tool)
        print(f"{'single cover':28} {'razu-tool ms (CPU)':>20} {'evince-thumbnailer ms (CPU)':>28}")
        for label, book in (("2400x3600 JPEG (CBZ)", "big.cbz"), ("6000x9000 JPEG (CBZ)", "huge.cbz"),
                            ("2400x3600 JPEG XR (ZTK)", "jxr.ztk")):
            ours = median_ms(razu(book, "out.png"), folder, rounds)
            theirs = ("%.0f (%.0f)" % median_ms(peer(book, "out.png"), folder, rounds)
                      if evince and book.endswith(".cbz") else "-")
            print(f"{label:28} {'%.0f (%.0f)' % ours:>20} {theirs:>28}")
        shelf = os.path.join(folder, "shelf")
        books = sorted(os.listdir(shelf))
        comics = [b for b in books if b.endswith(".cbz")]
        print(f"\nfolder of {len(books)} books, one process a book: razu-tool "
              f"{folder_seconds(razu, books, shelf):.2f} s")
        line = f"the {len(comics)} CBZ books: razu-tool {folder_seconds(razu, comics, shelf):.2f} s"
        if evince:
            line += f", evince-thumbnailer {folder_seconds(peer, comics, shelf):.2f} s"
        print(line)
        cache = os.path.join(folder, "cache")
        result = subprocess.run([bench_covers, shelf, cache], capture_output=True, text=True, check=True)
        figures = dict(line.split()[:2] for line in result.stdout.splitlines() if line.split())
        print(f"shelf workers, {figures['books']} books: cold cache {figures['cold']} ms, "
              f"warm cache {figures['warm']} ms")


if __name__ == "__main__":
    main()
