#!/usr/bin/env bash
# Time from process start to the first painted main window: the packed demo launcher against a bare
# Qt window program. Both end after their first paint (VANTOR_QUIT_AFTER_PAINT=1).
# Usage: bench/startup/run.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/vantor-pack" identity-template | sed 's/"sTitle": "[^"]*"/"sTitle": "Vantor bench"/' > "$WORK/id.json"
SKIN_ARGS=()
SKIN_DIR="$WORK/skin"
if "$ROOT/scripts/make-demo-skin" "$SKIN_DIR" >/dev/null 2>&1; then SKIN_ARGS=(--skin "$SKIN_DIR/demo-skin.txt"); fi
"$BUILD/bin/vantor-pack" pack --launcher "$BUILD/bin/vantor-launcher" --identity "$WORK/id.json" \
  "${SKIN_ARGS[@]}" --out "$WORK/launcher" >/dev/null
export VANTOR_QUIT_AFTER_PAINT=1 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TMPDIR="$WORK"
# the web pane's engine refuses to start as root without this; the launcher never sets it
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
hyperfine --warmup 3 --runs "${RUNS:-20}" --export-json "$WORK/result.json" \
  -n bare-qt-window "$BUILD/bin/vantor-bare-window" \
  -n vantor-launcher "$WORK/launcher"
python3 - "$WORK/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"launcher / bare window = {r['vantor-launcher'] / r['bare-qt-window']:.2f}")
PY
