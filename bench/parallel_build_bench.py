"""Driven by parallel_build_bench.sh: vlbuild -j N vs ninja -j N vs vlbuild -j 1."""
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
cores = os.cpu_count() or 1
scratch = tempfile.mkdtemp(prefix="vl-parallel-bench-")
atexit.register(shutil.rmtree, scratch, True)
kit = os.path.join(scratch, "kit")
project = os.path.join(scratch, "bench")
bench_projects.copy_kit(root, kit)
vlp = bench_projects.make_library_project(root, project, count)
env = bench_projects.tool_environment(kit)


def clean():
    shutil.rmtree(os.path.join(project, "Output"), ignore_errors=True)
    for name in (".ninja_log", ".ninja_deps", "bench.lib"):
        if os.path.exists(os.path.join(project, name)):
            os.remove(os.path.join(project, name))


def timed(command):
    """Seconds of one clean build, its output, and the work it did."""
    clean()
    before = bench_projects.snapshot(project)
    begin = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - begin
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), output[-2000:]))
    return seconds, output, bench_projects.work_done(output, before, project)


def ninja_file(output):
    """The build's own command lines as ninja edges: the compiles free to run together, every
    other step in its order after them, as the build runs them."""
    lines = [l[len("Running: "):] for l in output.splitlines() if l.startswith("Running: ")]
    text = ["rule run", "  command = $cmd", ""]
    last, pending = None, []
    for step, command in enumerate(lines, 1):
        stamp = "step%d" % step
        if "/bin/xgcc " in command:
            deps = "|| " + last if last else ""
            pending.append(stamp)
        else:
            deps = " ".join(pending + ([last] if last else []))
            pending, last = [], stamp
        text.append("build %s: run %s" % (stamp, deps))
        text.append("  cmd = " + command.replace("$", "$$"))
    text.append("")
    return "\n".join(text), len(lines)


def same_work(name, works, reference):
    """Empty when every run did the reference's work; else what differed."""
    if not works:
        return "%s had no timed run" % name
    for run, work in enumerate(works, 1):
        if work != reference:
            return "%s run %d did %s, the one-job build %s" % (
                name, run, bench_projects.describe(work), bench_projects.describe(reference))
    return ""


load_before = os.getloadavg()
one, output, one_work = timed([vlbuild, "-j", "1", os.path.join(project, "bench.vlp")])
ninja_text, steps = ninja_file(output)
with open(os.path.join(project, "build.ninja"), "w") as out:
    out.write(ninja_text)
ours, theirs, ours_work, theirs_work = [], [], [], []
for _ in range(rounds):
    seconds, _, work = timed([vlbuild, "-j", str(cores), os.path.join(project, "bench.vlp")])
    ours.append(seconds)
    ours_work.append(work)
    # -v: ninja then prints each command it ran, which is what is counted.
    seconds, _, work = timed(["ninja", "-v", "-j", str(cores), "-C", project])
    theirs.append(seconds)
    theirs_work.append(work)
load_after = os.getloadavg()



def median(times):
    return statistics.median(times) if times else float("nan")


n, ref = median(ours), median(theirs)
print("sources %d, steps %d, online cores %d, load average before %.2f, after %.2f" %
      (count, steps, cores, load_before[0], load_after[0]))
print("vlbuild -j 1: %.2f s; vlbuild -j %d: %s s (median %.2f); ninja -j %d: %s s (median %.2f)" %
      (one, cores, " ".join("%.2f" % s for s in ours), n, cores,
       " ".join("%.2f" % s for s in theirs), ref))
# A build that compiled nothing is as useless a reference as one that differs.
fault = "" if one_work["compiles"] == count and one_work["links"] == 1 else \
    "the one-job build did %s for %d sources" % (bench_projects.describe(one_work), count)
checked = "same work each: " + bench_projects.describe(one_work)
failed = False
ninja_fault = fault or same_work("vlbuild -j %d" % cores, ours_work, one_work) or \
    same_work("ninja -j %d" % cores, theirs_work, one_work)
if ninja_fault:
    print("ratio vlbuild -j %d / ninja -j %d: none, %s" % (cores, cores, ninja_fault))
    failed = True
else:
    print("ratio vlbuild -j %d / ninja -j %d: %.2fx (goal 1.10x or less), medians of %d and %d "
          "runs, %s" % (cores, cores, n / ref, len(ours), len(theirs), checked))
jobs_fault = fault or same_work("vlbuild -j %d" % cores, ours_work, one_work)
if jobs_fault:
    print("ratio vlbuild -j 1 / vlbuild -j %d: none, %s" % (cores, jobs_fault))
    failed = True
else:
    print("ratio vlbuild -j 1 / vlbuild -j %d: %.2fx faster (goal %.1fx on an idle machine), one "
          "run and the median of %d, %s" % (cores, one / n, 0.8 * cores, len(ours), checked))
sys.exit(1 if failed else 0)
