#!/usr/bin/env bash
# The launcher's package unpack against bsdtar, in one run: a zip of 2,000 files and 400 MB
# (deflated text-like data, in nested folders) unpacked into an empty folder by each, median wall
# time, ratio (bsdtar's time / the launcher's time; goal >= 0.9) and peak memory (maximum resident
# set, /usr/bin/time), also for a zip of a quarter of the size to show that memory does not grow
# with it. Data and output live in a temporary folder that is removed at the end.
# Usage: bench/unpack/run.sh [build dir]     RUNS=N (default 5), FILES=N (default 2000), SIZE_MB=N (400)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${RUNS:-5}"
FILES="${FILES:-2000}"
SIZE_MB="${SIZE_MB:-400}"
BENCH="$BUILD/bin/vantor-unpack-bench"
[ -x "$BENCH" ] || { echo "build vantor-unpack-bench first" >&2; exit 2; }
command -v bsdtar >/dev/null || { echo "bsdtar is missing (Debian: libarchive-tools)" >&2; exit 2; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/vantor-unpack-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Files of base64 text (deflates to about 3/4), 20 folders of 5 sub-folders.
python3 - "$WORK/src" "$FILES" "$SIZE_MB" <<'PY'
import base64, os, sys
root, files, size_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
each = size_mb * 1024 * 1024 // files
for i in range(files):
    folder = os.path.join(root, f"data{i % 20:02d}", f"part{i % 5}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file{i:05d}.dat"), "wb") as f:
        f.write(base64.b64encode(os.urandom(each * 3 // 4))[:each])
PY
(cd "$WORK/src" && bsdtar --format zip -cf "$WORK/big.zip" .)
(cd "$WORK/src" && bsdtar --format zip -cf "$WORK/small.zip" data00 data01 data02 data03 data04)
rm -rf "$WORK/src"

timed() { /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }; cat "$WORK/time"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
: > "$WORK/tar.t"; : > "$WORK/ours.t"; : > "$WORK/tar.m"; : > "$WORK/ours.m"
for i in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/out"; mkdir "$WORK/out"; sync
  read -r t m < <(timed bsdtar -xf "$WORK/big.zip" -C "$WORK/out"); echo "$t" >> "$WORK/tar.t"; echo "$m" >> "$WORK/tar.m"
  rm -rf "$WORK/out"; mkdir "$WORK/out"; sync
  read -r t m < <(timed "$BENCH" "$WORK/big.zip" "$WORK/out"); echo "$t" >> "$WORK/ours.t"; echo "$m" >> "$WORK/ours.m"
done
COUNT="$(find "$WORK/out" -type f | wc -l)"
BYTES="$(du -sb "$WORK/out" | cut -f1)"
rm -rf "$WORK/out"; mkdir "$WORK/out"
read -r _ SMALL_OURS_KB < <(timed "$BENCH" "$WORK/small.zip" "$WORK/out")
rm -rf "$WORK/out"; mkdir "$WORK/out"
read -r _ SMALL_TAR_KB < <(timed bsdtar -xf "$WORK/small.zip" -C "$WORK/out")

python3 - "$(median < "$WORK/tar.t")" "$(median < "$WORK/ours.t")" "$(median < "$WORK/tar.m")" \
  "$(median < "$WORK/ours.m")" "$SMALL_TAR_KB" "$SMALL_OURS_KB" "$COUNT" "$BYTES" "$(stat -c %s "$WORK/big.zip")" \
  "$(stat -c %s "$WORK/small.zip")" "$RUNS" <<'PY'
import sys
tar, ours = float(sys.argv[1]), float(sys.argv[2])
tar_kb, ours_kb, small_tar_kb, small_ours_kb, count, size, zsize, small_zsize = (int(v) for v in sys.argv[3:11])
runs = sys.argv[11]
mb = size / 1e6
print(f"unpack of a {zsize / 1e6:.0f} MB zip ({count} files, {mb:.0f} MB unpacked), medians of {runs} runs")
print(f"  bsdtar    {tar:6.2f} s  {mb / tar:7.1f} MB/s")
print(f"  launcher  {ours:6.2f} s  {mb / ours:7.1f} MB/s   ratio (bsdtar time / launcher time) {tar / ours:.2f}  goal >= 0.9")
print(f"peak memory: launcher {ours_kb / 1024:.1f} MiB ({small_ours_kb / 1024:.1f} MiB for a {small_zsize / 1e6:.0f} MB zip); "
      f"bsdtar {tar_kb / 1024:.1f} MiB ({small_tar_kb / 1024:.1f} MiB)")
PY
