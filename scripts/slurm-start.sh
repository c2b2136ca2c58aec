#!/usr/bin/env bash
# Starts a private one-node Slurm cluster on this machine, for the tests of
# vornax-sweep's Slurm path: munged, slurmctld and slurmd with every file
# (key, sockets, state, spool, logs) under one folder, no systemd, no cgroups,
# no accounting. Needs root (the daemons run as root and so do the jobs).
#
#   scripts/slurm-start.sh DIR [CPUS]
#
# Installs the Debian packages when missing, writes DIR/slurm.conf and
# DIR/env (source it: it sets SLURM_CONF), starts the daemons and returns once
# a probe job has completed. scripts/slurm-stop.sh DIR stops them.
set -euo pipefail
dir=${1:?usage: slurm-start.sh DIR [CPUS]}
cpus=${2:-8}
if [ "$(id -u)" != 0 ]; then
  echo "slurm-start.sh: needs root (the daemons and the jobs run as root)" >&2
  exit 1
fi
if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null || ! command -v sbatch >/dev/null ||
   ! command -v munged >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends slurmctld slurmd slurm-client munge
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Fresh state on every start: a job left from an earlier cluster is not ours.
rm -rf "$dir/state" "$dir/spool"
mkdir -p "$dir/state" "$dir/spool" "$dir/log"

# munge: its own key, socket and files in DIR.
if [ ! -f "$dir/munge.key" ]; then
  dd if=/dev/urandom of="$dir/munge.key" bs=1024 count=1 status=none
fi
chmod 600 "$dir/munge.key"
munged --socket="$dir/munge.socket" --key-file="$dir/munge.key" --pid-file="$dir/munged.pid" \
  --log-file="$dir/log/munged.log" --seed-file="$dir/munge.seed" --force

host=$(hostname -s)
# Ports from the folder's name, so that two clusters can run side by side.
base=$((20000 + $(printf '%s' "$dir" | cksum | cut -d' ' -f1) % 20000))
cat >"$dir/slurm.conf" <<EOF
ClusterName=vornaxtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
# A requeued job waits the credential lifetime before it may start again
# (120 s by default); a short one keeps the requeue test quick.
AuthInfo=socket=$dir/munge.socket,cred_expire=5
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
# Array tasks start as soon as there is room (batch_sched_delay), and a
# requeued task as soon as it may (the main loop every 2 s instead of 60;
# otherwise the 30 s backfill pass starts it).
SchedulerParameters=batch_sched_delay=0,sched_interval=2
KillWait=5
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
printf 'export SLURM_CONF=%q\n' "$dir/slurm.conf" >"$dir/env"
export SLURM_CONF="$dir/slurm.conf"

slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"

# Ready means a job has run: the scheduler's first pass comes a few seconds
# after slurmctld starts.
probe=$(sbatch --parsable --output=/dev/null --wrap=true 2>/dev/null || true)
for _ in $(seq 1 300); do
  if [ -z "$probe" ]; then
    probe=$(sbatch --parsable --output=/dev/null --wrap=true 2>/dev/null || true)
  else
    state=$(squeue -h -t all -j "$probe" -o %T 2>/dev/null || true)
    [ "$state" = COMPLETED ] && break
    if [ "$state" = FAILED ] || [ "$state" = NODE_FAIL ]; then
      echo "slurm-start.sh: the probe job ended $state; logs in $dir/log" >&2
      exit 1
    fi
  fi
  sleep 0.2
done
if [ "$(squeue -h -t all -j "$probe" -o %T 2>/dev/null || true)" != COMPLETED ]; then
  echo "slurm-start.sh: no probe job completed within 60 s; logs in $dir/log" >&2
  exit 1
fi
echo "Slurm is up: $cpus CPUs on $host (SLURM_CONF=$SLURM_CONF)"
