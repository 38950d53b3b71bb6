#!/usr/bin/env bash
# Benchmark of the running program as a user feels it, under Xvfb with openbox and picom, with the
# same built pages in Chromium's app mode as the reference in the same invocation:
#   - process start to the first painted frame of the pet window (median of RUNS, after a warm-up);
#   - PSS of the whole process tree with both windows loaded;
#   - CPU of the whole tree plus the X server and the compositor, pet visible, visible and still
#     (still_pet on; the reference: its page under reduced motion), and hidden;
#   - page → core → page round trip of a trivial command (Chromium: fetch to a loopback server).
# Usage: bench/run.sh [BUILD_DIR] [RUNS]
#   BENCH_CPU_SECONDS overrides the 60 s windows (0 skips the CPU figures); BENCH_QUICK=1 measures
#   first paint and memory of the program only (no reference, no CPU, no round trip), for trying
#   out a change. BENCH_RENDERINGS=1 also measures first paint, memory and CPU of the program
#   started with --rendering=software and with --rendering=composited (on a machine without a
#   GPU the composited one draws with a software GL), with the ratios composited/software.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$root/e2e/lib.sh"   # re-runs this script inside a private session bus
. "$here/proc_lib.sh"

build="$(readlink -f "${1:-$root/build}")"
runs="${2:-5}"
cpu_secs="${BENCH_CPU_SECONDS:-60}"
cmake --build "$build" --target tovika tovika_bench_roundtrip tovika_bench_first_paint >/dev/null
fp="$build/src/shell/tovika_bench_first_paint"
rt="$build/src/shell/tovika_bench_roundtrip"
pages="$build/ui-dist"
[ -f "$pages/index.html" ] || e2e_fail "no built pages in $pages"
command -v chromium >/dev/null || e2e_fail "chromium is needed for the reference"

E2E_ARTIFACTS="$build/bench-artifacts"
e2e_init "$build/tovika"
hz="$(getconf CLK_TCK)"

# --- process trees ---------------------------------------------------------------------------
kill_tree() {
  local pids p i
  pids="$(tree_pids "$1")"
  for p in $pids; do kill -TERM "$p" 2>/dev/null || true; done
  for ((i = 0; i < 50; i++)); do
    local alive=""
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && return 0
    sleep 0.1
  done
  for p in $pids; do kill -KILL "$p" 2>/dev/null || true; done
}
cpu_percent() {  # ROOT SECONDS: % of one core for the tree + X server + compositor
  local pids a b
  [ "$2" -gt 0 ] || { echo n/a; return 0; }
  pids="$(tree_pids "$1") $E2E_XVFB_PID ${E2E_PICOM_PID:-}"
  # shellcheck disable=SC2086
  a="$(cpu_ticks $pids)"; sleep "$2"
  # shellcheck disable=SC2086
  b="$(cpu_ticks $pids)"
  awk -v d=$((b - a)) -v hz="$hz" -v s="$2" 'BEGIN{printf "%.1f", 100 * d / hz / s}'
}

# --- the reference's server --------------------------------------------------------------------
e2e_bg server python3 "$here/serve.py" "$pages" "$E2E_WORK/port"
e2e_wait 10 test -s "$E2E_WORK/port" || e2e_fail "the loopback server did not start"
port="$(cat "$E2E_WORK/port")"
chromium_args=(--no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --password-store=basic --user-data-dir="$E2E_WORK/chromium-profile" --window-size=320,360)
start_tovika() { "$fp" Tovika 60 -- "$build/tovika" "$@"; }
start_chromium() { "$fp" Tovika 60 -- chromium "${chromium_args[@]}" --app="http://127.0.0.1:$port/index.html#/${1:-}"; }
first_pid() { awk '{print $2}'; }
first_ms() { awk '{print $4}'; }

# --- first paint -------------------------------------------------------------------------------
measure_first_paint() {  # STARTER [ARGS...]: one warm-up, then RUNS measured starts
  local out pid ms all="" i
  for ((i = 0; i <= runs; i++)); do
    out="$("$@")" || true
    pid="$(echo "$out" | first_pid)"; ms="$(echo "$out" | first_ms)"
    [ -n "$pid" ] && kill_tree "$pid"
    sleep 0.5
    [ "$i" -gt 0 ] && all="$all $ms"
  done
  echo "$all"
}
e2e_log "first paint: tovika"
tovika_fp_all="$(measure_first_paint start_tovika)"
quick="${BENCH_QUICK:-}"
[ -n "$quick" ] && cpu_secs=0
chromium_fp_all=""
if [ -z "$quick" ]; then
  e2e_log "first paint: chromium"
  chromium_fp_all="$(measure_first_paint start_chromium)"
fi
tovika_fp="$(echo "$tovika_fp_all" | tr ' ' '\n' | awk 'NF' | median)"
chromium_fp="$(echo "$chromium_fp_all" | tr ' ' '\n' | awk 'NF' | median)"

# --- memory and CPU: Tovika ----------------------------------------------------------------------
tovika_tree_figures() {  # [ARGS...]: "PSS PROCESSES CPU_VISIBLE CPU_HIDDEN" of the program started with ARGS
  local out pid pss procs visible hidden
  out="$(start_tovika "$@")"; pid="$(echo "$out" | first_pid)"
  sleep 6
  # shellcheck disable=SC2046
  pss="$(pss_mb $(tree_pids "$pid"))"
  procs="$(tree_pids "$pid" | wc -l)"
  visible="$(cpu_percent "$pid" "$cpu_secs")"
  e2e_close "$(e2e_find_window Tovika)"
  sleep 2
  hidden="$(cpu_percent "$pid" "$cpu_secs")"
  kill_tree "$pid"
  sleep 1
  echo "$pss $procs $visible $hidden"
}
e2e_log "tovika: memory and cpu"
read -r tovika_pss tovika_procs tovika_cpu_visible tovika_cpu_hidden < <(tovika_tree_figures)

# --- the still pet: visible, neither breathing, blinking nor walking -----------------------------
still_cpu() {  # STARTER [ARGS...]: CPU of the tree with the pet visible and still
  local out pid cpu
  out="$("$@")"; pid="$(echo "$out" | first_pid)"
  sleep 6
  cpu="$(cpu_percent "$pid" "$cpu_secs")"
  kill_tree "$pid"
  sleep 1
  echo "$cpu"
}
tovika_cpu_still="n/a"
if [ "$cpu_secs" -gt 0 ]; then
  e2e_log "tovika: cpu of the still pet"
  still_settings="$XDG_DATA_HOME/com.orvane.app/settings.json"
  mkdir -p "$(dirname "$still_settings")"
  echo '{ "settings": { "still_pet": "on" } }' >"$still_settings"  # every other member its default
  tovika_cpu_still="$(still_cpu start_tovika)"
  rm -f "$still_settings"
fi

# --- the two renderings, in turn ------------------------------------------------------------------
renderings="${BENCH_RENDERINGS:-}"
if [ -n "$renderings" ]; then
  declare -A path_fp_all path_fp path_pss path_procs path_cpu_visible path_cpu_hidden
  for path in software composited; do
    e2e_log "tovika --rendering=$path: first paint"
    path_fp_all[$path]="$(measure_first_paint start_tovika --rendering=$path)"
    path_fp[$path]="$(echo "${path_fp_all[$path]}" | tr ' ' '\n' | awk 'NF' | median)"
  done
  for path in software composited; do
    e2e_log "tovika --rendering=$path: memory and cpu"
    read -r "path_pss[$path]" "path_procs[$path]" "path_cpu_visible[$path]" "path_cpu_hidden[$path]" \
      < <(tovika_tree_figures --rendering=$path)
  done
fi

chromium_pss="" chromium_procs="" chromium_cpu_visible="" chromium_cpu_hidden="" tovika_rt="" chromium_rt=""
chromium_cpu_still=""
if [ -z "$quick" ]; then
# The reference has no core to hold settings: its page stands still as it does for a system that
# prefers reduced motion (still_pet "system", the default).
e2e_log "chromium: cpu of the still pet"
chromium_args+=(--force-prefers-reduced-motion)
chromium_cpu_still="$(still_cpu start_chromium)"
unset 'chromium_args[-1]'

# --- memory and CPU: Chromium ------------------------------------------------------------------
e2e_log "chromium: memory and cpu"
out="$(start_chromium "")"; pid="$(echo "$out" | first_pid)"
pet_win="$(e2e_find_window Tovika)"
chromium "${chromium_args[@]}" --app="http://127.0.0.1:$port/index.html#/preference" >/dev/null 2>&1 || true
sleep 6
# shellcheck disable=SC2046
chromium_pss="$(pss_mb $(tree_pids "$pid"))"
chromium_procs="$(tree_pids "$pid" | wc -l)"
# Like the program's hidden preferences window, the reference's second window is out of sight.
for w in $(xdotool search --onlyvisible --name '^Tovika' 2>/dev/null); do
  [ "$w" != "$pet_win" ] && xdotool windowminimize "$w" 2>/dev/null || true
done
sleep 1
chromium_cpu_visible="$(cpu_percent "$pid" "$cpu_secs")"
xdotool windowminimize "$pet_win" 2>/dev/null || true
sleep 2
chromium_cpu_hidden="$(cpu_percent "$pid" "$cpu_secs")"
kill_tree "$pid"
sleep 1

# --- round trip ---------------------------------------------------------------------------------
e2e_log "round trip"
tovika_rt="$(timeout 180 "$rt" 2>/dev/null | tail -n 1)"
chromium "${chromium_args[@]}" --app="http://127.0.0.1:$port/rt.html" >/dev/null 2>&1 &
cpid=$!
chromium_rt=""
for ((i = 0; i < 1800; i++)); do
  t="$(xdotool search --name '^RESULT ' getwindowname 2>/dev/null | head -n 1 || true)"
  if [ -n "$t" ]; then chromium_rt="${t#RESULT }"; break; fi
  sleep 0.1
done
kill_tree "$cpid"
fi
json_get() { python3 -c "import json,sys; v=json.loads(sys.argv[1]).get('median_ms'); print('n/a' if v is None else round(v, 3))" "$1" 2>/dev/null || echo n/a; }
tovika_rt_ms="$(json_get "$tovika_rt")"
chromium_rt_ms="$(json_get "$chromium_rt")"

# --- report -------------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a+0 > 0 && b+0 > 0) printf "%.2f", a/b; else print "n/a" }'; }
report="$build/bench-results.txt"
{
  echo "Tovika benchmark ($(date -u +%Y-%m-%dT%H:%MZ)), reference: the same pages in Chromium app mode"
  printf '%-44s %12s %12s %8s\n' "figure" "tovika" "chromium" "ratio"
  printf '%-44s %12s %12s %8s\n' "first paint, ms (median of $runs)" "$tovika_fp" "$chromium_fp" "$(ratio "$tovika_fp" "$chromium_fp")"
  printf '%-44s %12s %12s %8s\n' "PSS both windows, MB (whole tree)" "$tovika_pss" "$chromium_pss" "$(ratio "$tovika_pss" "$chromium_pss")"
  printf '%-44s %12s %12s %8s\n' "processes in the tree" "$tovika_procs" "$chromium_procs" ""
  printf '%-44s %12s %12s %8s\n' "CPU pet visible, % of a core (+X, picom)" "$tovika_cpu_visible" "$chromium_cpu_visible" "$(ratio "$tovika_cpu_visible" "$chromium_cpu_visible")"
  printf '%-44s %12s %12s %8s\n' "CPU pet still, % of a core (+X, picom)" "$tovika_cpu_still" "$chromium_cpu_still" "$(ratio "$tovika_cpu_still" "$chromium_cpu_still")"
  printf '%-44s %12s %12s %8s\n' "CPU pet hidden, % of a core (+X, picom)" "$tovika_cpu_hidden" "$chromium_cpu_hidden" "$(ratio "$tovika_cpu_hidden" "$chromium_cpu_hidden")"
  printf '%-44s %12s %12s %8s\n' "round trip, ms (median of 40 x 100 calls)" "$tovika_rt_ms" "$chromium_rt_ms" "$(ratio "$tovika_rt_ms" "$chromium_rt_ms")"
  echo "first paint runs: tovika$tovika_fp_all; chromium$chromium_fp_all"
  echo "round trip: tovika $tovika_rt; chromium (fetch to loopback) $chromium_rt"
  if [ -n "$renderings" ]; then
    echo
    echo "Tovika's two renderings in this run (--rendering=software, --rendering=composited)"
    printf '%-44s %12s %12s %8s\n' "figure" "software" "composited" "ratio"
    printf '%-44s %12s %12s %8s\n' "first paint, ms (median of $runs)" "${path_fp[software]}" "${path_fp[composited]}" "$(ratio "${path_fp[composited]}" "${path_fp[software]}")"
    printf '%-44s %12s %12s %8s\n' "PSS both windows, MB (whole tree)" "${path_pss[software]}" "${path_pss[composited]}" "$(ratio "${path_pss[composited]}" "${path_pss[software]}")"
    printf '%-44s %12s %12s %8s\n' "processes in the tree" "${path_procs[software]}" "${path_procs[composited]}" ""
    printf '%-44s %12s %12s %8s\n' "CPU pet visible, % of a core (+X, picom)" "${path_cpu_visible[software]}" "${path_cpu_visible[composited]}" "$(ratio "${path_cpu_visible[composited]}" "${path_cpu_visible[software]}")"
    printf '%-44s %12s %12s %8s\n' "CPU pet hidden, % of a core (+X, picom)" "${path_cpu_hidden[software]}" "${path_cpu_hidden[composited]}" "$(ratio "${path_cpu_hidden[composited]}" "${path_cpu_hidden[software]}")"
    echo "first paint runs: software${path_fp_all[software]}; composited${path_fp_all[composited]}"
  fi
} | tee "$report"
