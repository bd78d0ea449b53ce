#!/usr/bin/env bash
# The Windows launcher's whole player path under Wine, against the Linux simulator on 127.0.0.1,
# driven on a virtual display with the mouse and keyboard (xdotool) as a player does:
#   run 1: an operator's copy (packed by the Linux vantor-pack on vantor-launcher.exe, beside the
#          DLLs of dist/) starts outside any client folder, installs the client package from the
#          simulator's mirror, fills the server tree and connects to the gate; the player logs in
#          with the demo account over https (the simulator's run-time certificate trusted through
#          VANTOR_CA_FILE) and starts the game: the stand-in client (vantor-game-stub.exe as
#          Game.exe) reports what it received;
#   run 2: the catalogue names a newer launcher; the running copy fetches it and ends, its batch
#          script under cmd.exe puts it in place and starts it, and the new one finds itself current.
# Each run has a Wine prefix and a display of its own; screenshots of each step go to
# BUILD_WIN_DIR/screenshots/ (windows-*.png), everything else to BUILD_WIN_DIR/player-path/.
# Exits non-zero when a step fails, saying which. Needs the Linux build (BUILD_DIR: the simulator,
# vantor-pack, the demo skin's generator) and the Windows build (BUILD_WIN_DIR: dist/ and
# bin/vantor-game-stub.exe).
#   --demo   scripts/demo --windows: a client package as large as the Linux demo's, and the
#            report printed at the end
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_WIN_DIR="${BUILD_WIN_DIR:-$ROOT/build-win}"
DEMO_MODE=0
if [ "${1:-}" = --demo ]; then DEMO_MODE=1; fi
source "$ROOT/scripts/lib/winsdk.sh"
win_sdk_find "$BUILD_WIN_DIR" || exit 3

BIN="$BUILD_DIR/bin"
DIST="$BUILD_WIN_DIR/dist"
W="$BUILD_WIN_DIR/player-path"
SHOTS="$BUILD_WIN_DIR/screenshots"
for f in "$BIN/vantor-operator-sim" "$BIN/vantor-pack" "$DIST/vantor-launcher.exe" "$DIST/vantor-game-stub.exe"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "player path: $f is missing (scripts/build, scripts/build-windows)" >&2; exit 1; }
done
rm -rf "$W"
mkdir -p "$W" "$SHOTS"
rm -f "$SHOTS"/windows-*.png

PIDS=()
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "player path: FAILED: $*" >&2; exit 1; }
step() { echo "player path: $*"; }

# A Windows path for a file here: Wine maps the Linux root to drive Z:.
winpath() { printf 'Z:%s' "$1"; }

# --- A virtual display of our own, on the first free number, with a compositor for the splash
# window's translucent pictures.
display_file="$W/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$display_file" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || fail "no virtual display"
export DISPLAY=":$(head -n1 "$display_file")"
if command -v xcompmgr >/dev/null; then xcompmgr >/dev/null 2>&1 & PIDS+=($!); fi

shot() { import -window root "$SHOTS/windows-$1.png" && step "screenshot $SHOTS/windows-$1.png"; }
TRACE=""
wait_trace() { # TEXT [SECONDS]: until the trace holds TEXT; Wine is slow, so the waits are long
  for _ in $(seq 1 $(( ${2:-120} * 10 ))); do grep -qF "$1" "$TRACE" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
wait_file() { # FILE [SECONDS]
  for _ in $(seq 1 $(( ${2:-120} * 10 ))); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

sim_start() { # ARGS...: the simulator on ports of the system's choice; SIM_HTTP, SIM_HTTPS, SIM_CERT
  "$BIN/vantor-operator-sim" --exit-with-parent --accounts "$W/accounts.sqlite" --tls-cert "$W/account-service.pem" \
    "$@" > "$W/sim.json" 2>> "$W/sim.log" &
  SIM_PID=$!
  PIDS+=($SIM_PID)
  wait_file "$W/sim.json" 30 || fail "the simulator did not start (see $W/sim.log)"
  value() { python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())[sys.argv[2]])' "$W/sim.json" "$1"; }
  SIM_HTTP="$(value http)" SIM_HTTPS="$(value https)" SIM_CERT="$(value cert)"
}
sim_stop() { kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; }

# What an operator ships: the packed launcher beside the DLLs, plugins and translations of dist/.
shipped() { # FOLDER
  mkdir -p "$1"
  cp -r "$DIST"/. "$1"/
  rm -f "$1"/vantor-launcher.exe "$1"/vantor-pack.exe "$1"/vantor-game-stub.exe
}
pack() { # IDENTITY.json OUT.exe
  local skin=()
  [ -f "$W/skin/demo-skin.txt" ] && skin=(--skin "$W/skin/demo-skin.txt")
  "$BIN/vantor-pack" pack --launcher "$DIST/vantor-launcher.exe" --identity "$1" "${skin[@]}" --out "$2" >/dev/null \
    || fail "vantor-pack refused $1"
}
identity() { # OUT.json TITLE SERVER-LIST-URL
  "$BIN/vantor-pack" identity-template > "$W/identity.template.json"
  python3 - "$W/identity.template.json" "$@" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d.update({"sTitle": sys.argv[3], "sAppName": "Vantor", "ServerListURL": sys.argv[4],
          "ServerListURL2": "", "ServerListURL3": "", "nGMChannel": 1})
json.dump(d, open(sys.argv[2], "w"), ensure_ascii=False, indent=2)
PY
}
launch() { # FOLDER EXE TRACE-NAME: starts the copy under Wine, as a double click in its folder would
  TRACE="$W/$3.log"
  : > "$TRACE"
  (cd "$1" && VANTOR_TRACE="$(winpath "$TRACE")" exec "$WINE" "$2") > "$W/$3.wine.log" 2>&1 &
  LAUNCHER_PID=$!
  PIDS+=($LAUNCHER_PID)
  # Ended by wineserver -k at the end of each run; no job notice for that.
  disown "$LAUNCHER_PID"
}

# The demo skin, drawn by the Linux build's generator (built with the rest, so no build here).
if [ -x "$BIN/vantor-demo-skin" ]; then
  QT_QPA_PLATFORM=offscreen "$BIN/vantor-demo-skin" "$W/skin" "$ROOT/skins/demo/demo-skin.txt.in" >/dev/null 2>&1 || true
fi

# ============================== run 1: install, log in, start the game
step "run 1: first start, log in, start the game"
win_prefix_make "$W/wineprefix-1"

# The client package: the stand-in client as vesk.exe (the launcher names it Game.exe), the
# client folder marks and data, and the launcher's DLLs, plugins and translations: the launcher
# copies only itself into the client folder and starts from there next time.
mkdir -p "$W/mirror"
python3 - "$DIST" "$W/mirror/mod_vesk.zip1.0.0" "$(( DEMO_MODE ? 24 : 4 ))" <<'PY'
import os, sys, zipfile
dist, out, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder in ("mod_launcher/", "mod_vesk/"):
        info = zipfile.ZipInfo(folder)
        info.external_attr = 0x10
        z.writestr(info, b"")
    z.writestr("libcocos2d.dll", b"stand-in for the client's engine library\n")
    z.writestr("mod_vesk/data.pak", os.urandom(megabytes << 20), zipfile.ZIP_STORED)
    z.write(os.path.join(dist, "vantor-game-stub.exe"), "vesk.exe")
    for base, _, files in os.walk(dist):
        for f in files:
            rel = os.path.relpath(os.path.join(base, f), dist).replace(os.sep, "/")
            if not rel.endswith(".exe"):
                z.write(os.path.join(base, f), rel)
PY
printf '{"version":"1.0.0"}\n' > "$W/mirror/mod_vesk_version.txt"
SIM_ARGS=(--mirror "$W/mirror")
if [ "$DEMO_MODE" = 1 ]; then SIM_ARGS+=(--mirror-fault "/client/mod_vesk.zip1.0.0:rate=8000000"); fi
sim_start "${SIM_ARGS[@]}"
step "simulator on 127.0.0.1:$SIM_HTTP (account service https://127.0.0.1:$SIM_HTTPS)"

identity "$W/identity.json" "Vantor 演示" "http://127.0.0.1:$SIM_HTTP/modinfo.json"
shipped "$W/shipped"
pack "$W/identity.json" "$W/shipped/Vantor-demo.exe"

ACCOUNT_SERVICE="https://127.0.0.1:$SIM_HTTPS"
if [ "${VANTOR_WIN_ACCOUNT_HTTP:-0}" = 1 ]; then ACCOUNT_SERVICE="http://127.0.0.1:$SIM_HTTP"; fi
export VANTOR_ACCOUNT_SERVICE="$ACCOUNT_SERVICE"
export VANTOR_CA_FILE="$(winpath "$SIM_CERT")"
export VANTOR_GAME_REPORT="$(winpath "$W/game-report.json")"
export VANTOR_NETDISK360_SERVICE="http://127.0.0.1:$SIM_HTTP"
export VANTOR_ALBUM_DETAIL_URL="http://127.0.0.1:$SIM_HTTP/picture/detail/"
launch "$W/shipped" Vantor-demo.exe run1

# The demo skin's main window is 900x520, centred on the 1280x800 screen.
X0=190 Y0=140
click() { xdotool mousemove $((X0 + $1)) $((Y0 + $2)) click 1; sleep "${3:-1}"; }
sleep 5
shot 0-client-download
wait_trace "服务器状态良好" 300 || { shot failed; fail "run 1: the gate was not reached (trace: $TRACE)"; }
sleep 3
shot 1-catalogue-and-gate
click 110 176 2 # the second server of the first group
wait_trace "选定服务器编号" 30 || true
shot 2-server-chosen
click 729 141 # 密码登录: the login-mode switch's left half
click 774 178; xdotool key ctrl+a; xdotool type --delay 80 demo
click 774 214; xdotool key ctrl+a; xdotool type --delay 80 demo1234
shot 3-account-typed
click 774 298 2 # 开始游戏
wait_file "$W/game-report.json" 120 || { shot failed; fail "run 1: no game client reported (trace: $TRACE)"; }
sleep 1
shot 4-after-start
python3 - "$W/game-report.json" <<'PY' || fail "run 1: the game client's report (above) is not what the launcher should hand it"
import json, sys
r = json.load(open(sys.argv[1]))
print(json.dumps(r, ensure_ascii=False, indent=2))
assert "error" not in r, r.get("error")
assert r["program"].lower().endswith("/game.exe"), r["program"]
text = json.dumps(r, ensure_ascii=False)
assert "demo" in text and "127.0.0.1" in text
PY
step "run 1: the game client started under Wine and received the start record and env.json"
"$WINESERVER" -k 2>/dev/null || true
sim_stop

# ============================== run 2: the launcher replaces itself through cmd.exe
step "run 2: self-update through the batch script under cmd.exe"
win_prefix_make "$W/wineprefix-2"
mkdir -p "$W/docs" "$W/files"
# The simulator's catalogue comes from docs/ (its address is known only once it runs, so the
# documents name it as ${SIM_BASE}, which it fills in).
printf '%s\n' '{"serverGroup": [{"name": "G", "tag": 1, "hide": 0}],
 "serverData": [{"srvid": "1", "srvname": "A", "srvip": "127.0.0.1", "port": "7000", "state": 1, "tag": 1}]}' \
  > "$W/docs/srvlist.json"
sim_start --docs "$W/docs" --update-files "$W/files"
identity "$W/identity-old.json" "Vantor 自更新" "http://127.0.0.1:$SIM_HTTP/modinfo.json"
identity "$W/identity-new.json" "Vantor 自更新 v2" "http://127.0.0.1:$SIM_HTTP/modinfo.json"
shipped "$W/shipped2"
pack "$W/identity-old.json" "$W/shipped2/Vantor.exe"
pack "$W/identity-new.json" "$W/files/Vantor.exe"
MD5="$(md5sum "$W/files/Vantor.exe" | cut -d' ' -f1 | tr a-f A-F)"
cat > "$W/docs/modinfo.json" <<JSON
{"currVersion": 1, "resURL": "", "resVer": "1",
 "modData": [{"id": "1", "name": "selfupdate", "srvlist": "\${SIM_BASE}/srvlist.json"}],
 "LoginVerURL": "\${SIM_BASE}/updates/files/Vantor.exe", "LoginVerFile": "Vantor.exe",
 "LoginVerMD5": "$MD5", "LoginVerKind": 0, "LoginVerZip": false}
JSON
launch "$W/shipped2" Vantor.exe run2
wait_trace "登陆器更新完成，请重新打开登陆器" 180 || { shot failed; fail "run 2: the new launcher was not fetched (trace: $TRACE)"; }
shot 5-self-update-fetched
wait_trace "self-update: the running launcher matches LoginVerMD5" 180 \
  || { shot failed; fail "run 2: the replaced launcher did not start or is not current (trace: $TRACE)"; }
sleep 3
shot 6-self-update-restarted
cmp -s "$W/files/Vantor.exe" "$W/shipped2/Vantor.exe" || fail "run 2: Vantor.exe was not replaced by the new launcher"
[ "$(grep -cF '开始下载登陆器...' "$TRACE")" = 1 ] || fail "run 2: the launcher was fetched more than once"
step "run 2: the batch script replaced Vantor.exe and started the new one, which is current"
"$WINESERVER" -k 2>/dev/null || true
sim_stop

if [ "$DEMO_MODE" = 1 ]; then
  echo "demo: the Windows launcher under Wine, screenshots in $SHOTS/windows-*.png, traces in $W/"
fi
echo "player path: passed"
