#!/usr/bin/env bash
# Benchmarks obexpush's throughput, each figure beside a reference measured in the same run:
#  1. a file pushed to Debian's obex_tcp (1024-byte packets) by obexpush and by obexftp;
#  2. the same file to a scripted server announcing 8192 and 65535 bytes, by obexpush, by a
#     minimal send-and-wait client, and as a plain TCP send.
# Everything runs inside a network namespace of its own on loopback. Prints MB/s and ratios.
# Every transfer must deliver the whole file (obex_tcp's stored copy compared with cmp, the
# scripted peers' count and SHA-256 of what arrived); a case where one did not prints no ratio,
# and the script then ends with status 1.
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

# What every transfer must deliver: the file's size and SHA-256, as obex_peer.py prints them.
want="$(stat -c %s "$file") $(sha256sum <"$file" | cut -d' ' -f1)"

now() { date +%s.%N; }
# seconds COMMAND...: runs COMMAND with its output dropped; sets took to the seconds it took.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  end=$(now)
  took=$(echo "$end - $start" | bc -l)
}
rate() { echo "scale=1; $megabytes / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
best() { if [[ -z $1 ]] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }
# void WHY: the case's first fault, which leaves it without a ratio.
void() { [[ -n $fault ]] || fault=$1; }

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
# sets took, server start and end included, and voids the case unless the stored file is the
# sent one, byte for byte.
push_to_obex_tcp() {
  local name=$1 store=$work/store-$1
  shift
  rm -rf "$store"
  mkdir -p "$store"
  seconds "$root/tests/obexpush/with_obex_server.sh" "$store" "$work/$name.log" "$@"
  cmp -s "$file" "$store/bench.bin" || void "$name: the file obex_tcp stored is not the sent one"
}

# received NAME FILE: voids the case unless the peer's report in FILE is the file's size and hash.
received() {
  local got
  got=$(cat "$2")
  [[ $got == "$want" ]] || void "$1: the peer got ${got:-nothing} (count, SHA-256), not $want"
}

# scripted NAME MAXPACKET COMMAND...: one transfer to the scripted server; sets took.
scripted() {
  local name=$1 maxpacket=$2
  shift 2
  $peer server 6500 "$maxpacket" >"$work/received" &
  local server=$!
  wait_listening 6500
  seconds "$@"
  wait "$server" || true
  received "$name" "$work/received"
}

# plain_tcp: the file as a plain TCP send to the counting sink; sets took.
plain_tcp() {
  $peer sink 6501 >"$work/sunk" &
  local sink=$!
  wait_listening 6501
  seconds $peer send 6501 "$file"
  wait "$sink" || true
  received "plain TCP" "$work/sunk"
}

failed=0
# report LINE: the case's line with its ratio and what was checked, or without a ratio.
report() {
  if [[ -n $fault ]]; then
    echo "$1: ratio none, $fault"
    failed=1
  else
    echo "$1"
  fi
}

echo "obexpush benchmark, ${megabytes} MB file"
ours='' theirs='' fault=''
for _ in $(seq "$rounds"); do
  push_to_obex_tcp obexpush "$obexpush" --tcp 127.0.0.1 "$file" 010203040506 9
  ours=$(best "$ours" "$took")
  # obexftp exits with 255 after a good transfer; the stored bytes are what count.
  push_to_obex_tcp obexftp obexftp -n 127.0.0.1 -U none -H -S -p "$file"
  theirs=$(best "$theirs" "$took")
done
((rounds > 0)) || void "no round ran"
line="obex_tcp, 1024-byte packets"
[[ -n $fault ]] || line+=$(printf ': obexpush %s MB/s, obexftp %s MB/s, ratio %s (obexftp time / obexpush time; goal >= 1), same work each: the whole %s-byte file stored, equal to the sent one (cmp), in each of %s rounds' \
  "$(rate "$ours")" "$(rate "$theirs")" "$(ratio "$theirs" "$ours")" "${want%% *}" "$rounds")
report "$line"

for maxpacket in 8192 65535; do
  ours='' minimal='' plain='' fault=''
  for _ in $(seq "$rounds"); do
    scripted obexpush "$maxpacket" "$obexpush" --tcp 127.0.0.1:6500 "$file" 010203040506 9
    ours=$(best "$ours" "$took")
    scripted "minimal client" "$maxpacket" $peer client 6500 "$file"
    minimal=$(best "$minimal" "$took")
    plain_tcp
    plain=$(best "$plain" "$took")
  done
  ((rounds > 0)) || void "no round ran"
  line="scripted server, $maxpacket-byte packets"
  [[ -n $fault ]] || line+=$(printf ': obexpush %s MB/s, minimal client %s MB/s, plain TCP %s MB/s, ratio %s (obexpush time / minimal client time; goal <= 1.2), same work each: %s body bytes with the file'"'"'s SHA-256 at the peer, in each of %s rounds' \
    "$(rate "$ours")" "$(rate "$minimal")" "$(rate "$plain")" "$(ratio "$ours" "$minimal")" "${want%% *}" "$rounds")
  report "$line"
done
exit "$failed"
