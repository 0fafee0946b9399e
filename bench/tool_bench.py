#!/usr/bin/env python3
"""Whole-process times of razu-tool against unzip and bsdtar.

Rows, all in one run:
  cat deflated  razu-tool cat of a 200 MiB deflated entry   vs unzip -p, bsdtar -xOf
  cat stored    razu-tool cat of a 200 MiB stored entry     vs unzip -p, bsdtar -xOf
  list          razu-tool list of a 133,000-entry archive   vs unzip -l
Both 200 MiB entries live in the same archive. The deflated entry is base64
text of random bytes (deflate keeps about 76 % of it), the stored one random
bytes. Every command writes to /dev/null. The commands of a row run in turn,
the order rotating every round, after one warm-up round; each cell is the
median of the rounds.

Goals: on the cat rows razu-tool's time divided by the fastest other tool's
is at most 1.0; on the list row unzip -l takes at least 1.5 times as long.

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


def sh(command, cwd):
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True)


def make_archives(folder, manyfiles):
    sh(f"head -c {150 * MIB} /dev/urandom | base64 -w 76 | head -c {ENTRY_BYTES} > deflated.txt", folder)
    sh(f"head -c {ENTRY_BYTES} /dev/urandom > stored.bin", folder)
    sh("zip -q -X -6 big.zip deflated.txt && zip -q -X -0 big.zip stored.bin", folder)
    sh(f"unzip -q -o '{manyfiles}' manyfiles-133000.zip", folder)
    os.remove(os.path.join(folder, "deflated.txt"))
    os.remove(os.path.join(folder, "stored.bin"))


def seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def digest(command, cwd):
    return hashlib.sha256(subprocess.run(command, cwd=cwd, capture_output=True, check=True).stdout).hexdigest()


def median_times(commands, rounds, cwd):
    """Median whole-process time of each command; the commands alternate."""
    times = {name: [] for name in commands}
    names = list(commands)
    for round_number in range(rounds + 1):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            elapsed = seconds(commands[name], cwd)
            if round_number > 0:  # round 0 warms the page cache
                times[name].append(elapsed)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, manyfiles = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    with tempfile.TemporaryDirectory(prefix="razu-bench-") as folder:
        make_archives(folder, manyfiles)
        rows = [
            ("cat deflated 200 MiB", {
                "razu-tool": [tool, "cat", "big.zip", "0"],
                "unzip -p": ["unzip", "-p", "big.zip", "deflated.txt"],
                "bsdtar -xOf": ["bsdtar", "-xOf", "big.zip", "deflated.txt"]}),
            ("cat stored 200 MiB", {
                "razu-tool": [tool, "cat", "big.zip", "1"],
                "unzip -p": ["unzip", "-p", "big.zip", "stored.bin"],
                "bsdtar -xOf": ["bsdtar", "-xOf", "big.zip", "stored.bin"]}),
            ("list 133,000 entries", {
                "razu-tool": [tool, "list", "manyfiles-133000.zip"],
                "unzip -l": ["unzip", "-l", "manyfiles-133000.zip"]}),
        ]
        # The bytes razu-tool writes are the entry's, as the others write them.
        for _, commands in rows[:2]:
            outputs = {digest(command, folder) for command in commands.values()}
            if len(outputs) != 1:
                sys.exit("razu-tool cat and the other tools disagree on an entry's bytes")

        print(f"median whole-process seconds of {rounds} alternating rounds\n")
        print(f"{'row':22} {'razu-tool':>10} {'unzip':>10} {'bsdtar':>10} {'result':>28}")
        failed = False
        for title, commands in rows:
            median = median_times(commands, rounds, folder)
            razu = median["razu-tool"]
            others = {name: value for name, value in median.items() if name != "razu-tool"}
            unzip = next(v for k, v in others.items() if k.startswith("unzip"))
            bsdtar = others.get("bsdtar -xOf")
            if title.startswith("list"):
                speedup = unzip / razu
                result = f"unzip/razu {speedup:.2f} (goal >= 1.5)"
                failed |= speedup < 1.5
            else:
                ratio = razu / min(others.values())
                result = f"razu/fastest {ratio:.2f} (goal <= 1.0)"
                failed |= ratio > 1.0
            shown_bsdtar = f"{bsdtar:10.3f}" if bsdtar is not None else f"{'-':>10}"
            print(f"{title:22} {razu:10.3f} {unzip:10.3f} {shown_bsdtar} {result:>28}")
        print("\nall goals met" if not failed else "\nsome goals not met")


if __name__ == "__main__":
    main()
