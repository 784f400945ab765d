#!/usr/bin/env bash
# vlbuild through the launcher distcc with two compile hosts (each a distccd in a network
# namespace of its own, tests/console/distcc_hosts.sh) against the same build run here with the
# same jobs. A library project of $VL_BENCH_SOURCES real C sources (default 400) through the
# kit's compiler, $VL_BENCH_JOBS jobs (default: online cores), $VL_BENCH_ROUNDS rounds (default
# 3) taken in turn; prints the medians and their ratio. Every round both builds must have run
# every compile and the link (their "Running:" lines, the compiled files and the library they
# left) and the hosts' logs must hold every compile of the distcc build, both hosts taking
# some; otherwise no ratio and status 1. No goal: the hosts share this machine's
# cores, so this shows what distributing costs, not what a farm gains. Needs distcc (Debian
# distcc), root or user namespaces, and a built vlbuild and kit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
vlbuild=${VLBUILD:-$build/console/vlbuild}
export VELORADIR=${VELORADIR:-$build/kit}
sources=${VL_BENCH_SOURCES:-400}
jobs=${VL_BENCH_JOBS:-$(nproc)}
rounds=${VL_BENCH_ROUNDS:-3}
hosts=$root/tests/console/distcc_hosts.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# distccd runs as its own user; it needs no more than the kit's compiler, which stays readable.
chmod 755 "$work"
project=$work/Bench
mkdir -p "$project/out" "$project/inc" "$work/logs"
printf '#include <stdio.h>\n#include <string.h>\n#define MIX(a, b) ((a) * 31 + (b))\n' \
  >"$project/inc/bench.h"
{
  printf '<Project name="Bench">\n\t<Configuration>\n'
  printf '\t\t<Property name="configType" value="lib"/>\n'
  printf '\t\t<Property name="outputPath" value=".\\out\\bench.lib"/>\n'
  printf '\t\t<Property name="additionalIncludeDirectories" value=".\\inc"/>\n'
  printf '\t</Configuration>\n\t<Criteria>\n\t</Criteria>\n\t<Folder name="src">\n'
  for ((i = 0; i < sources; i++)); do
    dir=d$((i % 10))/s$((i % 4))
    mkdir -p "$project/$dir"
    cat >"$project/$dir/unit$i.c" <<EOF
#include "bench.h"
static const char *names$i[] = {"alpha", "beta", "gamma", "delta"};
int hash$i(const char *text) {
    int h = $i;
    for (size_t k = 0; k < strlen(text); ++k)
        h = MIX(h, text[k]);
    return h;
}
int table$i(char *out, size_t size) {
    int total = 0;
    for (int k = 0; k < 4; ++k)
        total += snprintf(out, size, "%s=%d;", names$i[k], hash$i(names$i[k]));
    return total;
}
EOF
    printf '\t\t<File path=".\\%s\\unit%d.c"/>\n' "${dir//\//\\}" "$i"
  done
  printf '\t</Folder>\n</Project>\n'
} >"$project/Bench.vlp"

# Milliseconds one build takes, its output in $work/local.log; the build must succeed.
timed_build() {
  rm -rf "$project/Output" "$project/out/bench.lib"
  local start end
  start=$(date +%s%N)
  "$@" >"$work/local.log" 2>&1 || { echo "build failed:"; tail -20 "$work/local.log"; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# Runs inside the hosts' sandbox, so the hosts' start-up is not timed.
cat >"$work/in_hosts.sh" <<EOF
start=\$(date +%s%N)
"$vlbuild" -j $jobs --launcher distcc "$project/Bench.vlp" >"$work/distcc.log" 2>&1 || exit 1
end=\$(date +%s%N)
echo \$(((end - start) / 1000000)) >"$work/distcc_ms"
EOF

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# work LOG: what the build whose output is LOG did, counted from its "Running:" lines and from
# the files it left: "compiles N, links N, compiled files N, library N".
work() {
  local compiles links
  compiles=$(grep -c '^Running: .*/bin/xgcc ' "$1" || true)
  links=$(grep -c '^Running: vmlinker ' "$1" || true)
  echo "compiles $compiles, links $links, compiled files $(find "$project/Output" -name '*.s' -size +0 | wc -l)," \
    "library $(find "$project/out" -name bench.lib -size +0 | wc -l)"
}

local_ms=() distcc_ms=() fault='' checked=''
for ((round = 0; round < rounds; round++)); do
  local_ms+=("$(timed_build "$vlbuild" -j "$jobs" --launcher "" "$project/Bench.vlp")")
  local_work=$(work "$work/local.log")
  rm -rf "$project/Output" "$project/out/bench.lib"
  status=0
  VL_DISTCC_JOBS=$jobs sh "$hosts" "$work/logs" sh "$work/in_hosts.sh" >"$work/hosts.log" 2>&1 ||
    status=$?
  if [ "$status" -eq 77 ]; then
    echo "distcc_build: skipped: $(grep -m1 '^SKIP:' "$work/hosts.log")"
    exit 0
  fi
  [ "$status" -eq 0 ] || { echo "distcc build failed:"; tail -20 "$work/hosts.log" "$work/distcc.log"; exit 1; }
  distcc_work=$(work "$work/distcc.log")
  one=$(grep -c ' COMPILE_OK ' "$work/logs/host1.log" || true)
  two=$(grep -c ' COMPILE_OK ' "$work/logs/host2.log" || true)
  distcc_ms+=("$(cat "$work/distcc_ms")")
  echo "round $((round + 1)): local ${local_ms[-1]} ms, distcc ${distcc_ms[-1]} ms (host 1: $one, host 2: $two compiles)"
  # Both builds must have done the same, all of it, and the hosts every compile of the distcc one.
  compiles=${local_work#compiles }
  compiles=${compiles%%,*}
  if [ "$local_work" != "$distcc_work" ]; then
    fault="round $((round + 1)): the local build did $local_work, the distcc build $distcc_work"
  elif [ "$compiles" -ne "$sources" ] || [ "$local_work" != "compiles $compiles, links 1, compiled files $compiles, library 1" ]; then
    fault="round $((round + 1)): each build did $local_work for $sources sources"
  elif [ "$one" -eq 0 ] || [ "$two" -eq 0 ] || [ $((one + two)) -ne "$compiles" ]; then
    fault="round $((round + 1)): the hosts compiled $one and $two of the distcc build's $compiles"
  fi
  [ -z "$fault" ] || break
  checked=$local_work
done

[ "$rounds" -gt 0 ] || fault="no round ran"
echo "cores $(nproc), jobs $jobs, sources $sources, load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$fault" ]; then
  echo "ratio distcc_build: none, $fault"
  exit 1
fi
local_median=$(median "${local_ms[@]}")
distcc_median=$(median "${distcc_ms[@]}")
echo "local build: median $local_median ms; distcc on 2 namespace hosts: median $distcc_median ms"
awk -v d="$distcc_median" -v l="$local_median" -v r="$rounds" -v w="$checked" \
  'BEGIN {printf "ratio distcc_build: %.2fx the local build'\''s time (no goal: the hosts share this machine'\''s cores), medians of %d and %d rounds, same work each: %s, every compile of the distcc build on the hosts\n", d / l, r, r, w}'
