"""Driven by incremental_build_bench.sh: vlbuild's no-op and one-source builds against ninja's.

Two copies of one generated library project (a library: no packaging, whose steps change
folders, which ninja's lines cannot): vlbuild builds one, ninja the other, from the command
lines of vlbuild's own first build. Ninja's compiles get the same DEPENDENCIES_OUTPUT as
vlbuild's, and read it back as their depfile. Each round times both sides, interleaved, and
counts what each did (compiles, links, other steps, files written); a round where they differ
ends its case without a ratio, and the benchmark with status 1."""
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_projects

vlbuild, root, count, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
cores = int(os.environ.get("VL_BENCH_JOBS", "0")) or os.cpu_count() or 1
scratch = tempfile.mkdtemp(prefix="vl-incremental-bench-")
atexit.register(shutil.rmtree, scratch, True)
kit = os.path.join(scratch, "kit")
bench_projects.copy_kit(root, kit)
env = bench_projects.tool_environment(kit)

ours_folder = os.path.join(scratch, "ours")
ninja_folder = os.path.join(scratch, "ninja")
ours_vlp = bench_projects.make_library_project(root, ours_folder, count)
bench_projects.make_library_project(root, ninja_folder, count)


def run(command, folder):
    """Seconds of one build, the work it did and its output."""
    before = bench_projects.snapshot(folder)
    begin = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - begin
    text = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), text[-2000:]))
    return seconds, bench_projects.work_done(text, before, folder), text


def ours():
    return run([vlbuild, "-j", str(cores), ours_vlp], ours_folder)


def ninja():
    return run(["ninja", "-v", "-j", str(cores), "-C", ninja_folder], ninja_folder)


def ninja_file(output):
    """vlbuild's command lines as ninja edges, moved to ninja's copy of the project. vlbuild
    makes its output folder whenever it has something to build: ninja's edge for that step
    stamps a file, so that it runs again, as vlbuild's does, once any source is newer."""
    commands = [c.replace(ours_folder, ninja_folder) for c in bench_projects.commands_run(output)]
    compiles = [c for c in commands if "/bin/xgcc " in c]
    sources = [c.split()[-1] for c in compiles]
    stamp = os.path.join(ninja_folder, "folders.stamp")
    text = ["rule cc", "  command = DEPENDENCIES_OUTPUT=$out.d $cmd", "  depfile = $out.d",
            "  deps = gcc", "rule step", "  command = $cmd", "rule folder",
            "  command = $cmd && : > $out", ""]
    outputs = []
    for command in commands:
        words = command.split()
        if command in compiles:
            out, source = words[words.index("-o") + 1], words[-1]
            outputs.append(out)
            text.append("build %s: cc %s || %s" % (out, source, stamp))
        elif words[0] == "vmlinker":
            text.append("build %s/bench.lib: step %s" % (ninja_folder, " ".join(outputs)))
        else:
            text.append("build %s: folder %s" % (stamp, " ".join(sources)))
        text.append("  cmd = " + command.replace("$", "$$"))
    text.append("")
    return "\n".join(text)


_, first, output = ours()
with open(os.path.join(ninja_folder, "build.ninja"), "w") as out:
    out.write(ninja_file(output))
_, ninja_first, _ = ninja()
if first != ninja_first or first["compiles"] != count:
    sys.exit("the first builds did %s and %s for %d sources" %
             (bench_projects.describe(first), bench_projects.describe(ninja_first), count))
# ninja takes a file whose time is its build's second for possibly changed: a pause first.
time.sleep(1.1)


def one_round(case, i):
    """Times both sides once; returns their seconds and the work both did, or why not."""
    if case == "one changed":
        k = i + 1
        name = "d%d/s%d/f%d.c" % (k % 5, k % 3, k)
        for folder in (ours_folder, ninja_folder):
            with open(os.path.join(folder, name), "a") as f:
                f.write("int g%d_%d;\n" % (i, time.monotonic_ns()))
    a, ours_work, ours_text = ours()
    b, ninja_work, ninja_text = ninja()
    if case == "one changed":
        time.sleep(1.1)
    expected = 0 if case == "no-op" else 1
    if ours_work != ninja_work or ours_work["compiles"] != expected:
        return a, b, None, "round %d: vlbuild did %s, ninja %s, expected compiles %d\n%s\n%s" % (
            i + 1, bench_projects.describe(ours_work), bench_projects.describe(ninja_work),
            expected, ours_text[-1500:], ninja_text[-1500:])
    return a, b, ours_work, ""


load_before = os.getloadavg()
results = {}
for case in ("no-op", "one changed"):
    mine, theirs, works, fault = [], [], [], ""
    for i in range(rounds):
        a, b, work, fault = one_round(case, i)
        if fault:
            break  # the two copies may no longer match: the later rounds would not count
        mine.append(a)
        theirs.append(b)
        works.append(work)
    if not fault and not works:
        fault = "no round ran"
    elif not fault and any(work != works[0] for work in works):
        fault = "the rounds did different work: " + "; ".join(map(bench_projects.describe, works))
    results[case] = (mine, theirs, works, fault)
load_after = os.getloadavg()

print("sources %d, rounds %d, jobs %d, online cores %d, load average before %.2f, after %.2f" %
      (count, rounds, cores, os.cpu_count() or 1, load_before[0], load_after[0]))
failed = False
for case, (mine, theirs, works, fault) in results.items():
    if fault:
        print("ratio %s vlbuild / ninja: none, %s" % (case, fault))
        failed = True
        continue
    n, ref = statistics.median(mine), statistics.median(theirs)
    print("%s: vlbuild -j %d median %.1f ms (%s), ninja -j %d median %.1f ms (%s)" %
          (case, cores, n * 1000, " ".join("%.0f" % (s * 1000) for s in mine), cores,
           ref * 1000, " ".join("%.0f" % (s * 1000) for s in theirs)))
    print("ratio %s vlbuild / ninja: %.2fx (goal 1.50x or less), medians of %d and %d rounds, "
          "same work each round: %s" % (case, n / ref, len(mine), len(theirs),
                                        bench_projects.describe(works[0])))
sys.exit(1 if failed else 0)
