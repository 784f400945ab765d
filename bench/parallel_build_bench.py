"""Driven by parallel_build_bench.sh: vlbuild -j N vs ninja -j N vs vlbuild -j 1."""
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
kit = os.path.join(scratch, "kit")
project = os.path.join(scratch, "bench")
bench_projects.copy_kit(root, kit)
vlp = bench_projects.make_library_project(root, project, count)
env = bench_projects.tool_environment(kit)


def clean():
    shutil.rmtree(os.path.join(project, "Output"), ignore_errors=True)
    for name in (".ninja_log", ".ninja_deps"):
        if os.path.exists(os.path.join(project, name)):
            os.remove(os.path.join(project, name))


def timed(command, cwd=None):
    clean()
    begin = time.monotonic()
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - begin
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stdout.decode()[-2000:]))
    return seconds, done.stdout.decode()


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


load_before = os.getloadavg()
one, output = timed([vlbuild, "-j", "1", os.path.join(project, "bench.vlp")])
ninja_text, steps = ninja_file(output)
with open(os.path.join(project, "build.ninja"), "w") as out:
    out.write(ninja_text)
ours, theirs = [], []
for _ in range(rounds):
    ours.append(timed([vlbuild, "-j", str(cores), os.path.join(project, "bench.vlp")])[0])
    theirs.append(timed(["ninja", "-j", str(cores), "-C", project])[0])
load_after = os.getloadavg()
shutil.rmtree(scratch)

n, ref = statistics.median(ours), statistics.median(theirs)
print("sources %d, steps %d, online cores %d, load average before %.2f, after %.2f" %
      (count, steps, cores, load_before[0], load_after[0]))
print("vlbuild -j 1: %.2f s; vlbuild -j %d: %s s (median %.2f); ninja -j %d: %s s (median %.2f)" %
      (one, cores, " ".join("%.2f" % s for s in ours), n, cores,
       " ".join("%.2f" % s for s in theirs), ref))
print("ratio vlbuild -j %d / ninja -j %d: %.2fx (goal 1.10x or less)" % (cores, cores, n / ref))
print("ratio vlbuild -j 1 / vlbuild -j %d: %.2fx faster (goal %.1fx on an idle machine)" %
      (cores, one / n, 0.8 * cores))
