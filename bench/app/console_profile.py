#!/usr/bin/env python3
"""Launch to the start page's load event, with an empty console profile and with the
profile the run before left. The demo site must report the load event
(/service/login/loaded, its "loaded" action) into the request log given. Every wait is
bounded; each program run is ended by its process id."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

LOAD_LIMIT_S = 60
EXIT_LIMIT_S = 10


def reports(log):
    try:
        with open(log, encoding="utf-8") as f:
            return sum(1 for line in f if " /service/login/loaded" in line)
    except OSError:
        return 0


def one_start(program, log):
    """Seconds from launch to the next load report; the program is stopped after."""
    before = reports(log)
    started = time.monotonic()
    child = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while reports(log) <= before:
            if time.monotonic() - started > LOAD_LIMIT_S or child.poll() is not None:
                raise SystemExit("console_profile: the start page did not load")
            time.sleep(0.005)
        return time.monotonic() - started
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(EXIT_LIMIT_S)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--data", required=True, help="the program's data folder")
    parser.add_argument("--cache", required=True, help="the program's cache folder")
    options = parser.parse_args()

    def empty():
        shutil.rmtree(options.data, ignore_errors=True)
        shutil.rmtree(options.cache, ignore_errors=True)

    empty()
    one_start(options.program, options.log)  # warm-up: system caches, fonts
    times = {"empty": [], "kept": []}
    for _ in range(options.runs):
        empty()
        times["empty"].append(one_start(options.program, options.log))
        times["kept"].append(one_start(options.program, options.log))
    for name, values in times.items():
        ms = ", ".join(f"{v * 1000:.0f}" for v in values)
        print(f"   {name:5} profile: median {statistics.median(values) * 1000:6.0f} ms  ({ms})")
    ratio = statistics.median(times["empty"]) / statistics.median(times["kept"])
    print(f"   first start / later start: {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
