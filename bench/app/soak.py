#!/usr/bin/env python3
"""A working day in minutes: Kesmora and a bare Qt WebEngine view with a kept profile,
side by side on the demo site's busy console (/desk/soak: it polls every 300 ms and
shows a notification and a new unread count in its title every 2 s).

Every 20 s each window is minimised and brought back 2 s later (Kesmora hides in the
tray and a second start brings it back, as an operator's launcher does; the bare view
is activated again), and Kesmora's first tile is pressed 10 s later. Every 15 s the
proportional set size (Pss) of each program's own process and of its renderers is
sampled, with the CPU time each process tree has used. At the end, the growth over the
second half of the run is fitted with least squares and printed in MB an hour, beside the
bare view's, and so is the share of a core each tree used through the run.

Needs DISPLAY (Xvfb with icewm), a session bus with a notification service, and the
demo site serving /desk/soak; bench/app/soak.sh sets all of that up.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from startup import cpu_ms, process_tree

SAMPLE_S = 15
CYCLE_S = 20


def memory_kib(pid):
    """(Pss, private) of one process in KiB. Pss shares the libraries' pages among the
    processes that map them, so it moves when the other program does; the private pages
    are the process's alone and show its own growth."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return pss, private


def is_renderer(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"--type=renderer" in f.read()
    except OSError:
        return False


def sample(pid):
    """(own Pss, own private, renderers' Pss, renderers' private) in KiB, and the CPU
    time in ms the whole tree has used so far, from one walk of the tree."""
    tree = process_tree(pid) | {pid}
    renderers = [memory_kib(p) for p in tree if p != pid and is_renderer(p)]
    own = memory_kib(pid)
    return (own[0], own[1], sum(r[0] for r in renderers), sum(r[1] for r in renderers),
            cpu_ms(tree))


def xdotool(*args):
    out = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)
    return out.stdout.split()


def main_window(pid, limit_s=60):
    """The program's largest viewable window."""
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        # --all: xdotool joins its conditions with "or" by default, and any name matches
        # an empty pattern, so the desktop's own full-screen window would be taken.
        for wid in xdotool("search", "--all", "--onlyvisible", "--pid", str(pid)):
            geometry = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True,
                                      text=True).stdout
            if "Geometry:" in geometry:
                width = int(geometry.split("Geometry:")[1].split("x")[0])
                if width >= 1000:
                    return wid
        time.sleep(0.2)
    return None


def slope_mb_per_hour(points):
    """Least-squares slope of (seconds, KiB) points, in MB an hour."""
    n = len(points)
    if n < 2:
        return float("nan")
    mx = sum(t for t, _ in points) / n
    my = sum(v for _, v in points) / n
    sxx = sum((t - mx) ** 2 for t, _ in points)
    sxy = sum((t - mx) * (v - my) for t, v in points)
    return (sxy / sxx) * 3600 / 1024 if sxx else float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kesmora", required=True)
    ap.add_argument("--baseline", required=True, help="bench_bare_view")
    ap.add_argument("--url", required=True,
                    help="the busy console, .../desk/soak with its query (the same page "
                    "Kesmora's start leads to)")
    ap.add_argument("--minutes", type=float, default=10.0)
    ap.add_argument("--actions", default="notify,cycle,press",
                    help="what goes on besides the page's own work (its notifications are "
                    "told by its query): cycle (windows hidden and brought back), press (tile "
                    "presses); to find what grows")
    args = ap.parse_args()
    actions = set(args.actions.split(","))

    env = dict(os.environ, QTWEBENGINE_DISABLE_SANDBOX="1",
               QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
    kept = tempfile.mkdtemp(prefix="soak-profile-")
    programs = {
        "Kesmora": subprocess.Popen([args.kesmora], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True),
        "bare Qt view": subprocess.Popen([args.baseline, "--profile", kept, args.url], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True),
    }
    samples = {name: [] for name in programs}
    try:
        windows = {name: main_window(p.pid) for name, p in programs.items()}
        if not all(windows.values()):
            print(f"soak: no window: {windows}", file=sys.stderr)
            return 1
        start = time.monotonic()
        end = start + args.minutes * 60
        next_sample = start
        next_cycle = start + CYCLE_S
        pressed = False
        print(f"{'s':>5} {'Kesmora own':>12} {'renderers':>10} {'bare own':>9} {'renderers':>10}"
              "  (Pss / private, MiB)", flush=True)
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_sample:
                line = f"{now - start:5.0f}"
                for name, p in programs.items():
                    m = sample(p.pid)
                    samples[name].append((now - start, *m))
                    line += f" {m[0] / 1024:6.1f}/{m[1] / 1024:5.1f} {m[2] / 1024:5.1f}/{m[3] / 1024:4.1f}"
                print(line, flush=True)
                next_sample += SAMPLE_S
            if now >= next_cycle:
                if "cycle" in actions:
                    cycle(args.kesmora, env, windows)
                next_cycle += CYCLE_S
                pressed = False
            elif not pressed and now >= next_cycle - CYCLE_S / 2:
                if "press" in actions:
                    press_first_tile(windows["Kesmora"])
                pressed = True
            time.sleep(0.5)
    finally:
        for p in programs.values():
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(p.pid, signal.SIGKILL)
        shutil.rmtree(kept, ignore_errors=True)
    report(samples)
    return 0


def cycle(kesmora, env, windows):
    """Both windows minimised, then brought back: Kesmora from the tray by a second
    start, the bare view activated."""
    for wid in windows.values():
        xdotool("windowminimize", wid)
    time.sleep(2)
    subprocess.run([kesmora], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30)
    xdotool("windowactivate", windows["bare Qt view"])


def press_first_tile(wid):
    """A left click in the middle of tile 1 (the client's top left 345 x 100)."""
    xdotool("mousemove", "--window", wid, "172", "50", "click", "1")


def report(samples):
    print()
    growth = {}
    for name, rows in samples.items():
        half = [r for r in rows if r[0] >= rows[-1][0] / 2] if rows else []
        growth[name] = [slope_mb_per_hour([(r[0], r[i]) for r in half]) for i in (1, 2, 3, 4)]
        g = growth[name]
        print(f"growth over the second half, {name:13}: own process {g[0]:7.1f} MB/h Pss, "
              f"{g[1]:7.1f} MB/h private; renderers {g[2]:7.1f} MB/h Pss, {g[3]:7.1f} MB/h "
              "private")
    # The samples swing with the window cycle (a second start maps the same libraries,
    # which moves the shares in Pss), so a fit over a few minutes carries tens of MB an
    # hour of noise; the means over sixths of the run show a trend plainly.
    for name, rows in samples.items():
        end = rows[-1][0] if rows else 0
        sixths = []
        for i in range(6):
            part = [r for r in rows if end and i / 6 <= r[0] / end < (i + 1) / 6]
            sixths.append(sum(r[1] for r in part) / len(part) / 1024 if part else float("nan"))
        print(f"own process Pss by sixths of the run, {name:13}: " +
              " ".join(f"{m:6.1f}" for m in sixths) + " MiB")
    k, b = growth["Kesmora"], growth["bare Qt view"]
    print(f"renderers: Kesmora - bare view = {k[2] - b[2]:.1f} MB/h Pss, {k[3] - b[3]:.1f} MB/h "
          "private")
    # From the first sample on: the start's own work is the start-up bench's.
    for name, rows in samples.items():
        if len(rows) > 1 and rows[-1][0] > rows[0][0]:
            share = (rows[-1][5] - rows[0][5]) / ((rows[-1][0] - rows[0][0]) * 1000)
            print(f"CPU through the run, {name:13}: {100 * share:6.2f}% of a core (the whole "
                  "process tree)")


if __name__ == "__main__":
    sys.exit(main())
