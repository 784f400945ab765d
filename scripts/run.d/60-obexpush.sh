#!/usr/bin/env bash
# obexpush on a real OBEX server: sends a sample package to Debian's obex_tcp, which runs in a
# network namespace of its own on loopback, and checks that the stored bytes are the sent ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VL_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store"
head -c 300000 /dev/urandom >"$work/Demo.jar"
"$root/tests/obexpush/with_obex_server.sh" "$work/store" "$work/server.log" \
  "$build/obexpush/obexpush" --tcp 127.0.0.1 "$work/Demo.jar" 010203040506 9 | tail -n 4
if cmp -s "$work/Demo.jar" "$work/store/Demo.jar"; then
  echo "obex_tcp stored Demo.jar: $(stat -c %s "$work/store/Demo.jar") bytes, identical"
else
  echo "obex_tcp did not store the file that was sent" >&2
  exit 1
fi
