"""vornax-sweep's modules: sweep files and plans (sweepfile, keywords,
commands, plan), runs on this machine (local) and on Slurm (slurm, queue),
task states (tasks, status), the CSV (collect) and its picture (plot); cli
is the command line. scripts/vornax-sweep is the command."""
