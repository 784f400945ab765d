"""What the build benchmarks against ninja share: a copy of the kit and a generated project."""
import os
import shutil
import subprocess


def copy_kit(root, kit):
    """The repository's kit in `kit`, with its runtime archives made and no configuration file."""
    shutil.copytree(os.path.join(root, "kit"), kit)
    if os.path.exists(os.path.join(kit, "bin/config.xml")):
        os.remove(os.path.join(kit, "bin/config.xml"))
    subprocess.run([os.path.join(kit, "bin/make-runtime-archives"), kit], check=True,
                   stdout=subprocess.DEVNULL)


def tool_environment(kit):
    """ninja runs the lines through sh: the kit's tools are found first, as the runner finds them."""
    env = dict(os.environ, VELORADIR=kit, PATH=os.path.join(kit, "bin") + ":" + os.environ["PATH"])
    env.pop("VELORA_JOBS", None)
    env.pop("VELORA_COMPILER_LAUNCHER", None)
    return env


def make_library_project(root, folder, count):
    """A library of `count` C sources in `folder`/bench.vlp: no packaging, whose steps change
    folders, which ninja's lines cannot. Returns the project file."""
    subprocess.run([os.path.join(root, "tests/console/make_project.sh"), folder, "bench",
                    str(count)], check=True)
    vlp = os.path.join(folder, "bench.vlp")
    with open(vlp) as f:
        text = f.read()
    text = text.replace('<Property name="configType" value="app"/>',
                        '<Property name="configType" value="lib"/>\n'
                        '\t\t<Property name="outputPath" value="bench.lib"/>')
    with open(vlp, "w") as f:
        f.write(text)
    return vlp


def commands_run(output):
    """The command lines a build's output says it ran: vlbuild's "Running:" lines, or the
    "[n/m] command" lines of `ninja -v`."""
    commands = []
    for line in output.splitlines():
        if line.startswith("Running: "):
            commands.append(line[len("Running: "):])
        elif line.startswith("[") and "] " in line:
            progress = line[1:line.index("] ")].split("/")
            if len(progress) == 2 and all(part.isdigit() for part in progress):
                commands.append(line[line.index("] ") + 2:])
    return commands


def snapshot(folder):
    """The build's outputs in a project folder (its Output folder and the library) with their
    times, to tell afterwards which files a build wrote."""
    paths = [os.path.join(folder, "bench.lib")]
    output = os.path.join(folder, "Output")
    if os.path.isdir(output):
        paths += [os.path.join(output, name) for name in os.listdir(output) if name.endswith(".s")]
    times = {}
    for path in paths:
        if os.path.exists(path):
            times[path] = os.stat(path).st_mtime_ns
    return times


def work_done(output, before, folder):
    """What one build did, counted from its own output and from the files it wrote since the
    snapshot `before`: the unit of work both sides of a ratio must agree on."""
    work = {"compiles": 0, "links": 0, "other steps": 0}
    for command in commands_run(output):
        if "/bin/xgcc " in command:
            work["compiles"] += 1
        elif command.split()[:1] == ["vmlinker"]:
            work["links"] += 1
        else:
            work["other steps"] += 1
    after = snapshot(folder)
    work["files written"] = sum(1 for path, when in after.items() if before.get(path) != when)
    return work


def describe(work):
    return ", ".join("%s %d" % (unit, amount) for unit, amount in work.items())
