#!/bin/sh
# with_obex_server.sh STORE LOG COMMAND...: runs COMMAND beside an obex_tcp server that stores into
# STORE, both inside a network namespace of their own with only loopback up, so the server's fixed
# port 650 is private and tests can run side by side. Exits with COMMAND's status; 90 and up when
# the namespace or the server could not be set up.
set -u
if [ -z "${VL_OBEX_NETNS:-}" ]; then
  export VL_OBEX_NETNS=1
  # Without root a user namespace grants the rights to make the network namespace.
  if unshare -n true 2>/dev/null; then
    exec unshare -n /bin/sh "$0" "$@"
  fi
  exec unshare -rn /bin/sh "$0" "$@"
fi

store=$1 log=$2
shift 2
ip link set lo up || { echo "cannot bring up loopback"; exit 90; }
command -v obex_tcp >/dev/null || { echo "obex_tcp is not installed (openobex-apps)"; exit 91; }
(cd "$store" && exec obex_tcp) >"$log" 2>&1 </dev/null &
server=$!

# A probe connection would use up the server's only connection, so watch the socket table.
tries=0
until ss -Hltn 'sport = :650' | grep -q .; do
  tries=$((tries + 1))
  if [ "$tries" -gt 500 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "obex_tcp did not start listening"
    kill "$server" 2>/dev/null
    exit 92
  fi
  sleep 0.01
done

"$@"
status=$?

# The server ends by itself shortly after its connection; give it a bound all the same.
tries=0
while kill -0 "$server" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1500 ]; then
    kill "$server" 2>/dev/null
    break
  fi
  sleep 0.01
done
wait "$server" 2>/dev/null
exit "$status"
