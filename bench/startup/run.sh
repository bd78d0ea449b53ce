#!/usr/bin/env bash
# Start-up of the packed demo launcher against a bare Qt window program, in one run:
#   - time from the start of the process to its first painted window (VANTOR_PAINT_CLOCK: the
#     program notes the moment its first paint was delivered), median of the runs, and the ratio;
#   - the whole process to that paint and its end (both end after their first paint,
#     VANTOR_QUIT_AFTER_PAINT=1), and the ratio;
#   - peak memory (maximum resident set) of both to that point, and the ratio and difference;
#   - for the record, the launcher with its web pane navigating: time until the page has loaded
#     (VANTOR_QUIT_AFTER_PAINT=page), and its peak memory.
# Usage: bench/startup/run.sh [build dir]     RUNS=N (default 20)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${RUNS:-20}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/vantor-pack" identity-template | sed 's/"sTitle": "[^"]*"/"sTitle": "Vantor bench"/' > "$WORK/id.json"
SKIN_ARGS=()
SKIN_DIR="$WORK/skin"
if "$ROOT/scripts/make-demo-skin" "$SKIN_DIR" >/dev/null 2>&1; then SKIN_ARGS=(--skin "$SKIN_DIR/demo-skin.txt"); fi
"$BUILD/bin/vantor-pack" pack --launcher "$BUILD/bin/vantor-launcher" --identity "$WORK/id.json" \
  "${SKIN_ARGS[@]}" --out "$WORK/launcher" >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TMPDIR="$WORK" XDG_CACHE_HOME="$WORK/cache"
# the start-up flow's remembered client folder and desktop entry stay in the temporary folder too
mkdir -p "$WORK/config" && printf 'XDG_DESKTOP_DIR="%s/Desktop"\n' "$WORK" > "$WORK/config/user-dirs.dirs"
export XDG_CONFIG_HOME="$WORK/config"
# the web pane's engine refuses to start as root without this; the launcher never sets it
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

VANTOR_QUIT_AFTER_PAINT=1 hyperfine --warmup 3 --runs "$RUNS" --export-json "$WORK/paint.json" \
  -n bare-qt-window "$BUILD/bin/vantor-bare-window" \
  -n vantor-launcher "$WORK/launcher"
VANTOR_QUIT_AFTER_PAINT=page hyperfine --warmup 1 --runs "$(( RUNS < 5 ? RUNS : 5 ))" \
  --export-json "$WORK/page.json" -n launcher-page-loaded "$WORK/launcher"

# Start to first paint: the clock before the program is started against the clock the program
# notes once its first paint has been delivered; alternating runs, the median of each.
python3 - "$RUNS" "$WORK/paintclock.json" "$BUILD/bin/vantor-bare-window" "$WORK/launcher" <<'PY'
import json, os, statistics, subprocess, sys, time
runs, out, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
clock = os.path.join(os.path.dirname(out), "paint.clock")
env = dict(os.environ, VANTOR_QUIT_AFTER_PAINT="1", VANTOR_PAINT_CLOCK=clock)
times = {p: [] for p in programs}
for i in range(runs + 3):
    for p in programs:
        if os.path.exists(clock):
            os.remove(clock)
        start = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        subprocess.run([p], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        painted = int(open(clock).read())
        if i >= 3:  # the first runs warm the caches
            times[p].append((painted - start) / 1e6)
json.dump({p: statistics.median(v) for p, v in times.items()}, open(out, "w"))
PY

# Peak resident memory in KiB, the median of five runs.
peak() {
  local mode="$1"; shift
  for _ in 1 2 3 4 5; do
    VANTOR_QUIT_AFTER_PAINT="$mode" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  done | sort -n | sed -n 3p
}
BARE_KB="$(peak 1 "$BUILD/bin/vantor-bare-window")"
LAUNCHER_KB="$(peak 1 "$WORK/launcher")"
PAGE_KB="$(peak page "$WORK/launcher")"

python3 - "$WORK/paint.json" "$WORK/page.json" "$BARE_KB" "$LAUNCHER_KB" "$PAGE_KB" "$WORK/paintclock.json" <<'PY'
import json, sys
t = {x["command"]: x["mean"] for f in sys.argv[1:3] for x in json.load(open(f))["results"]}
bare, launcher, page = (int(v) / 1024 for v in sys.argv[3:6])
clock = list(json.load(open(sys.argv[6])).values())
print(f"start to first paint: bare window {clock[0]:.1f} ms, launcher {clock[1]:.1f} ms, ratio {clock[1] / clock[0]:.2f}")
print(f"whole process to first paint and end: bare window {t['bare-qt-window'] * 1000:.1f} ms, "
      f"launcher {t['vantor-launcher'] * 1000:.1f} ms, ratio {t['vantor-launcher'] / t['bare-qt-window']:.2f}")
print(f"peak memory to first paint: bare window {bare:.1f} MB, launcher {launcher:.1f} MB, "
      f"ratio {launcher / bare:.2f}, difference {launcher - bare:+.1f} MB")
print(f"web pane page loaded: {t['launcher-page-loaded'] * 1000:.0f} ms, peak memory {page:.1f} MB")
PY
