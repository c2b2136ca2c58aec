#!/usr/bin/env bash
# Stops the private Slurm cluster that scripts/slurm-start.sh DIR started:
# its jobs first (a job's processes outlive the daemons), then slurmd,
# slurmctld and munged together, each by the pid file in DIR; SIGKILL after
# 15 s for any that has not ended.
set -uo pipefail
dir=${1:?usage: slurm-stop.sh DIR}
[ -d "$dir" ] || exit 0
dir=$(cd "$dir" && pwd)
export SLURM_CONF="$dir/slurm.conf"
if [ -f "$SLURM_CONF" ] && command -v scancel >/dev/null; then
  scancel --user=root 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
    sleep 0.2
  done
fi

# Alive means running or sleeping under its own name: a killed daemon is a
# zombie for a moment, and a pid may be reused.
alive() {
  local pid=$1 name=$2 stat
  [ -r "/proc/$pid/stat" ] || return 1
  stat=$(sed 's/^[0-9]* (\(.*\)) \(.\).*/\1 \2/' "/proc/$pid/stat" 2>/dev/null) || return 1
  [ "${stat% *}" = "$name" ] && [ "${stat##* }" != Z ]
}

pids=()
names=()
for daemon in slurmd slurmctld munged; do
  file="$dir/$daemon.pid"
  [ -f "$file" ] || continue
  pid=$(cat "$file")
  if [ -n "$pid" ] && alive "$pid" "$daemon"; then
    kill -TERM "$pid" 2>/dev/null || true
    pids+=("$pid")
    names+=("$daemon")
  fi
done
for _ in $(seq 1 75); do
  left=0
  for i in "${!pids[@]}"; do
    alive "${pids[$i]}" "${names[$i]}" && left=1
  done
  [ "$left" = 0 ] && break
  sleep 0.2
done
for i in "${!pids[@]}"; do
  if alive "${pids[$i]}" "${names[$i]}"; then
    echo "slurm-stop.sh: ${names[$i]} (${pids[$i]}) did not end on SIGTERM; killing it" >&2
    kill -KILL "${pids[$i]}" 2>/dev/null || true
  fi
done
rm -f "$dir"/slurmd.pid "$dir"/slurmctld.pid "$dir"/munged.pid
exit 0
