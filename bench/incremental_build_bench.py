"""Driven by incremental_build_bench.sh: vlbuild's no-op and one-source builds against ninja's.

Two copies of one generated library project (a library: no packaging, whose steps change
folders, which ninja's lines cannot): vlbuild builds one, ninja the other, from the command
lines of vlbuild's own first build. Ninja's compiles get the same DEPENDENCIES_OUTPUT as
vlbuild's, and read it back as their depfile. Each round times both sides, interleaved, and
counts the compiles each ran; a round where they differ ends the benchmark."""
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


def run(command):
    begin = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - begin
    text = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), text[-2000:]))
    compiles = sum(1 for line in text.splitlines() if "/bin/xgcc " in line)
    return seconds, compiles, text


def ours():
    return run([vlbuild, "-j", str(cores), ours_vlp])


def ninja():
    return run(["ninja", "-v", "-j", str(cores), "-C", ninja_folder])


def ninja_file(output):
    """vlbuild's command lines as ninja edges, moved to ninja's copy of the project."""
    lines = [l[len("Running: "):] for l in output.splitlines() if l.startswith("Running: ")]
    text = ["rule cc", "  command = DEPENDENCIES_OUTPUT=$out.d $cmd", "  depfile = $out.d",
            "  deps = gcc", "rule link", "  command = $cmd", ""]
    outputs = []
    for command in lines:
        command = command.replace(ours_folder, ninja_folder)
        words = command.split()
        if "/bin/xgcc" in words[0]:
            out, source = words[words.index("-o") + 1], words[-1]
            outputs.append(out)
            text.append("build %s: cc %s" % (out, source))
        elif words[0] == "vmlinker":
            text.append("build %s/bench.lib: link %s" % (ninja_folder, " ".join(outputs)))
        else:
            continue  # the output folder's mkdir: ninja makes the folders its outputs need
        text.append("  cmd = " + command.replace("$", "$$"))
    text.append("")
    return "\n".join(text)


_, first_compiles, output = ours()
with open(os.path.join(ninja_folder, "build.ninja"), "w") as out:
    out.write(ninja_file(output))
_, ninja_compiles, _ = ninja()
if first_compiles != count or ninja_compiles != count:
    sys.exit("the first builds compiled %d and %d of %d sources" %
             (first_compiles, ninja_compiles, count))
# ninja takes a file whose time is its build's second for possibly changed: a pause first.
time.sleep(1.1)

load_before = os.getloadavg()
results = {}
for case in ("no-op", "one changed"):
    mine, theirs = [], []
    for i in range(rounds):
        if case == "one changed":
            k = i + 1
            name = "d%d/s%d/f%d.c" % (k % 5, k % 3, k)
            for folder in (ours_folder, ninja_folder):
                path = os.path.join(folder, name)
                with open(path, "a") as f:
                    f.write("int g%d_%d;\n" % (i, time.monotonic_ns()))
        a, ours_compiles, ours_text = ours()
        b, ninja_compiles, ninja_text = ninja()
        expected = 0 if case == "no-op" else 1
        if ours_compiles != expected or ninja_compiles != expected:
            sys.exit("%s round %d: vlbuild compiled %d, ninja %d, expected %d\n%s\n%s" %
                     (case, i, ours_compiles, ninja_compiles, expected, ours_text[-1500:],
                      ninja_text[-1500:]))
        mine.append(a)
        theirs.append(b)
        if case == "one changed":
            time.sleep(1.1)
    results[case] = (mine, theirs)
load_after = os.getloadavg()

print("sources %d, rounds %d, jobs %d, online cores %d, load average before %.2f, after %.2f" %
      (count, rounds, cores, os.cpu_count() or 1, load_before[0], load_after[0]))
for case, (mine, theirs) in results.items():
    n, ref = statistics.median(mine), statistics.median(theirs)
    print("%s: vlbuild -j %d median %.1f ms (%s), ninja -j %d median %.1f ms (%s); each compiled "
          "%d" % (case, cores, n * 1000, " ".join("%.0f" % (s * 1000) for s in mine), cores,
                  ref * 1000, " ".join("%.0f" % (s * 1000) for s in theirs),
                  0 if case == "no-op" else 1))
    print("ratio %s vlbuild / ninja: %.2fx (goal 1.50x or less)" % (case, n / ref))
