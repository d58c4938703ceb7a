#!/usr/bin/env python3
"""Whole-run benchmark: pkgdot against the floor of its work.

Lays a synthetic database for the stand-in pkg (N packages, a random
dependency graph shaped like a real install, records of realistic size),
then runs, alternately, pkgdot and pkgdot_floor, which spawns exactly the
same pkg commands one at a time and only drains their pipes. Prints the
median times, the ratio pkgdot/floor, the time per package and the share
of the run that pkgdot's own work takes, for each N; then the peak memory
of one pkgdot run on 20,000 packages.

Usage: bench/whole_run.py BUILD_DIR [--runs K] [--sizes 1000,10000]
BUILD_DIR holds pkgdot, standin/pkg and bench/pkgdot_floor (configure with
-DPKGDOT_BENCHMARKS=ON).
"""

import argparse
import fcntl
import select
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def lay_database(root, count, seed=1):
    """Package i depends on a few packages below it, popular ones more
    often, as libraries are; about one in five has no dependencies."""
    rng = random.Random(seed)
    packages = os.path.join(root, "packages")
    os.makedirs(packages)
    for i in range(count):
        deps = set()
        if i > 0 and rng.random() > 0.2:
            for _ in range(min(i, int(rng.expovariate(1 / 4)) + 1)):
                deps.add(int(i * rng.random() ** 2))
        lines = ["version %d.%d.%d" % (rng.randrange(10), rng.randrange(30), rng.randrange(9)),
                 "origin category%d/package-%d" % (i % 40, i),
                 "comment Synthetic package number %d of %d" % (i, count),
                 "flatsize %d" % rng.randrange(10000, 50000000),
                 "license BSD2CLAUSE",
                 "files %d" % rng.randrange(5, 30)]
        lines += ["dep package-%d" % d for d in sorted(deps)]
        with open(os.path.join(packages, "package-%d" % i), "w") as f:
            f.write("\n".join(lines) + "\n")


def timed(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def own_usage(argv, env):
    """pkgdot's own peak memory (KiB) and processor time (s), its children
    apart: read from /proc while pkgdot is blocked writing its graph into a
    pipe that nobody reads yet, when collection and inversion are done."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL)
    # A pipe of one page, so that even a small graph blocks pkgdot in its
    # write; it writes nothing before all its queries are done.
    fcntl.fcntl(process.stdout, 1031, 4096)  # F_SETPIPE_SZ
    select.select([process.stdout], [], [])
    time.sleep(0.5)
    with open("/proc/%d/status" % process.pid) as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    with open("/proc/%d/stat" % process.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    process.stdout.read()
    if process.wait() != 0:
        sys.exit("pkgdot failed")
    return peak, cpu


def floor_cpu(argv, env):
    result = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True, text=True)
    return float(result.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--memory-size", type=int, default=20000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pkgdot = os.path.join(build, "pkgdot")
    floor = os.path.join(build, "bench", "pkgdot_floor")
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "standin") + os.pathsep + env["PATH"]
    env.pop("PKG_STANDIN_LOG", None)

    work = tempfile.mkdtemp(prefix="pkgdot-bench-")
    try:
        per_package = {}
        for count in [int(n) for n in args.sizes.split(",")]:
            db = os.path.join(work, "db-%d" % count)
            lay_database(db, count)
            env["PKG_STANDIN_DB"] = db
            log = os.path.join(work, "log-%d" % count)
            logged = dict(env, PKG_STANDIN_LOG=log)
            timed([pkgdot], logged)  # warms the caches and records the commands
            with open(log) as f:
                commands = sum(1 for _ in f)
            pkgdot_times, floor_times = [], []
            for _ in range(args.runs):
                pkgdot_times.append(timed([pkgdot], env))
                floor_times.append(timed([floor, log], env))
            p, f = statistics.median(pkgdot_times), statistics.median(floor_times)
            per_package[count] = p / count
            print("N=%-6d %d commands  pkgdot %.3f s  floor %.3f s  ratio %.4f  "
                  "%.1f us per package" % (count, commands, p, f, p / f, 1e6 * p / count))
            # The processor time that pkgdot spends beyond the floor's is its
            # in-process work: reading records, the tables, the DOT text.
            extra = statistics.median(
                own_usage([pkgdot], env)[1] - floor_cpu([floor, log], env)
                for _ in range(3))
            print("         in-process work %.3f s, %.2f%% of the run" % (extra, 100 * extra / p))
        sizes = sorted(per_package)
        if len(sizes) > 1:
            print("per-package time N=%d / N=%d: %.4f" % (
                sizes[-1], sizes[0], per_package[sizes[-1]] / per_package[sizes[0]]))

        db = os.path.join(work, "db-memory")
        lay_database(db, args.memory_size)
        env["PKG_STANDIN_DB"] = db
        print("peak memory, N=%d: %.1f MiB" % (
            args.memory_size, own_usage([pkgdot], env)[0] / 1024))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
