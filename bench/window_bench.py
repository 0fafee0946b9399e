#!/usr/bin/env python3
"""The whole viewer driven as a reader drives it, against MComix as the anchor.

Each viewer is started on a book under the running X display (Xvfb), with
settings of its own in a fresh folder; pages are turned by Page Down and
Page Up typed through the XTEST extension, and a page counts as shown when
the pixel at the window's centre takes that page's colour (every page has a
block of its own colour in its middle, over a photograph-like background).

Per book and viewer, in one run:
  first page  start of the process to the first page on the screen
  idle turn   median key-to-page time, the viewer left idle 2 s before each
  0.3 s turn  median key-to-page time with keys 0.3 s apart (the next key
              waits for a page slower than that)
  worst 0.3   the slowest of those turns
  open turn   the slower of the first two turns, 0.3 s apart, right after
              the first page is shown (razu opens at the window's size)
  peak memory the process's peak resident memory (VmHWM) at the end
The window is 1280 x 1024 (set once the first page is shown; the environment's
WINDOW_BENCH_SIZE, e.g. 1280x1150, sets another), fit mode.
razu starts once before its measured rounds, as a reader who has used it
before: each round starts with the settings that run left (the window, the
view, and the page area it remembers with the window).
razu runs each book twice: one page at a time, and two pages side by side
("razu 2p", the cover paired too, so every turn shows a pair), where a page
counts as shown when the middle of the left half takes its colour.
Books: 2400x3600 JPEG pages (CBZ), the same pages as a scrambled ZTK book, as
a CBR (RAR 4, stored: no RAR compressor comes with the system), as a solid
CB7 (7z, whose pages decompress only in order) and as a PDF (img2pdf),
6000x9000 JPEG pages (CBZ), 2400x3600 JPEG XR pages (CBZ). MComix reads
neither ZTK nor JPEG XR; the PDF is measured against Evince in presentation
mode (one page at a time, fitted to the whole screen, so its window is
1600 x 1200 rather than 1280 x 1024). The machine's load average is printed with the
figures; compare ratios, other work on the machine disturbs both viewers.

The floor: a bare toolkit window (bare_window, beside razu in the build
folder) that paints the next page's colour on Page Down, measured the same
way on every book ("bare"), and one that draws a prepared page-sized bitmap
("bare bmp"), and one that paints a solid colour in a window with a menu bar
and a status bar like razu's, given its outer size as razu restores its
window ("bare bar", the floor of starting a window like razu's); it starts as razu does, without GTK's OpenGL probe (only the
first GTK program on a display pays for that probe, so the floor would
otherwise depend on the order of the runs). Openbox runs as the window manager when it is installed, as a
desktop has one. Each viewer runs ROUNDS times (the environment's
WINDOW_BENCH_ROUNDS, 1 by default); each figure is the median of its rounds,
since single runs move by 1-3 ms.

Goals: idle turn at most 20 ms on every book, in both modes; 0.3 s turn,
first page and peak memory at most half of MComix's (one page at a time).

Usage: window_bench.py RAZU RAZU_TOOL [PAGES [BOOK]]   (under xvfb-run, screen 1600x1200x24)
BOOK, when given, keeps only the books whose label holds it (e.g. PDF).
"""
import ctypes
import ctypes.util
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

COLOURS = [(230, 40, 40), (40, 200, 60), (50, 70, 230), (230, 210, 40), (200, 50, 210),
           (40, 210, 210), (250, 140, 30), (130, 40, 160), (120, 200, 40), (240, 120, 170)]
WINDOW = tuple(int(side) for side in os.environ.get("WINDOW_BENCH_SIZE", "1280x1024").split("x"))
TOLERANCE = 40
TIMEOUT = 20.0


class Screen:
    """The X display: one pixel read back, keys typed through XTEST."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        for name, types in [("XSelectInput", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
                            ("XPending", [ctypes.c_void_p]),
                            ("XNextEvent", [ctypes.c_void_p, ctypes.c_void_p]),
                            ("XInternAtom", [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
                            ("XQueryTree", [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4),
                            ("XGetWindowProperty", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                    ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                                    ctypes.c_ulong] + [ctypes.c_void_p] * 5),
                            ("XGetGeometry", [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7),
                            ("XTranslateCoordinates", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                       ctypes.c_int, ctypes.c_int] + [ctypes.c_void_p] * 3),
                            ("XFree", [ctypes.c_void_p])]:
            getattr(self.x, name).argtypes = types
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit("no X display: run under xvfb-run")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.pid_atom = self.x.XInternAtom(self.display, b"_NET_WM_PID", 0)
        # Windows mapped on the root (a window manager's frames, or the
        # viewers' own windows without one) are reported as they appear.
        self.x.XSelectInput(self.display, self.root, 1 << 19)  # SubstructureNotifyMask
        self.x.XFlush(self.display)

    def colour(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)
        if not image:
            return (0, 0, 0)
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return (value >> 16 & 255, value >> 8 & 255, value & 255)

    def mapped_windows(self):
        """The windows mapped on the root since the last call."""
        event = (ctypes.c_long * 24)()
        mapped = []
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, event)
            if event[0] & 0xFFFFFFFF == 19:  # MapNotify: its window is the sixth field
                mapped.append(event[5])
        return mapped

    def window_pid(self, window):
        kind, size, items, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, 6, ctypes.byref(kind),
                                     ctypes.byref(size), ctypes.byref(items), ctypes.byref(left),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if items.value else None
        self.x.XFree(data)
        return pid

    def client_of(self, window, pid):
        """window or the window inside it (a manager's frame holds the client) that pid owns."""
        if self.window_pid(window) == pid:
            return window
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        if children.value:
            for child in ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))[:count.value]:
                found = found or self.client_of(child, pid)
            self.x.XFree(children)
        return found

    def inside(self, window, across):
        """The point across the window's width (0.5 its centre), halfway down, on the screen."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.x.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
        child = ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.display, window, self.root, int(width.value * across),
                                     height.value // 2, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def key(self, name):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XFlush(self.display)


def near(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def run(command, **options):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)


def make_pages(folder, width, height, count, jpeg_xr):
    """count pages: noise and gradients, a block of the page's colour in the middle."""
    base = os.path.join(folder, "base.ppm")
    run(["convert", "-size", f"{width // 8}x{height // 8}", "plasma:fractal", "-seed", "7",
         "-resize", f"{width}x{height}!", "-attenuate", "0.4", "+noise", "Gaussian", base])
    pages = []
    for i in range(count):
        r, g, b = COLOURS[i % len(COLOURS)]
        box = f"rectangle {width // 4},{height // 4} {width * 3 // 4},{height * 3 // 4}"
        name = os.path.join(folder, f"p{i:03d}")
        if jpeg_xr:
            run(["convert", base, "-fill", f"rgb({r},{g},{b})", "-draw", box, "-type", "TrueColor",
                 name + ".bmp"])
            run(["JxrEncApp", "-i", name + ".bmp", "-o", name + ".jxr", "-q", "0.9"])
            os.remove(name + ".bmp")
            pages.append(name + ".jxr")
        else:
            run(["convert", base, "-fill", f"rgb({r},{g},{b})", "-draw", box, "-quality", "90",
                 name + ".jpg"])
            pages.append(name + ".jpg")
    os.remove(base)
    return pages


def write_stored_rar(path, files):
    """A RAR 4 archive of files stored as they are: the marker block, the
    archive header, a file header (type 0x74, method 0x30 "store") before each
    file's bytes and the end block; each header begins with the low 16 bits
    of the CRC-32 of the rest of it."""
    def block(kind, flags, body):
        header = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header
    out = b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6))
    for name in files:
        data = open(name, "rb").read()
        stored = os.path.basename(name).encode()
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), 0x5A210000, 29, 0x30,
                           len(stored), 0o100644) + stored
        out += block(0x74, 0x8000, body) + data
    with open(path, "wb") as rar:
        rar.write(out + block(0x7B, 0x4000, b""))


def make_books(folder, razu_tool, count, only):
    books = []
    for label, width, height, jpeg_xr in [("2400x3600 JPEG", 2400, 3600, False),
                                          ("6000x9000 JPEG", 6000, 9000, False),
                                          ("2400x3600 JPEG XR", 2400, 3600, True)]:
        kinds = [" CBZ", " ZTK scrambled", " PDF", " CBR", " CB7 solid"] if label == "2400x3600 JPEG" else [" CBZ"]
        if not any(only in label + kind for kind in kinds):
            continue
        pages_folder = os.path.join(folder, label.replace(" ", "_"))
        os.makedirs(pages_folder)
        make_pages(pages_folder, width, height, count, jpeg_xr)
        cbz = pages_folder + ".cbz"
        run(["zip", "-q", "-0", "-j", cbz] + sorted(os.path.join(pages_folder, f)
                                                      for f in os.listdir(pages_folder)))
        books.append((label + " CBZ", cbz, [] if jpeg_xr else ["MComix"]))
        if label == "2400x3600 JPEG":
            ztk = pages_folder + ".ztk"
            run([razu_tool, "pack", "--scramble", "2", pages_folder, ztk])
            books.append((label + " ZTK scrambled", ztk, []))
            pdf = pages_folder + ".pdf"
            run(["img2pdf", "-o", pdf] + sorted(os.path.join(pages_folder, f) for f in os.listdir(pages_folder)))
            books.append((label + " PDF", pdf, ["Evince"]))
            pages = sorted(os.path.join(pages_folder, f) for f in os.listdir(pages_folder))
            write_stored_rar(pages_folder + ".cbr", pages)
            books.append((label + " CBR", pages_folder + ".cbr", ["MComix"]))
            run(["7z", "a", "-ms=on", pages_folder + ".cb7"] + pages)
            books.append((label + " CB7 solid", pages_folder + ".cb7", ["MComix"]))
        shutil.rmtree(pages_folder)
    return books


def window_of(screen, pid):
    """The window of process pid, as soon as it is mapped."""
    start = time.monotonic()
    while time.monotonic() - start < TIMEOUT:
        for mapped in screen.mapped_windows():
            client = screen.client_of(mapped, pid)
            if client:
                return client
        time.sleep(0.002)
    return None


def wait_first_page(screen, window, across, limit):
    """When the page's colour first shows in the window. The window is found
    again every 20 ms, since the window manager may still be placing it; the
    pixel is read every 2 ms, which leaves the processor to the viewer
    starting (a look costs the X server and this script a little each)."""
    start = time.monotonic()
    placed = 0.0
    while time.monotonic() - start < limit:
        if time.monotonic() - placed > 0.02:
            point = screen.inside(window, across)
            placed = time.monotonic()
        if near(screen.colour(*point), COLOURS[0]):
            return time.monotonic()
        time.sleep(0.002)
    return None


def watched(wid, across):
    """The point watched: across the window's width (0.5 its centre), halfway down."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                              capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in geometry.split())
    return (int(values["X"]) + int(int(values["WIDTH"]) * across),
            int(values["Y"]) + int(values["HEIGHT"]) // 2)


def razu_settings(config_home, two_pages, kept=None):
    """razu's settings: kept (those a run left), else the window's place and
    size, so that the first page is made for it; with two_pages, two pages
    side by side, the cover paired too."""
    os.makedirs(os.path.join(config_home, "razu"))
    with open(os.path.join(config_home, "razu", "razu.conf"), "w") as conf:
        if kept is not None:
            conf.write(kept)
            return
        conf.write(f"[Window]\nX=0\nY=0\nWidth={WINDOW[0]}\nHeight={WINDOW[1]}\n")
        if two_pages:
            conf.write("[View]\nTwoPages=1\nPairCover=1\n")


def environment(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))


def start(screen, command, env, across):
    """Starts a viewer: its process, its window (None when none came up) and
    the seconds from its start to the first page at across in the window
    (None when no page showed)."""
    screen.mapped_windows()  # forget windows mapped before this run
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = window_of(screen, process.pid)
    first = wait_first_page(screen, window, across, TIMEOUT) if window else None
    return process, window, None if first is None else first - started


def settings_after_a_run(screen, command, home, two_pages):
    """The settings razu leaves after showing the book's first page and being
    closed (as by the desktop at logout); None when it showed no page."""
    env = environment(home)
    razu_settings(env["XDG_CONFIG_HOME"], two_pages)
    process, _, first = start(screen, command, env, 0.25 if two_pages else 0.5)
    try:
        if first is None:
            return None
        time.sleep(0.5)
    finally:
        process.terminate()
        process.wait(10)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "razu", "razu.conf")) as conf:
        return conf.read()


def wait_colour(screen, point, colour, limit):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        if near(screen.colour(*point), colour):
            return time.monotonic()
        time.sleep(0.0005)
    return None


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    return 0


def measure(screen, command, count, home, two_pages, kept):
    env = environment(home)
    razu_settings(env["XDG_CONFIG_HOME"], two_pages, kept)
    # Two pages: the left page's middle; every turn moves by two.
    across, step = (0.25, 2) if two_pages else (0.5, 1)
    process, window, first = start(screen, command, env, across)
    try:
        if first is None:
            return None
        result = {"first": first}
        wid = str(window)
        run(["xdotool", "windowmove", "--sync", wid, "0", "0"])
        run(["xdotool", "windowsize", "--sync", wid, str(WINDOW[0]), str(WINDOW[1])])
        run(["xdotool", "windowfocus", "--sync", wid])
        point = watched(wid, across)
        last = (count - 1) // step * step
        # The first two turns right after opening, then back to the first page.
        opening = []
        for page, key in [(step, "Next"), (2 * step, "Next"), (step, "Prior"), (0, "Prior")]:
            pressed = time.monotonic()
            screen.key(key)
            shown = wait_colour(screen, point, COLOURS[page % len(COLOURS)], TIMEOUT)
            opening.append((shown - pressed) * 1000 if shown else TIMEOUT * 1000)
            time.sleep(max(0.0, 0.3 - (time.monotonic() - pressed)))
        time.sleep(1.0)
        idle = []
        for page in range(step, last + 1, step):
            time.sleep(2.0)
            pressed = time.monotonic()
            screen.key("Next")
            shown = wait_colour(screen, point, COLOURS[page % len(COLOURS)], TIMEOUT)
            idle.append((shown - pressed) * 1000 if shown else TIMEOUT * 1000)
        time.sleep(2.0)
        quick = []
        for page in range(last - step, -1, -step):
            pressed = time.monotonic()
            screen.key("Prior")
            shown = wait_colour(screen, point, COLOURS[page % len(COLOURS)], TIMEOUT)
            quick.append((shown - pressed) * 1000 if shown else TIMEOUT * 1000)
            time.sleep(max(0.0, 0.3 - (time.monotonic() - pressed)))
        result["idle"] = statistics.median(idle)
        result["quick"] = statistics.median(quick)
        result["worst"] = max(quick)
        result["opening"] = max(opening[:2])
        result["memory"] = peak_memory(process.pid)
        return result
    finally:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def window_manager():
    """Openbox on the display, or None when it is not installed."""
    openbox = shutil.which("openbox")
    if not openbox:
        return None
    manager = subprocess.Popen([openbox], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return manager


def measure_rounds(screen, command, count, folder, two_pages, rounds, remembers):
    """The median of each figure over rounds runs; None when one run fails.
    A viewer that remembers (razu) runs once before, and starts each round
    with the settings that run left."""
    kept = None
    if remembers:
        kept = settings_after_a_run(screen, command, tempfile.mkdtemp(dir=folder), two_pages)
        if kept is None:
            return None
    runs = []
    for _ in range(rounds):
        figures = measure(screen, command, count, tempfile.mkdtemp(dir=folder), two_pages, kept)
        if figures is None:
            return None
        runs.append(figures)
    return {key: statistics.median(run[key] for run in runs) for key in runs[0]}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds = int(os.environ.get("WINDOW_BENCH_ROUNDS", "1"))
    bare = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "bare_window")
    razu, razu_tool = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    only = sys.argv[4] if len(sys.argv) > 4 else ""
    peers = {"MComix": lambda path: [shutil.which("mcomix"), path],
             "Evince": lambda path: [shutil.which("evince"), "--presentation", path]}
    screen = Screen()
    manager = window_manager()
    with tempfile.TemporaryDirectory(prefix="razu-window-bench-") as folder:
        books = make_books(folder, razu_tool, count, only)
        print(f"load average before: {os.getloadavg()[0]:.2f}; {count} pages per book, "
              f"window {WINDOW[0]}x{WINDOW[1]}, {rounds} round(s), "
              f"{'openbox' if manager else 'no window manager'}")
        print(f"{'book':28} {'viewer':8} {'first page':>11} {'idle turn':>10} {'0.3 s turn':>11} "
              f"{'worst 0.3':>10} {'open turn':>10} {'peak memory':>12}")
        for label, path, readers in books:
            if only not in label:
                continue
            viewers = [("razu", [razu, path], False), ("razu 2p", [razu, path], True)]
            if os.access(bare, os.X_OK):
                viewers += [("bare", [bare, str(count)], False), ("bare bmp", [bare, str(count), "--bitmap"], False),
                            ("bare bar", [bare, str(count), "--bars"], False)]
            for peer in readers:
                if peers[peer](path)[0]:
                    viewers.append((peer, peers[peer](path), False))
            for name, command, two_pages in viewers:
                figures = measure_rounds(screen, command, count, folder, two_pages, rounds,
                                         name.startswith("razu"))
                if figures is None:
                    print(f"{label:28} {name:8} did not show the first page")
                    continue
                print(f"{label:28} {name:8} {figures['first'] * 1000:9.0f}ms {figures['idle']:8.1f}ms "
                      f"{figures['quick']:9.1f}ms {figures['worst']:8.1f}ms {figures['opening']:8.1f}ms "
                      f"{figures['memory']:9.0f} MB", flush=True)
        print(f"load average after: {os.getloadavg()[0]:.2f}")
    if manager:
        manager.terminate()


if __name__ == "__main__":
    main()
