#!/usr/bin/env python3
"""Crash consistency of settings.json, stats.json and history.jsonl under SIGKILL.

Starts the crash driver (tests/crash/crash_driver.cpp: the core's start-up loading and its
set_settings, checkin_water and get_stats commands, saving without end and beginning a new day
after every fourth check-in) on one data folder, kills it with SIGKILL after a random delay, and
checks after every kill:
  - both JSON files parse as strict JSON (no duplicated keys, nothing after the value);
  - settings.json holds the last settings number saved or the one being saved, stats.json the
    last water count saved or the one being saved (or, during a roll-over, the day before with
    its count or the new day with none), never anything else;
  - a start-up (the driver's check mode, on the day the driver had reached) loads exactly those
    values;
  - after that start-up, history.jsonl holds one whole record per line, dates strictly rising,
    and exactly the days that ended, each with the water count it ended with: none lost, none
    twice (the newest 400);
  - at the end, no temporary file of a write cut short is left in the data folder (start-up
    removes them).
The next round starts from the folder as the kill left it, so the counts keep growing.

  bench/crash_kill.py --driver BUILD/tests/crash/tovika_crash_driver --kills 200

The Windows build under Wine: the driver is started and ended with TerminateProcess by a small
Windows program (--killer, tests/win32/helpers/kill_after.cpp), both through a runner that
starts Windows programs (--runner, e.g. "scripts/wine-run.sh STATE"); --windows-paths hands the
data folder to them as a Windows path (Z: is the root of the file system under Wine).
Exits 1 when any file was found broken or any value wrong.
"""
import argparse
import datetime
import json
import os
import random
import shlex
import shutil
import signal
import subprocess
import sys
import time


def strict_load(path):
    def no_dups(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            raise ValueError("duplicated key")
        return dict(pairs)
    with open(path, "rb") as f:
        data = f.read()
    return json.loads(data.decode("utf-8"), object_pairs_hook=no_dups)


FIRST_DAY = datetime.date(2025, 1, 1)
KEPT_DAYS = 400


def day_text(day):
    return (FIRST_DAY + datetime.timedelta(days=day)).isoformat()


def history_problems(path, expected):
    """What is wrong with history.jsonl, given the {date: water} it must hold."""
    want = dict(sorted(expected.items())[-KEPT_DAYS:])
    if not os.path.exists(path):
        return [] if not want else ["history.jsonl is missing, expected %d days" % len(want)]
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        return ["history.jsonl does not end with a newline"]
    found = {}
    previous = ""
    for n, line in enumerate(data.decode("utf-8").split("\n")[:-1], 1):
        try:
            rec = json.loads(line, object_pairs_hook=lambda pairs: dict(pairs) if len(pairs) == len(dict(pairs)) else 1 / 0)
            if list(rec) != ["date", "pomodoros", "water_checkins", "slacking_hits"]:
                return ["history.jsonl line %d has the members %s" % (n, list(rec))]
        except Exception as e:  # noqa: BLE001 - any failure to read is a broken record
            return ["history.jsonl line %d does not parse: %s" % (n, e)]
        if rec["date"] <= previous:
            return ["history.jsonl line %d: %s after %s" % (n, rec["date"], previous)]
        previous = rec["date"]
        found[rec["date"]] = rec["water_checkins"]
    if found != want:
        missing = sorted(set(want) - set(found))
        extra = sorted(set(found) - set(want))
        wrong = sorted(d for d in set(want) & set(found) if want[d] != found[d])
        return ["history.jsonl: missing %s, not expected %s, wrong counts %s" % (missing[:5], extra[:5], wrong[:5])]
    return []


def last(lines, tag):
    for line in reversed(lines):
        parts = line.split()
        if len(parts) == 2 and parts[0] == tag:
            return int(parts[1])
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--work", default=None, help="scratch folder (emptied first)")
    ap.add_argument("--max-delay", type=float, default=0.4, help="longest wait before a kill, seconds")
    ap.add_argument("--killer", default=None, help="Windows program that ends the driver with TerminateProcess")
    ap.add_argument("--runner", default="", help="command that starts the driver and the killer (split like a shell)")
    ap.add_argument("--windows-paths", action="store_true", help="give the data folder as a Windows path")
    args = ap.parse_args()
    runner = shlex.split(args.runner)

    rng = random.Random(args.seed)
    work = args.work or os.path.join(os.environ.get("TMPDIR", "/tmp"), "tovika-crash-%d" % os.getpid())
    shutil.rmtree(work, ignore_errors=True)
    data = os.path.join(work, "data")
    os.makedirs(data)
    driver_data = "Z:" + data.replace("/", "\\") if args.windows_paths else data
    settings_path = os.path.join(data, "settings.json")
    stats_path = os.path.join(data, "stats.json")
    history_path = os.path.join(data, "history.jsonl")

    broken = []
    kills = 0
    saves = 0
    before_settings = -1  # the values a start-up loaded before this round (none: the defaults)
    before_water = 0
    day = 0  # the driver's day: where the last round got to
    history = {}  # the days that ended: date -> the water count it ended with
    rollovers = 0
    mid_rollover = 0  # kills that landed between "R d" and "r d": the history write or the save after it
    start = time.monotonic()
    for round_no in range(1, args.kills + 1):
        log_path = os.path.join(work, "round.log")
        # Mostly mid-run, now and then right at start-up (loading, the first save).
        delay = rng.uniform(0.0, 0.02) if rng.random() < 0.2 else rng.uniform(0.0, args.max_delay)
        with open(log_path, "wb") as log:
            if args.killer:
                p = subprocess.Popen(runner + [args.killer, str(int(delay * 1000)), args.driver, driver_data, "save", str(day)],
                                     stdout=log, stderr=subprocess.PIPE)
                _, err = p.communicate(timeout=60)
                exited = None if p.returncode == 0 else p.returncode
            else:
                p = subprocess.Popen([args.driver, data, "save", str(day)], stdout=log, stderr=subprocess.PIPE)
                time.sleep(delay)
                exited = p.poll()
                p.send_signal(signal.SIGKILL)
                _, err = p.communicate()
        if exited is not None:
            broken.append("round %d: the driver ended by itself (%s): %s" % (round_no, exited, err.decode(errors="replace")))
            continue
        kills += 1
        with open(log_path) as f:
            lines = f.read().split("\n")
        s_started, s_done = last(lines, "S"), last(lines, "s")
        saves += sum(1 for line in lines if line.startswith("s "))
        # What may be on disk: the last value saved (before this round: what the start-up loaded)
        # or the value being saved.
        ok_settings = {v for v in (s_done if s_done is not None else before_settings, s_started) if v is not None}
        # stats.json as (date, water): the last saved and the one being saved; a roll-over saves
        # the new day with no count after it has recorded the day before in the history.
        saved = (day_text(day), before_water)
        being_saved = None
        for line in lines:
            parts = line.split()
            if len(parts) != 2:
                continue
            tag, n = parts[0], int(parts[1])
            if tag == "W":
                being_saved = (saved[0], n)
            elif tag == "w":
                saved, being_saved = (saved[0], n), None
            elif tag == "R":
                if saved[1] > 0:
                    history[saved[0]] = saved[1]
                day = n
                being_saved = (day_text(n), 0)
                rollovers += 1
            elif tag == "r":
                saved, being_saved = (day_text(n), 0), None
        ok_stats = {v for v in (saved, being_saved) if v is not None}
        if being_saved is not None and last(lines, "R") is not None and last(lines, "r") != last(lines, "R"):
            mid_rollover += 1

        problems = []
        found_settings = found_stats = None
        try:
            if os.path.exists(settings_path):
                text = strict_load(settings_path)["settings"]["reminder"]["water_text"]
                found_settings = int(text[len("save "):]) if text.startswith("save ") else -1
            else:
                found_settings = -1
        except Exception as e:  # noqa: BLE001 - any failure to read is a broken file
            problems.append("settings.json does not parse: %s" % e)
        try:
            if os.path.exists(stats_path):
                stats = strict_load(stats_path)["stats"]
                found_stats = (stats["date"], int(stats["today"]["water_checkins"]))
            else:
                found_stats = (day_text(day), 0)
        except Exception as e:  # noqa: BLE001
            found_stats = None
            problems.append("stats.json does not parse: %s" % e)
        if found_settings is not None and ok_settings and found_settings not in ok_settings:
            problems.append("settings.json holds %s, expected one of %s" % (found_settings, sorted(ok_settings)))
        if found_stats is not None and found_stats not in ok_stats:
            problems.append("stats.json holds %s, expected one of %s" % (found_stats, sorted(ok_stats)))

        check = subprocess.run(runner + [args.driver, driver_data, "check", str(day)], capture_output=True, text=True, timeout=30)
        parts = check.stdout.split()
        if check.returncode != 0 or len(parts) != 4:
            problems.append("start-up check failed (%d): %s%s" % (check.returncode, check.stdout, check.stderr))
        else:
            loaded_settings, loaded_water = int(parts[1]), int(parts[3])
            if found_settings is not None and loaded_settings != found_settings:
                problems.append("start-up loaded settings %d, the file holds %d" % (loaded_settings, found_settings))
            # A start-up on a later day than the file's rolls it over: no count yet.
            if found_stats is not None:
                want_water = found_stats[1] if found_stats[0] == day_text(day) else 0
                if loaded_water != want_water:
                    problems.append("start-up loaded water %d, the file holds %s" % (loaded_water, found_stats))
            before_settings, before_water = loaded_settings, loaded_water
        problems += history_problems(history_path, history)
        if problems:
            broken.append("round %d (killed after %.3f s): %s" % (round_no, delay, "; ".join(problems)))
            keep = os.path.join(work, "broken-%d" % round_no)
            shutil.copytree(data, keep)
            shutil.copy(log_path, keep)

    leftovers = sorted(set(os.listdir(data)) - {"settings.json", "stats.json", "history.jsonl"})
    secs = time.monotonic() - start
    print("kills: %d, broken rounds: %d, settings saves: %d, roll-overs: %d (killed during one: %d), "
          "days in the history: %d, last settings %s, last water %s, %.1f s"
          % (kills, len(broken), saves, rollovers, mid_rollover, min(len(history), KEPT_DAYS), before_settings,
             before_water, secs))
    if leftovers:
        broken.append("files left in the data folder: %s" % ", ".join(leftovers))
    for b in broken:
        print("BROKEN " + b)
    return 1 if broken or kills == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
