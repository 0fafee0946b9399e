#!/usr/bin/env python3
"""Whole-process times of razu-tool against unzip and bsdtar.

Rows, all in one run:
  cat deflated  razu-tool cat of a 200 MiB deflated entry   vs unzip -p, bsdtar -xOf
  cat stored    razu-tool cat of a 200 MiB stored entry     vs unzip -p, bsdtar -xOf
  cat 64 MiB    razu-tool cat of a 64 MiB deflated entry    vs unzip -p, bsdtar -xOf
  test 64 MiB   razu-tool test of an archive of that entry  vs unzip -tq, bsdtar -xOf
  list          razu-tool list of a 133,000-entry archive   vs unzip -l
  extract       razu-tool extract of 2,000 files            vs unzip -d, bsdtar -xf -C
  extract 7z    the same files from a solid 7z archive      vs bsdtar -xf -C, 7z x -o
  extract txz   the same files from a tar.xz archive        vs bsdtar -xf -C
Both 200 MiB entries live in the same archive, the 64 MiB one in an archive
of its own. The deflated entries are base64 text of random bytes (deflate
keeps about 76 % of it), the stored one random bytes. bsdtar has no test mode
for ZIP archives (-t lists without reading the data), so extracting every
entry to /dev/null, which checks each CRC-32, stands for it. The 2,000 files
(16 KiB of base64 text each, deflated, in 20 folders) are extracted into an
empty folder: each command first removes what the previous round wrote (the
same cost for every tool). Every other command writes to /dev/null. The
commands of a row run in turn, the order rotating every round, after one
warm-up round; each cell is the median of the rounds: wall time, and in
parentheses the CPU time (user + system) the process used, which other work
on a busy machine disturbs less.

Goals, on wall time, as the fastest other tool's time divided by razu-tool's:
at least 1.0 on the 200 MiB cat rows and the extract row, at least 1.5 on the
64 MiB rows and on the list row, at least 0.8 on the 7z and tar.xz rows
(razu-tool decompresses through the same libarchive as bsdtar and writes
each entry to its spool of decompressed data before the target).

Usage: tool_bench.py RAZU_TOOL MANYFILES_ZIP [ROUNDS]
MANYFILES_ZIP is manyfiles-zip.zip, the archive holding manyfiles-133000.zip.
"""
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
ENTRY_BYTES = 200 * MIB
SMALL_ENTRY_BYTES = 64 * MIB


def sh(command, cwd):
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True)


def make_archives(folder, manyfiles):
    sh(f"head -c {150 * MIB} /dev/urandom | base64 -w 76 | head -c {ENTRY_BYTES} > deflated.txt", folder)
    sh(f"head -c {ENTRY_BYTES} /dev/urandom > stored.bin", folder)
    sh(f"head -c {48 * MIB} /dev/urandom | base64 -w 76 | head -c {SMALL_ENTRY_BYTES} > deflated64.txt", folder)
    sh("zip -q -X -6 big.zip deflated.txt && zip -q -X -0 big.zip stored.bin", folder)
    sh("zip -q -X -6 deflated64.zip deflated64.txt", folder)
    sh(f"unzip -q -o '{manyfiles}' manyfiles-133000.zip", folder)
    sh("mkdir pages && for d in $(seq 1 20); do mkdir pages/d$d; for f in $(seq 1 100); do "
       "head -c 12288 /dev/urandom | base64 -w 76 > pages/d$d/p$f.txt; done; done && "
       "zip -q -X -r pages.zip pages && 7z a -bd -ms=on pages.7z pages > /dev/null && "
       "bsdtar -cJf pages.tar.xz pages && rm -r pages", folder)
    for name in ("deflated.txt", "stored.bin", "deflated64.txt"):
        os.remove(os.path.join(folder, name))


def fresh(folder, command):
    """command run on an empty folder, after what it wrote last is removed."""
    return ["sh", "-c", f"rm -rf {folder} && mkdir {folder} && {command}"]


def seconds(command, cwd):
    """Wall and CPU (user + system) seconds of one run of command."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command} failed")
    return wall, usage.ru_utime + usage.ru_stime


def digest(command, cwd):
    return hashlib.sha256(subprocess.run(command, cwd=cwd, capture_output=True, check=True).stdout).hexdigest()


def median_times(commands, rounds, cwd):
    """Median wall and CPU seconds of each command; the commands alternate."""
    times = {name: [] for name in commands}
    names = list(commands)
    for round_number in range(rounds + 1):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            measured = seconds(commands[name], cwd)
            if round_number > 0:  # round 0 warms the page cache
                times[name].append(measured)
    return {name: tuple(statistics.median(m[i] for m in values) for i in (0, 1))
            for name, values in times.items()}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, manyfiles = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    with tempfile.TemporaryDirectory(prefix="razu-bench-") as folder:
        make_archives(folder, manyfiles)
        # Each row: title, the commands by name (razu-tool's first), and the
        # least the fastest other command's time divided by razu-tool's may be.
        rows = [
            ("cat deflated 200 MiB", {
                "razu-tool": [tool, "cat", "big.zip", "0"],
                "unzip": ["unzip", "-p", "big.zip", "deflated.txt"],
                "bsdtar": ["bsdtar", "-xOf", "big.zip", "deflated.txt"]}, 1.0),
            ("cat stored 200 MiB", {
                "razu-tool": [tool, "cat", "big.zip", "1"],
                "unzip": ["unzip", "-p", "big.zip", "stored.bin"],
                "bsdtar": ["bsdtar", "-xOf", "big.zip", "stored.bin"]}, 1.0),
            ("cat deflated 64 MiB", {
                "razu-tool": [tool, "cat", "deflated64.zip", "0"],
                "unzip": ["unzip", "-p", "deflated64.zip"],
                "bsdtar": ["bsdtar", "-xOf", "deflated64.zip"]}, 1.5),
            ("test deflated 64 MiB", {
                "razu-tool": [tool, "test", "deflated64.zip"],
                "unzip": ["unzip", "-tq", "deflated64.zip"],
                "bsdtar": ["bsdtar", "-xOf", "deflated64.zip"]}, 1.5),
            ("list 133,000 entries", {
                "razu-tool": [tool, "list", "manyfiles-133000.zip"],
                "unzip": ["unzip", "-l", "manyfiles-133000.zip"]}, 1.5),
            ("extract 2,000 files", {
                "razu-tool": fresh("out-razu", f"'{tool}' extract pages.zip out-razu"),
                "unzip": fresh("out-unzip", "unzip -q pages.zip -d out-unzip"),
                "bsdtar": fresh("out-bsdtar", "bsdtar -xf pages.zip -C out-bsdtar")}, 1.0),
            ("extract 7z 2,000 files", {
                "razu-tool": fresh("out-razu", f"'{tool}' extract pages.7z out-razu"),
                "bsdtar": fresh("out-bsdtar", "bsdtar -xf pages.7z -C out-bsdtar"),
                "7z": fresh("out-7z", "7z x -bd -oout-7z pages.7z > /dev/null")}, 0.8),
            ("extract txz 2,000 files", {
                "razu-tool": fresh("out-razu", f"'{tool}' extract pages.tar.xz out-razu"),
                "bsdtar": fresh("out-bsdtar", "bsdtar -xf pages.tar.xz -C out-bsdtar")}, 0.8),
        ]
        # The bytes razu-tool writes are the entry's, as the others write them.
        for title, commands, _ in rows:
            if title.startswith("cat"):
                outputs = {digest(command, folder) for command in commands.values()}
                if len(outputs) != 1:
                    sys.exit("razu-tool cat and the other tools disagree on an entry's bytes")

        print(f"median whole-process seconds of {rounds} alternating rounds, wall (CPU: user + system)\n")
        tools = ("razu-tool", "unzip", "bsdtar", "7z")
        print(f"{'row':22} " + " ".join(f"{name:>16}" for name in tools) + "   fastest other/razu on wall (on CPU)")
        failed = False
        for title, commands, goal in rows:
            median = median_times(commands, rounds, folder)
            cells = [median.get(name) for name in tools]
            shown = " ".join(f"{c[0]:7.3f} ({c[1]:6.3f})" if c else f"{'-':>16}" for c in cells)
            razu = median["razu-tool"]
            others = [v for k, v in median.items() if k != "razu-tool"]
            speedups = [min(o[i] for o in others) / razu[i] for i in (0, 1)]
            failed |= speedups[0] < goal
            print(f"{title:22} {shown}   {speedups[0]:.2f} ({speedups[1]:.2f}), goal >= {goal}")
        print("\nall goals met" if not failed else "\nsome goals not met")

if __name__ == "__main__":
    main()
