#!/usr/bin/env python3
"""Randomized interruption of `tovra-cli run` (not part of CI: it takes minutes).

Runs the job RUNS times on a few archives and sends SIGINT, SIGTERM, SIGHUP or SIGKILL at a random
moment of each run. Afterwards it checks what the job promises:

- no loose file in the output folder: only qcv2_ archives (and, with --no-pack, whole converted
  files, each equal to `tovra-cli convert` of its source);
- no private folder (.tovra-*), no temporary archive, no lock file in the output folder, the
  archives' folder or $TMPDIR;
- every qcv2_ archive present passes `lhasa t` and `7zz t`, and was announced by the run's report;
- after SIGKILL the leftovers may stay until the next run in that folder, which must remove them.

Usage: tests/stress/random_interrupts.py TOVRA_CLI TOVRA_GEN [RUNS] [SEED]
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KEYS = ["kis", "kyu", "ket", "syu", "den1", "den2", "sei1", "sei2", "ods", "kod", "com1",
        "tok1", "tok2", "uma"]  # ket5 has no conversion to QX3


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def leftovers(folder):
    """Names the job must never leave behind in a folder."""
    bad = []
    for name in os.listdir(folder):
        if name.startswith(".tovra") or name.endswith(".lock") or (
                name.startswith(".qcv") and ".lzh." in name):
            bad.append(name)
    return bad


def main():
    cli, gen = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    root = tempfile.mkdtemp(prefix="tovra-interrupts-")
    tmp = os.path.join(root, "tmp")
    data = os.path.join(root, "data")
    src = os.path.join(root, "src")
    ref = os.path.join(root, "ref")
    out = os.path.join(root, "out")
    for folder in (tmp, data, src, ref, out):
        os.makedirs(folder)
    env = dict(os.environ, TMPDIR=tmp)

    # Three archives of 14 members each (about 20 MB of members per archive), and a small one
    # for the clean-up run after a SIGKILL.
    for key in KEYS:
        member = os.path.join(src, "vyn_%s.qx2" % key)
        subprocess.check_call([gen, "--type", key, "--format", "qx2", "--bytes", "1500000",
                               "-o", member], stdout=subprocess.DEVNULL)
        subprocess.check_call([cli, "convert", member, os.path.join(ref, "vyn_%s.qx3" % key)],
                              stdout=subprocess.DEVNULL)
    archives = []
    for n in range(3):
        archive = os.path.join(data, "a%d.lzh" % n)
        subprocess.check_call([cli, "pack", archive] +
                              [os.path.join(src, "vyn_%s.qx2" % k) for k in KEYS],
                              stdout=subprocess.DEVNULL)
        archives.append(archive)
    tiny = os.path.join(data, "tiny.lzh")
    subprocess.check_call([cli, "pack", tiny, os.path.join(src, "vyn_uma.qx2")],
                          stdout=subprocess.DEVNULL)

    # How long one whole run takes, to spread the signals over it.
    start = time.monotonic()
    subprocess.check_call([cli, "run", "-o", out] + archives, stdout=subprocess.DEVNULL, env=env)
    whole = time.monotonic() - start
    shutil.rmtree(out)
    os.makedirs(out)

    signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL]
    # sent, arrived before the run ended, runs that said they were stopped
    counts = {s.name: [0, 0, 0] for s in signals}
    problems = []
    archives_checked = 0
    files_checked = 0
    for i in range(runs):
        sig = rng.choice(signals)
        pack = rng.random() < 0.8
        jobs = rng.choice(["1", "2", "4"])
        args = [cli, "run", "-j", jobs, "-o", out] + ([] if pack else ["--no-pack"]) + archives
        delay = rng.uniform(0, whole * 1.1)
        process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        time.sleep(delay)
        arrived = process.poll() is None
        if arrived:
            process.send_signal(sig)
        stdout, stderr = process.communicate()
        stdout = stdout.decode("utf-8", "replace")
        counts[sig.name][0] += 1
        counts[sig.name][1] += 1 if arrived else 0
        where = "run %d (%s after %.2fs, -j %s%s)" % (i, sig.name, delay, jobs,
                                                       "" if pack else ", --no-pack")
        # A signal after the job's last safe point finds everything done: exit 0 with a summary
        # that says so. Otherwise the run says it was stopped and exits 1.
        if arrived and sig != signal.SIGKILL:
            stopped = process.returncode == 1 and "stopped by the user" in stdout
            finished = process.returncode == 0 and "Summary: " in stdout and \
                "stopped" not in stdout
            if not (stopped or finished):
                problems.append("%s: exit status %d: %s" % (where, process.returncode,
                                                            stdout.splitlines()[-1:]))
            counts[sig.name][2] += 1 if stopped else 0
        if sig == signal.SIGKILL and arrived:
            # The next run in these folders removes what the killed one left.
            run([cli, "run", "-o", out, tiny], env=env)
            stdout += "\n" + "packed into " + os.path.join(out, "qcv2_tiny.lzh")
        for folder in (out, data, tmp):
            for name in leftovers(folder):
                problems.append("%s: %s left in %s" % (where, name, folder))
        for name in sorted(os.listdir(out)):
            path = os.path.join(out, name)
            if name.startswith("qcv2_") and name.endswith(".lzh"):
                archives_checked += 1
                if sig != signal.SIGKILL and "packed into " + path not in stdout and \
                        "added to the existing archive " + path not in stdout:
                    problems.append("%s: %s is not in the report" % (where, name))
                for tester in (["lhasa", "t", path], ["7zz", "t", path]):
                    if run(tester).returncode != 0:
                        problems.append("%s: %s fails %s" % (where, name, tester[0]))
            elif not pack and name.endswith(".qx3"):
                files_checked += 1
                with open(path, "rb") as got, open(os.path.join(ref, name), "rb") as want:
                    if got.read() != want.read():
                        problems.append("%s: %s is not a whole conversion" % (where, name))
            else:
                problems.append("%s: loose file %s" % (where, name))
        shutil.rmtree(out)
        os.makedirs(out)

    print("runs: %d, one whole run: %.2f s" % (runs, whole))
    for name, (sent, arrived, stopped) in counts.items():
        print("  %-7s %3d runs, %3d signalled while running, %3d reported as stopped" %
              (name, sent, arrived, stopped))
    print("archives checked with lhasa t and 7zz t: %d; unpacked files compared: %d" %
          (archives_checked, files_checked))
    print("problems: %d" % len(problems))
    for problem in problems:
        print("  " + problem)
    shutil.rmtree(root, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
