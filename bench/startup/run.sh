#!/usr/bin/env bash
# Start-up of the packed demo launcher against a bare Qt window program, in one run:
#   - time from process start to the first painted window (both end after their first paint,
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
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TMPDIR="$WORK"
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

python3 - "$WORK/paint.json" "$WORK/page.json" "$BARE_KB" "$LAUNCHER_KB" "$PAGE_KB" <<'PY'
import json, sys
t = {x["command"]: x["mean"] for f in sys.argv[1:3] for x in json.load(open(f))["results"]}
bare, launcher, page = (int(v) / 1024 for v in sys.argv[3:6])
print(f"first paint: bare window {t['bare-qt-window'] * 1000:.1f} ms, launcher {t['vantor-launcher'] * 1000:.1f} ms, "
      f"ratio {t['vantor-launcher'] / t['bare-qt-window']:.2f}")
print(f"peak memory to first paint: bare window {bare:.1f} MB, launcher {launcher:.1f} MB, "
      f"ratio {launcher / bare:.2f}, difference {launcher - bare:+.1f} MB")
print(f"web pane page loaded: {t['launcher-page-loaded'] * 1000:.0f} ms, peak memory {page:.1f} MB")
PY
