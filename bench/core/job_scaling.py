#!/usr/bin/env python3
"""tovra-cli run on many archives and on all cores, against its peers in the same run.

Three measurements, each as the median of ROUNDS interleaved rounds (warm cache):
  small:  200 small archives (about 31 KB each): `tovra-cli run` against extracting the same
          archives with `lhasa` one after another (goal: at most 1.5 times lhasa's time);
  many:   12 archives of about 8 MB of members: `tovra-cli run` (every CPU) against the same
          command pinned to one CPU with `taskset -c 0` (goal: at most 0.25);
  one:    one archive of 15 members, about 100 MB: `tovra-cli run` (every CPU) against
          `tovra-cli run -j 1` (goal: at most 0.35), and against the same command pinned to one
          CPU, since the pack compresses on several threads whatever -j says.

Usage: bench/core/job_scaling.py TOVRA_CLI TOVRA_GEN [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KEYS = ["kis", "kyu", "ket5", "ket", "syu", "den1", "den2", "sei1", "sei2", "ods", "kod", "com1",
        "tok1", "tok2", "uma"]


def timed(commands, cwd=None):
    start = time.monotonic()
    for command in commands:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
    return time.monotonic() - start


def make_archive(cli, gen, folder, name, keys, nbytes, seed):
    members = os.path.join(folder, "m-" + name)
    os.makedirs(members)
    files = []
    for key in keys:
        path = os.path.join(members, "vyn_%s.qx2" % key)
        subprocess.check_call([gen, "--type", key, "--format", "qx2", "--bytes", str(nbytes),
                               "--seed", str(seed), "--content", "realistic", "-o", path],
                              stdout=subprocess.DEVNULL)
        files.append(path)
    # vyn_uma.qx2 first: the archive's direction comes from its first member.
    files.sort(key=lambda f: not f.endswith("vyn_uma.qx2"))
    archive = os.path.join(folder, name)
    subprocess.check_call([cli, "pack", archive] + files, stdout=subprocess.DEVNULL)
    shutil.rmtree(members)
    return archive


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def main():
    cli, gen = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = tempfile.mkdtemp(prefix="tovra-job-bench-")
    out = os.path.join(root, "out")
    cpus = len(os.sched_getaffinity(0))
    try:
        small_dir = fresh(os.path.join(root, "small"))
        small = [make_archive(cli, gen, small_dir, "s%03d.lzh" % n, ["uma", "kis", "syu"], 30000,
                              n) for n in range(200)]
        many_dir = fresh(os.path.join(root, "many"))
        many = [make_archive(cli, gen, many_dir, "m%02d.lzh" % n, KEYS, 8000000 // 15, n)
                for n in range(12)]
        one_dir = fresh(os.path.join(root, "one"))
        one = [make_archive(cli, gen, one_dir, "big.lzh", KEYS, 100000000 // 15, 1)]

        times = {k: [] for k in ("small run", "small lhasa", "many run", "many taskset",
                                 "one run", "one -j 1", "one taskset")}
        for _ in range(rounds):
            fresh(out)
            times["small run"].append(timed([[cli, "run", "-o", out] + small]))
            lhasa_out = fresh(os.path.join(root, "lhasa"))
            times["small lhasa"].append(
                timed([["lhasa", "-xfqw=" + lhasa_out, a] for a in small]))
            fresh(out)
            times["many run"].append(timed([[cli, "run", "-o", out] + many]))
            fresh(out)
            times["many taskset"].append(
                timed([["taskset", "-c", "0", cli, "run", "-o", out] + many]))
            fresh(out)
            times["one run"].append(timed([[cli, "run", "-o", out] + one]))
            fresh(out)
            times["one -j 1"].append(timed([[cli, "run", "-j", "1", "-o", out] + one]))
            fresh(out)
            times["one taskset"].append(
                timed([["taskset", "-c", "0", cli, "run", "-o", out] + one]))

        med = {k: statistics.median(v) for k, v in times.items()}
        print("tovra-cli run, %d CPUs, medians of %d rounds" % (cpus, rounds))
        for k, v in med.items():
            print("  %-13s %7.3f s" % (k, v))
        print("goal 4: 200 small archives, run / lhasa one after another: %.2f (goal <= 1.5)" %
              (med["small run"] / med["small lhasa"]))
        print("goal 3: 12 archives of 8 MB, run / taskset -c 0:            %.2f (goal <= 0.25)" %
              (med["many run"] / med["many taskset"]))
        print("goal 3: one 100 MB archive, run / run -j 1:                 %.2f (goal <= 0.35)" %
              (med["one run"] / med["one -j 1"]))
        print("goal 3: one 100 MB archive, run / taskset -c 0:             %.2f (goal <= 0.35)" %
              (med["one run"] / med["one taskset"]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
