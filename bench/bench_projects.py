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
