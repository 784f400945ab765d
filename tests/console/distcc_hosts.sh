#!/bin/sh
# distcc_hosts.sh LOGDIR COMMAND...: runs COMMAND as the client of two distcc compile hosts,
# each a distccd in a network namespace of its own, joined to the client by a private bridge.
#
# Everything lives inside one network namespace made for this run: the bridge, the client's
# address and both hosts' namespaces hang below it, so none of the addresses can reach or be
# reached from any other host. All of it goes when the script ends.
#
# COMMAND sees DISTCC_HOSTS naming both hosts (each may take half of $VL_DISTCC_JOBS jobs,
# default 8), its own DISTCC_DIR, and DISTCC_FALLBACK=0 so that a compile the hosts cannot take
# fails instead of quietly running here. Each host logs every compile it ran to
# LOGDIR/host1.log and LOGDIR/host2.log. COMMAND is ended after $VL_DISTCC_TIMEOUT seconds
# (default 240).
#
# Exits with COMMAND's status. 77 (with a line starting "SKIP:") when the namespaces cannot be
# made or distcc is not installed; 90 and up when a host could not be set up.
set -u
if [ -z "${VL_DISTCC_SANDBOX:-}" ]; then
  export VL_DISTCC_SANDBOX=1
  command -v distccd >/dev/null && command -v distcc >/dev/null ||
    { echo "SKIP: distcc is not installed (scripts/packages/distcc.txt)"; exit 77; }
  command -v ip >/dev/null || { echo "SKIP: ip is not installed (iproute2)"; exit 77; }
  # A PID namespace too, with this script as its first process: the workers distccd leaves
  # behind are reaped here, and the kernel ends every process of the run when the script ends.
  sandbox="-n -p -f --mount-proc --kill-child"
  if unshare $sandbox true 2>/dev/null; then
    exec unshare $sandbox /bin/sh "$0" "$@"
  fi
  # Without root a user namespace grants the rights to make the namespaces.
  if unshare -r $sandbox true 2>/dev/null; then
    export VL_DISTCC_USERNS=1
    exec unshare -r $sandbox /bin/sh "$0" "$@"
  fi
  echo "SKIP: cannot make network and PID namespaces here (unshare refused, as root and in a user namespace)"
  exit 77
fi

logdir=$1
shift
subnet=10.251.12
port=3632
jobs=${VL_DISTCC_JOBS:-8}
per_host=$(((jobs + 1) / 2))
holders=""
daemons=""

# Every process whose network namespace is that of holder $1 (the holder too).
processes_in() {
  ns=$(readlink "/proc/$1/ns/net") || return 0
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/ns/net" 2>/dev/null)" = "$ns" ] && echo "${dir#/proc/}"
  done
}

# distccd's master ends its workers when it gets SIGTERM; whatever is left in a host's
# namespace after a short grace is killed, so nothing made here outlives the run.
cleanup() {
  trap - EXIT INT TERM
  for holder in $holders; do
    for pid in $(processes_in "$holder"); do [ "$pid" != "$holder" ] && kill -TERM "$pid"; done
  done 2>/dev/null
  tries=0
  for holder in $holders; do
    while [ "$(processes_in "$holder" | wc -l)" -gt 1 ] && [ "$tries" -lt 200 ]; do
      tries=$((tries + 1))
      sleep 0.01
    done
    processes_in "$holder" | xargs -r kill -KILL 2>/dev/null
  done
  for pid in $daemons $holders; do wait "$pid" 2>/dev/null; done
  rm -rf "$state"
}
state=$(mktemp -d) || exit 90
trap cleanup EXIT
trap 'exit 130' INT TERM

skip() {
  echo "SKIP: $1"
  exit 77
}

ip link set lo up || skip "cannot bring up loopback in the sandbox namespace"
ip link add vlbr0 type bridge 2>/dev/null || skip "cannot make a bridge in the sandbox namespace"
ip addr add "$subnet.1/24" dev vlbr0 && ip link set vlbr0 up || exit 90

# host N: a namespace held open by a sleeping process, its end of a veth pair on the bridge,
# address $subnet.(10+N), and a distccd that takes compiles from the client's address only.
start_host() {
  n=$1
  unshare -n sleep 100000 </dev/null &
  holder=$!
  holders="$holders $holder"
  tries=0
  # The holder must be inside its namespace before the veth end can be moved there.
  until [ "$(readlink "/proc/$holder/ns/net")" != "$(readlink /proc/self/ns/net)" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 500 ] && kill -0 "$holder" 2>/dev/null ||
      skip "cannot make a network namespace for host $n"
    sleep 0.01
  done
  ip link add "vlh$n" type veth peer name "vlp$n" 2>/dev/null ||
    skip "cannot make a veth pair for host $n"
  ip link set "vlp$n" netns "$holder" || exit 91
  ip link set "vlh$n" master vlbr0 up || exit 91
  nsenter -t "$holder" -n sh -c "ip link set lo up && ip addr add $subnet.$((10 + n))/24 dev vlp$n &&
    ip link set vlp$n up" || exit 91
  : >"$logdir/host$n.log"
  # distccd leaves root for the distcc user: its log and the compilers must be open to it.
  chmod 666 "$logdir/host$n.log"
  # In a session of its own: distccd's master signals its whole process group when it ends.
  nsenter -t "$holder" -n setsid -w distccd --daemon --no-detach --enable-tcp-insecure \
    --listen "$subnet.$((10 + n))" --port "$port" --allow "$subnet.1/32" --jobs "$per_host" \
    --log-file "$logdir/host$n.log" --log-level info </dev/null >"$logdir/host$n.out" 2>&1 &
  daemons="$daemons $!"
  tries=0
  until nsenter -t "$holder" -n ss -Hltn "sport = :$port" | grep -q .; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ]; then
      # There only root is mapped, and distccd, started as root, must switch to its own user.
      [ -n "${VL_DISTCC_USERNS:-}" ] &&
        skip "distccd cannot switch to its user inside a user namespace; run as root"
      echo "distccd on host $n did not start listening:"
      cat "$logdir/host$n.out" "$logdir/host$n.log"
      exit 92
    fi
    sleep 0.01
  done
}

start_host 1
start_host 2

DISTCC_HOSTS="$subnet.11:$port/$per_host $subnet.12:$port/$per_host"
DISTCC_DIR=$state
DISTCC_FALLBACK=0
DISTCC_SKIP_LOCAL_RETRY=1
export DISTCC_HOSTS DISTCC_DIR DISTCC_FALLBACK DISTCC_SKIP_LOCAL_RETRY
timeout -k 5 "${VL_DISTCC_TIMEOUT:-240}" "$@"
exit $?
