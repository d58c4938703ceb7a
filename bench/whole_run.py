#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Whole-run benchmark: pkgdot against the floor of its work.

Lays a synthetic database for the stand-in pkg (N packages, a random
dependency graph shaped like a real install, records of realistic size),
then runs, alternately, pkgdot and pkgdot_floor, which spawns exactly the
same pkg commands one at a time and only drains their pipes. Prints the
median times, the ratio pkgdot/floor, the time per package and the share
of the run that pkgdot's own work takes, for each N; then the peak memory
of one pkgdot run on 20,000 packages.

Then the large records: a database of one package whose record is 35 MB,
pkgdot's time beyond the floor's on it, against the time RapidJSON's
validating SAX reader takes for the same bytes in memory; and pkgdot's peak
memory with one record of 1 MB and one of 100 MB, each beside 400 small
packages (so that the graph is large enough to hold pkgdot in its write).

Usage: bench/whole_run.py BUILD_DIR [--runs K] [--sizes 1000,10000]
       [--memory-size N] [--large-record MB] [--memory-records MB,MB]
BUILD_DIR holds pkgdot, standin/pkg and bench/pkgdot_floor (configure with
-DPKGDOT_BENCHMARKS=ON).
"""

import argparse
import fcntl
import json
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


def lay_large_record(root, megabytes, small=400):
    """`small` small packages, the first of which depends on "large", whose
    "files" member makes its record about `megabytes` MB."""
    packages = os.path.join(root, "packages")
    os.makedirs(packages)
    for i in range(small):
        with open(os.path.join(packages, "package-%d" % i), "w") as f:
            f.write("files 10\n" + ("dep large\n" if i == 0 else ""))
    # An entry of "files" takes about 115 bytes.
    with open(os.path.join(packages, "large"), "w") as f:
        f.write("files %d\n" % max(1, int(megabytes * 1e6 / 115)))


def record_bytes(build, env, name):
    return subprocess.run(
        [os.path.join(build, "standin", "pkg"), "info", "--raw-format", "json", "--raw", name],
        env=env, stdout=subprocess.PIPE, check=True).stdout


def json_bench_median(build, record_path, name, runs):
    """The median real time, in seconds, of json_bench's NAME on the file."""
    result = subprocess.run(
        [os.path.join(build, "bench", "json_bench"), "--benchmark_filter=%s/3$" % name,
         "--benchmark_repetitions=%d" % runs, "--benchmark_format=json"],
        env=dict(os.environ, PKGDOT_BENCH_RECORD=record_path), stdout=subprocess.PIPE,
        check=True, text=True)
    times = [b["real_time"] for b in json.loads(result.stdout)["benchmarks"]
             if b.get("run_type") == "iteration"]
    return statistics.median(times) * 1e-9  # reported in ns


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
    # A graph that fits the page lets pkgdot end first (as in the --smoke
    # runs); there is then nothing to read.
    peak = cpu = None
    with open("/proc/%d/status" % process.pid) as f:
        peak = next((int(line.split()[1]) for line in f if line.startswith("VmHWM:")), None)
    if peak is not None:
        with open("/proc/%d/stat" % process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    process.stdout.read()
    if process.wait() != 0:
        sys.exit("pkgdot failed")
    return peak, cpu


def mebibytes(kib):
    return "n/a (pkgdot ended first)" if kib is None else "%.1f MiB" % (kib / 1024)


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
    parser.add_argument("--large-record", type=float, default=35)
    parser.add_argument("--memory-records", default="1,100")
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
            cpu = [own_usage([pkgdot], env)[1] for _ in range(3)]
            if None not in cpu:
                extra = statistics.median(c - floor_cpu([floor, log], env) for c in cpu)
                print("         in-process work %.3f s, %.2f%% of the run" % (
                    extra, 100 * extra / p))
        sizes = sorted(per_package)
        if len(sizes) > 1:
            print("per-package time N=%d / N=%d: %.4f" % (
                sizes[-1], sizes[0], per_package[sizes[-1]] / per_package[sizes[0]]))

        db = os.path.join(work, "db-memory")
        lay_database(db, args.memory_size)
        env["PKG_STANDIN_DB"] = db
        print("peak memory, N=%d: %s" % (args.memory_size, mebibytes(own_usage([pkgdot], env)[0])))

        # The large record alone, so that the run is that record's query and
        # the listing, and the floor's time takes away all of the children's.
        db = os.path.join(work, "db-large")
        lay_large_record(db, args.large_record, small=0)
        env["PKG_STANDIN_DB"] = db
        record_path = os.path.join(work, "large.json")
        with open(record_path, "wb") as f:
            f.write(record_bytes(build, env, "large"))
        log = os.path.join(work, "log-large")
        timed([pkgdot], dict(env, PKG_STANDIN_LOG=log))
        beyond = []
        for _ in range(3 * args.runs):
            p = timed([pkgdot], env)
            beyond.append(p - timed([floor, log], env))
        extra = statistics.median(beyond)
        rapid = json_bench_median(build, record_path, "BM_rapidjson_validating_sax", args.runs)
        own = json_bench_median(build, record_path, "BM_pkgdot_decode_and_read_in_pieces",
                                args.runs)
        print("record of %.1f MB: pkgdot beyond the floor %.1f ms; in memory, RapidJSON "
              "validating SAX %.1f ms, pkgdot's decoding and reader %.1f ms; "
              "beyond / RapidJSON %.2f" % (os.path.getsize(record_path) / 1e6, 1e3 * extra,
                                           1e3 * rapid, 1e3 * own, extra / rapid))

        for megabytes in [float(m) for m in args.memory_records.split(",")]:
            db = os.path.join(work, "db-record-%g" % megabytes)
            lay_large_record(db, megabytes)
            env["PKG_STANDIN_DB"] = db
            size = len(record_bytes(build, env, "large"))
            print("peak memory, one record of %.1f MB: %s" % (
                size / 1e6, mebibytes(own_usage([pkgdot], env)[0])))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
