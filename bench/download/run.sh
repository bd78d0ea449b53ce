#!/usr/bin/env bash
# The launcher's package download against curl, in one run, from nginx on 127.0.0.1 to disk:
#   - a whole file (1 GiB by default): median wall time of each, the throughput and the ratio
#     (curl's time / the launcher's time; goal >= 0.9);
#   - a resumed download of a file cut at half: the launcher's time against half of its whole
#     download (goal: about 1.0, no extra cost), and curl -C - for reference;
#   - peak memory (maximum resident set, /usr/bin/time) of both, at the full size and at 1/8 of
#     it, to show that it does not grow with the file.
# The data, nginx's configuration and every download live in a temporary folder that is removed
# at the end.
# Usage: bench/download/run.sh [build dir]     RUNS=N (default 5), SIZE_MB=N (default 1024)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${RUNS:-5}"
SIZE_MB="${SIZE_MB:-1024}"
BENCH="$BUILD/bin/vantor-download-bench"
[ -x "$BENCH" ] || { echo "build vantor-download-bench first" >&2; exit 2; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/vantor-download-bench.XXXXXX")"
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/nginx"
head -c "$((SIZE_MB * 1024 * 1024))" /dev/urandom > "$WORK/www/big.bin"
head -c "$((SIZE_MB * 1024 * 1024 / 8))" "$WORK/www/big.bin" > "$WORK/www/small.bin"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$PORT; root $WORK/www; location / { } }
}
CONF
/usr/sbin/nginx -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
NGINX_PID=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/small.bin" && break; sleep 0.1; done
URL="http://127.0.0.1:$PORT"

# One timed run: prints "seconds peak-KiB".
timed() { /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }; cat "$WORK/time"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: > "$WORK/curl.t"; : > "$WORK/ours.t"; : > "$WORK/curl.m"; : > "$WORK/ours.m"
: > "$WORK/resume.t"; : > "$WORK/curlresume.t"
HALF=$((SIZE_MB * 1024 * 1024 / 2))
for i in $(seq 1 "$RUNS"); do
  rm -f "$WORK/out.bin"
  read -r t m < <(timed curl -s -o "$WORK/out.bin" "$URL/big.bin"); echo "$t" >> "$WORK/curl.t"; echo "$m" >> "$WORK/curl.m"
  rm -f "$WORK/out.bin"
  read -r t m < <(timed "$BENCH" "$URL/big.bin" "$WORK/out.bin"); echo "$t" >> "$WORK/ours.t"; echo "$m" >> "$WORK/ours.m"
  cmp -s "$WORK/out.bin" "$WORK/www/big.bin" || { echo "download differs" >&2; exit 1; }
  # cut at half, then continued
  truncate -s "$HALF" "$WORK/out.bin"
  read -r t m < <(timed "$BENCH" "$URL/big.bin" "$WORK/out.bin"); echo "$t" >> "$WORK/resume.t"
  cmp -s "$WORK/out.bin" "$WORK/www/big.bin" || { echo "resumed download differs" >&2; exit 1; }
  truncate -s "$HALF" "$WORK/out.bin"
  read -r t m < <(timed curl -s -C - -o "$WORK/out.bin" "$URL/big.bin"); echo "$t" >> "$WORK/curlresume.t"
done
rm -f "$WORK/out.bin"
read -r _ SMALL_OURS_KB < <(timed "$BENCH" "$URL/small.bin" "$WORK/small-out.bin")
read -r _ SMALL_CURL_KB < <(timed curl -s -o "$WORK/small-out2.bin" "$URL/small.bin")

python3 - "$SIZE_MB" "$(median < "$WORK/curl.t")" "$(median < "$WORK/ours.t")" "$(median < "$WORK/resume.t")" \
  "$(median < "$WORK/curlresume.t")" "$(median < "$WORK/curl.m")" "$(median < "$WORK/ours.m")" \
  "$SMALL_CURL_KB" "$SMALL_OURS_KB" "$RUNS" <<'PY'
import sys
size, curl, ours, resume, curl_resume = (float(v) for v in sys.argv[1:6])
curl_kb, ours_kb, small_curl_kb, small_ours_kb = (int(v) for v in sys.argv[6:10])
runs = sys.argv[10]
print(f"download of {size:.0f} MiB from nginx on 127.0.0.1 to disk, medians of {runs} runs")
print(f"  curl      {curl:6.2f} s  {size / curl:7.1f} MiB/s")
print(f"  launcher  {ours:6.2f} s  {size / ours:7.1f} MiB/s   ratio (curl time / launcher time) {curl / ours:.2f}  goal >= 0.9")
print(f"resumed at half: launcher {resume:.2f} s = {resume / (ours / 2):.2f} x half of its whole download "
      f"(curl -C - {curl_resume:.2f} s)")
print(f"peak memory: launcher {ours_kb / 1024:.1f} MiB at {size:.0f} MiB, {small_ours_kb / 1024:.1f} MiB at "
      f"{size / 8:.0f} MiB; curl {curl_kb / 1024:.1f} / {small_curl_kb / 1024:.1f} MiB")
PY
