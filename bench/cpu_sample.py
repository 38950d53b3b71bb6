#!/usr/bin/env python3
"""CPU use of a process tree over a time window, as a share of one core.

Usage: cpu_sample.py ROOT_PID SECONDS [--exclude PID ...]

Counts every descendant of ROOT_PID (the program, its web processes, the X server, the window
manager and the compositor when they were started below ROOT_PID), excluding this sampler and the
given PIDs. A process that exists at both ends counts its difference; one that started in the
window counts whole. Prints one line per command and a total line:
  total <percent of one core>
"""
import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def read_stat(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            data = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    # comm may hold spaces and parentheses: split after the last ')'
    head, _, rest = data.rpartition(")")
    comm = head.split("(", 1)[1]
    fields = rest.split()
    ppid = int(fields[1])
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    return comm, ppid, ticks


def tree(root, exclude):
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = read_stat(int(name))
            if s:
                stats[int(name)] = s
    children = {}
    for pid, (_, ppid, _) in stats.items():
        children.setdefault(ppid, []).append(pid)
    out = {}
    todo = list(children.get(root, []))
    while todo:
        pid = todo.pop()
        if pid in exclude:
            continue
        out[pid] = stats[pid]
        todo.extend(children.get(pid, []))
    return out


def main():
    root = int(sys.argv[1])
    seconds = float(sys.argv[2])
    exclude = {os.getpid()}
    if "--exclude" in sys.argv:
        exclude.update(int(p) for p in sys.argv[sys.argv.index("--exclude") + 1 :] if p.isdigit())
    t0 = time.monotonic()
    before = tree(root, exclude)
    time.sleep(seconds)
    after = tree(root, exclude)
    elapsed = time.monotonic() - t0
    by_comm = {}
    for pid, (comm, _, ticks) in after.items():
        prev = before.get(pid)
        used = ticks - prev[2] if prev and prev[0] == comm else ticks
        if "--verbose" in sys.argv:
            print(f"    pid {pid} {comm} {used} ticks{'' if prev else ' (new)'}")
        by_comm[comm] = by_comm.get(comm, 0) + used
    total = 0.0
    for comm, ticks in sorted(by_comm.items(), key=lambda kv: -kv[1]):
        pct = 100.0 * ticks / TICK / elapsed
        total += pct
        if ticks:
            print(f"  {comm:<24} {pct:6.2f} %")
    print(f"total {total:.2f}")


if __name__ == "__main__":
    main()
