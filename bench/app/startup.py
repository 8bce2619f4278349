#!/usr/bin/env python3
"""Start-up of Kesmora against Chromium in app mode on the same login page.

For each program and run: the time from launch until a window of the program's process
tree is mapped and viewable on the X display (polled through Xlib every 5 ms); the time
from launch until the login page's load event, taken from the demo site's arrival log
(`--arrivals`: the page reports its load event to the site, which logs when the report
arrived on the monotonic clock this script reads too, so no program needs a hook); and
the peak memory of the whole process tree while it starts and loads the page: the sum of
VmRSS over every process of the tree (and the sum of Pss, which counts shared pages
once), sampled every 50 ms from launch until `--settle` seconds after the window
appeared, and the sum of Pss three seconds after the load event. Every program keeps
its profile from run to run, as an operator's console does (Kesmora its XDG folders,
Chromium and the bare view a profile folder of this bench); the bare view without a
profile is a second line. The runs alternate between the programs after one unmeasured
warm-up run of each; medians, the ratios and Kesmora's start-up phases (its
kesmora.startup log) are printed at the end.

Needs DISPLAY (an X server with a window manager) and the demo site already serving
the login page. Every wait is bounded.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import re
import time

POLL_MAP_S = 0.005
POLL_MEMORY_S = 0.05
LOAD_REPORT = " /service/login/loaded"
AFTER_LOAD_S = 3.0
PHASE = re.compile(r"kesmora\.startup: (.+) (\d+) ms$")

# --- X: is a window of these processes viewable? -------------------------------------------


class Display:
    IS_VIEWABLE = 2

    class WindowAttributes(ctypes.Structure):
        _fields_ = [
            ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
            ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
            ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
            ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
            ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
            ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
            ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
            ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
            ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
            ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    def __init__(self):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(Display.WindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        # A window that goes away between the query and the look must not end the run.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.d = x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("startup: cannot open the X display")
        self.root = x.XDefaultRootWindow(self.d)
        self.pid_atom = x.XInternAtom(self.d, b"_NET_WM_PID", 0)

    def _children(self, w):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.d, w, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def _pid(self, w):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        ok = self.x.XGetWindowProperty(self.d, w, self.pid_atom, 0, 1, 0, 6,  # XA_CARDINAL
                                       ctypes.byref(kind), ctypes.byref(fmt),
                                       ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data))
        pid = None
        if ok == 0 and data.value and count.value == 1 and fmt.value == 32:
            pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        if data.value:
            self.x.XFree(data)
        return pid

    def _viewable(self, w):
        a = Display.WindowAttributes()
        return (self.x.XGetWindowAttributes(self.d, w, ctypes.byref(a)) and
                a.map_state == Display.IS_VIEWABLE and a.width > 1 and a.height > 1)

    def viewable_window_of(self, pids, window=None, depth=0):
        """A viewable window whose _NET_WM_PID is one of `pids` (a top level, or a
        client inside the window manager's frame and container); None when there is
        none yet."""
        for w in self._children(self.root if window is None else window):
            if self._pid(w) in pids and self._viewable(w):
                return w
            if depth < 3:
                found = self.viewable_window_of(pids, w, depth + 1)
                if found:
                    return found
        return None


# --- /proc: the process tree and its memory --------------------------------------------------


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            tail = f.read().rsplit(")", 1)[1].split()
        return int(tail[1]), int(tail[3])  # parent, session
    except (OSError, IndexError, ValueError):
        return None


def process_tree(root_pid):
    """The root and every process below it (by parent links), plus every process of the
    session the root leads: helpers that re-parent themselves stay counted."""
    parents, sessions = {}, {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = _stat(int(name))
            if s:
                parents[int(name)], sessions[int(name)] = s
    tree = {root_pid} | {p for p, sid in sessions.items() if sid == root_pid}
    grew = True
    while grew:
        grew = False
        for p, parent in parents.items():
            if parent in tree and p not in tree:
                tree.add(p)
                grew = True
    return {p for p in tree if p in parents}


def _cpu_ms(pid):
    """The process's CPU time, user and system, with that of its reaped children."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            tail = f.read().rsplit(")", 1)[1].split()
        return sum(int(t) for t in tail[11:15]) * 1000 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0


def cpu_ms(pids):
    """The CPU time these processes have used so far, on all cores."""
    return sum(_cpu_ms(p) for p in pids)


def tree_cpu_ms(root_pid):
    """The CPU time the whole tree has used so far, on all cores."""
    return cpu_ms(process_tree(root_pid) | {root_pid})


def _status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def _pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


# --- the demo site's arrival log: when did the page report its load event? ------------------


class LoadReports:
    """Reads the arrival log ("SECONDS METHOD TARGET" per request) from where the last
    look ended, so that each run sees only the reports made after its launch."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.skip()

    def _read(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                f.seek(self.offset)
                text = f.read()
        except OSError:
            return []
        # A line still being written waits for the next look.
        whole = text[:text.rfind("\n") + 1]
        self.offset += len(whole.encode("utf-8"))
        return whole.splitlines()

    def skip(self):
        self._read()

    def next_arrival(self):
        """The arrival time of the first load report since the last look, or None."""
        for line in self._read():
            stamp, _, request = line.partition(" ")
            if request.startswith("GET" + LOAD_REPORT):
                try:
                    return float(stamp)
                except ValueError:
                    continue
        return None


# --- one run -----------------------------------------------------------------------------------


def run_once(display, reports, argv, env, settle_s, limit_s, log=None):
    """Launches argv in a new session; gives (ms to a viewable window, ms to the page's
    load report, peak sum of RSS in KiB, peak sum of Pss in KiB, processes seen, sum of
    Pss in KiB AFTER_LOAD_S after the load report); a time is None when it did not come
    within limit_s (the load time always without `reports`). Its standard error goes to
    `log` when given."""
    if reports:
        reports.skip()
    start = time.monotonic()
    errors = open(log, "w") if log else subprocess.DEVNULL
    child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=errors, start_new_session=True)
    if log:
        errors.close()
    mapped_ms = loaded_ms = None
    cpu_mapped = cpu_loaded = None
    peak_rss = peak_pss = 0
    pss_after_load = None
    seen = set()
    tree = {child.pid}
    next_memory = start
    try:
        while True:
            now = time.monotonic()
            waiting = mapped_ms is None or (reports and loaded_ms is None)
            if waiting and now - start > limit_s:
                break
            after_load = not reports or pss_after_load is not None
            if not waiting and after_load and now - start > mapped_ms / 1000 + settle_s:
                break
            if reports and loaded_ms is None:
                arrived = reports.next_arrival()
                if arrived is not None:
                    loaded_ms = (arrived - start) * 1000
                    cpu_loaded = tree_cpu_ms(child.pid)
            # The windows carry the pid of a process already in the last sampled tree
            # (both programs map them from the launched process itself).
            if mapped_ms is None and display.viewable_window_of(tree):
                mapped_ms = (time.monotonic() - start) * 1000
                cpu_mapped = tree_cpu_ms(child.pid)
            if now >= next_memory:
                tree = process_tree(child.pid) | {child.pid}
                seen |= tree
                peak_rss = max(peak_rss, sum(_status_kib(p, "VmRSS:") for p in tree))
                pss = sum(_pss_kib(p) for p in tree)
                peak_pss = max(peak_pss, pss)
                if (loaded_ms is not None and pss_after_load is None and
                        now - start >= loaded_ms / 1000 + AFTER_LOAD_S):
                    pss_after_load = pss
                next_memory = now + POLL_MEMORY_S
                if child.poll() is not None and not tree - {child.pid}:
                    break
            time.sleep(POLL_MAP_S)
    finally:
        stop(child)
    return (mapped_ms, loaded_ms, peak_rss, peak_pss, len(seen), pss_after_load, cpu_mapped,
            cpu_loaded)


def phases_of(log):
    """Kesmora's start-up phases from its kesmora.startup log: {phase: ms since launch}."""
    found = {}
    with open(log, errors="replace") as f:
        for line in f:
            m = PHASE.search(line.strip())
            if m:
                found.setdefault(m.group(1), float(m.group(2)))
    return found


def stop(child):
    """Ends the session this run started (its id is the child's), then reaps."""
    for sig, wait_s in ((signal.SIGTERM, 3), (signal.SIGKILL, 3)):
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + wait_s
        while time.monotonic() < deadline:
            if child.poll() is not None and not process_tree(child.pid) - {child.pid}:
                return
            time.sleep(0.05)
    child.wait(timeout=5)


# --- the comparison ----------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kesmora", required=True, help="Kesmora binary built for the demo site")
    ap.add_argument("--url", required=True, help="the login page, e.g. http://127.0.0.1:P/service/login/index")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--baseline", help="a bare Qt WebEngine view program (bench_bare_view)")
    ap.add_argument("--compare", help="another build of Kesmora (a change against the one "
                    "given with --kesmora), run in the same alternation")
    ap.add_argument("--arrivals", help="the demo site's arrival log (server.py --arrivals) "
                    "while the login page reports its load event (console action 'loaded')")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--settle", type=float, default=8.0,
                    help="seconds of memory sampling after the window appeared")
    ap.add_argument("--limit", type=float, default=60.0, help="seconds to wait for a window")
    args = ap.parse_args()

    display = Display()
    env = dict(os.environ)
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # runs as root in CI; benchmark only
    env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu"
    # No "--headless=no": this Chromium reads any value of --headless but "old" as the
    # new headless mode and never maps a window. A window is its default anyway.
    chromium_flags = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                      "--disable-background-networking", "--disable-component-update",
                      "--disable-sync"]

    # Profiles kept from run to run (the warm-up run fills them), removed at the end.
    kept = tempfile.mkdtemp(prefix="startup-profiles-")
    kesmora_env = dict(env, QT_LOGGING_RULES="kesmora.startup.debug=true")
    phase_log = os.path.join(kept, "kesmora.log")

    def kesmora():
        return [args.kesmora], kesmora_env, phase_log

    def chromium():
        return ([args.chromium, f"--app={args.url}",
                 f"--user-data-dir={os.path.join(kept, 'chromium')}"] + chromium_flags, env, None)

    def bare_view():
        return [args.baseline, "--profile", os.path.join(kept, "bare"), args.url], env, None

    def bare_view_off_the_record():
        return [args.baseline, args.url], env, None

    def bare_view_software():
        return [args.baseline, "--software", "--profile", os.path.join(kept, "bare-software"),
                args.url], env, None

    def compared():
        return [args.compare], env, None

    programs = [("Kesmora", kesmora), ("Chromium --app", chromium)]
    if args.baseline:
        programs.append(("bare Qt view", bare_view))
        programs.append(("bare, no profile", bare_view_off_the_record))
        # Drawn as Kesmora draws by default: the like-for-like floor for its scene.
        programs.append(("bare, software", bare_view_software))
    if args.compare:
        programs.append(("Kesmora compare", compared))
    reports = LoadReports(args.arrivals) if args.arrivals else None
    results = {name: [] for name, _ in programs}
    phases = {}
    try:
        for round_no in range(args.runs + 1):
            for name, make in programs:
                argv, run_env, log = make()
                r = run_once(display, reports, argv, run_env, args.settle, args.limit, log)
                label = "warm-up" if round_no == 0 else f"run {round_no}"
                print(f"{label:8} {name:16} mapped {shown(r[0])}  loaded {shown(r[1])}  peak "
                      f"RSS {r[2] / 1024:7.1f} MiB  peak PSS {r[3] / 1024:7.1f} MiB  PSS after "
                      f"load {kib(r[5])}  processes {r[4]}  CPU to window {shown(r[6])}  "
                      f"to load {shown(r[7])}", flush=True)
                if round_no > 0:
                    results[name].append(r)
                    if log:
                        for phase, ms in phases_of(log).items():
                            phases.setdefault(phase, []).append(ms)
    finally:
        shutil.rmtree(kept, ignore_errors=True)
    print()
    report(results, reports is not None)
    if phases:
        print("Kesmora's start-up phases (median ms since launch):")
        for phase, values in sorted(phases.items(), key=lambda p: statistics.median(p[1])):
            print(f"  {statistics.median(values):8.0f} ms  {phase}")


def shown(ms):
    return "    none   " if ms is None else f"{ms:8.1f} ms"


def kib(value):
    return "   none   " if value is None else f"{value / 1024:7.1f} MiB"


def median_of(rs, i, what, name):
    values = [r[i] for r in rs if r[i] is not None]
    if len(values) != len(rs):
        print(f"{name}: {len(rs) - len(values)} run(s) without {what}", file=sys.stderr)
    if not values:
        sys.exit(1)
    return statistics.median(values)


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report(results, with_load):
    """Medians per program (mapped, loaded, RSS, PSS) and the ratios."""
    medians = {}
    for name, rs in results.items():
        loaded = median_of(rs, 1, "a load report", name) if with_load else float("nan")
        after = median_of(rs, 5, "a sample after load", name) / 1024 if with_load else float("nan")
        medians[name] = (median_of(rs, 0, "a window", name), loaded,
                         statistics.median(r[2] for r in rs) / 1024,
                         statistics.median(r[3] for r in rs) / 1024, after)
        m = medians[name]
        print(f"median  {name:16} mapped {m[0]:8.1f} ms  loaded {m[1]:8.1f} ms  peak RSS "
              f"{m[2]:7.1f} MiB  peak PSS {m[3]:7.1f} MiB  PSS after load {m[4]:7.1f} MiB")
        # On a machine of few cores, what the tree asks of the processors sets its pace.
        cpu = [median_or_none([r[i] for r in rs]) for i in (6, 7)]
        print(f"        {'':16} CPU time of the tree: to the window {shown(cpu[0])}, to the load "
              f"event {shown(cpu[1])}")
    k, c = medians["Kesmora"], medians["Chromium --app"]
    print(f"ratio Chromium / Kesmora: window mapped {c[0] / k[0]:.2f}x, load event "
          f"{c[1] / k[1]:.2f}x, peak RSS {c[2] / k[2]:.2f}x, peak PSS {c[3] / k[3]:.2f}x")
    for name in ("Kesmora", "Kesmora compare"):
        for bare in ("bare Qt view", "bare, no profile", "bare, software"):
            if name in medians and bare in medians:
                # The program's tree includes its content sandbox helper.
                print_ratio(f"{name} / {bare}", medians[name], medians[bare])
    if "Kesmora compare" in medians:
        print_ratio("Kesmora compare / Kesmora", medians["Kesmora compare"], k)


def print_ratio(label, a, b):
    print(f"ratio {label}: window mapped {a[0] / b[0]:.2f}x, load event {a[1] / b[1]:.2f}x, "
          f"peak RSS {a[2] / b[2]:.2f}x, peak PSS {a[3] / b[3]:.2f}x, PSS after load "
          f"{a[4] / b[4]:.2f}x")


if __name__ == "__main__":
    main()
