#!/usr/bin/env bash
# Benchmarks obexpush's throughput, each figure beside a reference measured in the same run:
#  1. a file pushed to Debian's obex_tcp (1024-byte packets) by obexpush and by obexftp;
#  2. the same file to a scripted server announcing 8192 and 65535 bytes, by obexpush, by a
#     minimal send-and-wait client, and as a plain TCP send.
# Everything runs inside a network namespace of its own on loopback. Prints MB/s and ratios.
# The machine may be shared, so each figure is the best of VL_BENCH_ROUNDS runs (default 3), the
# contenders taking turns. VL_BUILD_DIR: the build (default build/); VL_BENCH_MB: file size in MB
# (default 100).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z ${VL_BENCH_NETNS:-} ]]; then
  export VL_BENCH_NETNS=1
  if unshare -n true 2>/dev/null; then exec unshare -n bash "$0" "$@"; fi
  exec unshare -rn bash "$0" "$@"
fi
ip link set lo up

build=${VL_BUILD_DIR:-$root/build}
obexpush=$build/obexpush/obexpush
peer="python3 $root/bench/obex_peer.py"
megabytes=${VL_BENCH_MB:-100}
rounds=${VL_BENCH_ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/bench.bin
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$file"

now() { date +%s.%N; }
# seconds COMMAND...: runs COMMAND with its output dropped, prints the seconds it took.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  end=$(now)
  echo "$end - $start" | bc -l
}
rate() { echo "scale=1; $megabytes / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
best() { if [[ -z $1 ]] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

wait_listening() {
  for _ in $(seq 500); do
    ss -Hltn "sport = :$1" | grep -q . && return 0
    sleep 0.01
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

# push_to_obex_tcp NAME COMMAND...: one transfer to a fresh obex_tcp, in a namespace of its own
# (the server cannot take port 650 again while the last connection's port waits out its close);
# prints the seconds, server start and end included, and checks the stored bytes.
push_to_obex_tcp() {
  local name=$1 store=$work/store-$1
  shift
  rm -rf "$store"
  mkdir -p "$store"
  local took
  took=$(seconds "$root/tests/obexpush/with_obex_server.sh" "$store" "$work/$name.log" "$@")
  if ! cmp -s "$file" "$store/bench.bin"; then
    echo "$name: the stored file differs from the sent one" >&2
    exit 1
  fi
  echo "$took"
}

# scripted MAXPACKET COMMAND...: one transfer to the scripted server; prints the seconds.
scripted() {
  local maxpacket=$1
  shift
  $peer server 6500 "$maxpacket" >"$work/received" &
  local server=$!
  wait_listening 6500
  local took
  took=$(seconds "$@")
  wait "$server"
  if [[ $(cat "$work/received") != "$(stat -c %s "$file")" ]]; then
    echo "scripted server got $(cat "$work/received") bytes" >&2
    exit 1
  fi
  echo "$took"
}

echo "obexpush benchmark, ${megabytes} MB file"
ours= theirs=
for _ in $(seq "$rounds"); do
  ours=$(best "$ours" "$(push_to_obex_tcp obexpush "$obexpush" --tcp 127.0.0.1 "$file" 010203040506 9)")
  # obexftp exits with 255 after a good transfer; the stored bytes are what count.
  theirs=$(best "$theirs" "$(push_to_obex_tcp obexftp obexftp -n 127.0.0.1 -U none -H -S -p "$file")")
done
printf 'obex_tcp, 1024-byte packets: obexpush %s MB/s, obexftp %s MB/s, ratio %s (obexftp time / obexpush time; goal >= 1)\n' \
  "$(rate "$ours")" "$(rate "$theirs")" "$(ratio "$theirs" "$ours")"

for maxpacket in 8192 65535; do
  ours= minimal= plain=
  for _ in $(seq "$rounds"); do
    ours=$(best "$ours" "$(scripted "$maxpacket" "$obexpush" --tcp 127.0.0.1:6500 "$file" 010203040506 9)")
    minimal=$(best "$minimal" "$(scripted "$maxpacket" $peer client 6500 "$file")")
    $peer sink 6501 >/dev/null &
    sink=$!
    wait_listening 6501
    plain=$(best "$plain" "$(seconds $peer send 6501 "$file")")
    wait "$sink"
  done
  printf 'scripted server, %s-byte packets: obexpush %s MB/s, minimal client %s MB/s, plain TCP %s MB/s, ratio %s (obexpush time / minimal client time; goal <= 1.2)\n' \
    "$maxpacket" "$(rate "$ours")" "$(rate "$minimal")" "$(rate "$plain")" "$(ratio "$ours" "$minimal")"
done
