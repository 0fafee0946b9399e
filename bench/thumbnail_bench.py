#!/usr/bin/env python3
"""The thumbnails side bar on a 1,000-page book, against MComix's thumbnail bar.

The book is a CBZ of 1,000 JPEG pages of 2400x3600 (ten pictures, each a
block of its own colour in its middle over a photograph-like background,
repeated under 1,000 names: every page is decoded like any other). Each viewer
starts on the book under the running X display (Xvfb) in a 1280x1024 window,
with settings of its own in a fresh folder; razu's bar is opened with T once
the first page is shown, MComix shows its bar from the start.

Per viewer:
  first screenful  from the bar asked for (razu) or the first page on the
                   screen (MComix) to the thumbnails of pages 1 to 5 all on
                   the screen (their colours seen in the bar's column)
  all              to the viewer's processor time standing still for 2 s
                   (its last busy moment): every thumbnail it makes is made
                   (razu makes all 1,000; MComix only those in view and half
                   a screenful around them, after unpacking the whole book)
  turn             median key-to-page time of Page Down with the bar shown,
                   while the thumbnails are being made and after
  peak memory      the process's peak resident memory (VmHWM) at the end

Goal (razu): the first screenful within 1 s; turns with the bar shown within
the window benchmark's goals (20 ms idle).

Usage: thumbnail_bench.py RAZU [PAGES]   (under xvfb-run, screen 1600x1200x24)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_bench as wb  # noqa: E402  the X screen, page pictures and process helpers

PAGES = 1000
DISTINCT = 10
BAR_WIDTH = 160  # the bar's column is looked for within this many pixels of the window's left


def make_book(folder, count):
    pictures = os.path.join(folder, "pictures")
    os.makedirs(pictures)
    made = wb.make_pages(pictures, 2400, 3600, DISTINCT, False)
    pages = os.path.join(folder, "pages")
    os.makedirs(pages)
    for i in range(count):
        os.link(made[i % DISTINCT], os.path.join(pages, f"p{i:04d}.jpg"))
    book = os.path.join(folder, "book.cbz")
    wb.run(["zip", "-q", "-0", "-j", book] + sorted(os.path.join(pages, f) for f in os.listdir(pages)))
    shutil.rmtree(pages)
    shutil.rmtree(pictures)
    return book


def geometry(wid):
    text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in text.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def bar_colours(screen, window):
    """The colours seen in the bar's area of window (x, y, width, height), on a grid of one image read back."""
    x, y, _, height = window
    image = screen.x.XGetImage(screen.display, screen.root, x, y, BAR_WIDTH, height, 0xFFFFFFFF, 2)
    if not image:
        return set()
    seen = set()
    for sx in range(10, BAR_WIDTH, 12):
        for sy in range(0, height, 8):
            value = screen.x.XGetPixel(image, sx, sy)
            seen.add((value >> 16 & 255, value >> 8 & 255, value & 255))
    screen.x.XDestroyImage(image)
    return seen


def first_screenful_seen(screen, window):
    seen = bar_colours(screen, window)
    return all(any(wb.near(colour, wb.COLOURS[page]) for colour in seen) for page in range(5))


def busy_time(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_quiet(pid, quiet=2.0, limit=600.0):
    """The moment the process's processor time last grew, once it stood still for quiet seconds."""
    start = time.monotonic()
    last, last_change = busy_time(pid), time.monotonic()
    while time.monotonic() - start < limit:
        time.sleep(0.1)
        now = busy_time(pid)
        if now != last:
            last, last_change = now, time.monotonic()
        elif time.monotonic() - last_change >= quiet:
            return last_change
    return None


def turns(screen, point, first_page, count):
    """Key-to-page times of count Page Downs from first_page, 0.5 s apart."""
    times = []
    for page in range(first_page + 1, first_page + 1 + count):
        pressed = time.monotonic()
        screen.key("Next")
        shown = wb.wait_colour(screen, point, wb.COLOURS[page % DISTINCT], wb.TIMEOUT)
        times.append((shown - pressed) * 1000 if shown else wb.TIMEOUT * 1000)
        time.sleep(0.5)
    return times


def measure(screen, name, command, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wid = wb.window_of(process.pid)
        if not wid:
            return None
        wb.run(["xdotool", "windowmove", "--sync", wid, "0", "0"])
        wb.run(["xdotool", "windowsize", "--sync", wid, str(wb.WINDOW[0]), str(wb.WINDOW[1])])
        wb.run(["xdotool", "windowfocus", "--sync", wid])
        window = geometry(wid)
        x, y, width, height = window
        # The page's middle: right of the centre, clear of the bar.
        point = (x + width // 2 + 60, y + height // 2)
        if wb.wait_colour(screen, point, wb.COLOURS[0], wb.TIMEOUT) is None:
            return None
        asked = time.monotonic()
        if name == "razu":
            screen.key("t")
        while not first_screenful_seen(screen, window):
            if time.monotonic() - asked > 120:
                return None
            time.sleep(0.005)
        result = {"screenful": time.monotonic() - asked}
        busy_turns = turns(screen, point, 0, 4)
        quiet = wait_quiet(process.pid)
        result["all"] = quiet - asked if quiet else None
        result["turn"] = statistics.median(busy_turns + turns(screen, point, 4, 4))
        result["busy turn"] = statistics.median(busy_turns)
        result["memory"] = wb.peak_memory(process.pid)
        return result
    finally:
        process.kill()
        process.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    razu = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else PAGES
    screen = wb.Screen()
    with tempfile.TemporaryDirectory(prefix="razu-thumbnail-bench-") as folder:
        book = make_book(folder, count)
        viewers = [("razu", [razu, book])]
        mcomix = shutil.which("mcomix")
        if mcomix:
            viewers.append(("MComix", [mcomix, book]))
        print(f"load average before: {os.getloadavg()[0]:.2f}; {count} pages of 2400x3600 JPEG, "
              f"window {wb.WINDOW[0]}x{wb.WINDOW[1]}")
        print(f"{'viewer':7} {'first screenful':>16} {'all':>8} {'turn (busy)':>12} {'turn':>8} {'peak memory':>12}")
        for name, command in viewers:
            figures = measure(screen, name, command, tempfile.mkdtemp(dir=folder))
            if figures is None:
                print(f"{name:7} did not show its thumbnails")
                continue
            every = f"{figures['all']:7.1f}s" if figures["all"] is not None else "   none"
            print(f"{name:7} {figures['screenful'] * 1000:14.0f}ms {every} {figures['busy turn']:10.1f}ms "
                  f"{figures['turn']:6.1f}ms {figures['memory']:9d} MB", flush=True)
        print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
