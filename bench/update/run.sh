#!/usr/bin/env bash
# The update tools' need test over a client folder of 2,000 files / 1 GB against md5sum over the
# same files, in one run, page cache warm, medians of RUNS runs each:
#   - MD5 throughput of the need tests (time inside CheckNeedUpdate, as the program reports it)
#     against md5sum's whole process;
#   - for the record, both whole processes (ours also creates and removes a tool, with its
#     temporary file, per entry, as the update flows do).
# The folder is made here and removed afterwards.
# Usage: bench/update/run.sh [build dir]     RUNS=N (default 7)   BENCH_DIR=/path (default: a temp folder)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${RUNS:-7}"
WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/needupdate.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# 1,900 files of 128 KiB and 100 of 7.5 MiB (a client's many small files and few packs): 1,000 MiB.
mkdir -p "$WORK/client/data" "$WORK/client/packs"
head -c $(( 8 * 1024 * 1024 )) /dev/urandom > "$WORK/seed"
for i in $(seq 1 1900); do
  dd if="$WORK/seed" of="$WORK/client/data/f$i.dat" bs=128K count=1 skip=$(( i % 60 )) status=none
  printf '%s' "$i" >> "$WORK/client/data/f$i.dat" # every file different
done
for i in $(seq 1 100); do
  head -c $(( 7680 * 1024 )) "$WORK/seed" > "$WORK/client/packs/p$i.pak"
  printf '%s' "$i" >> "$WORK/client/packs/p$i.pak"
done
rm "$WORK/seed"
cd "$WORK/client"
find data packs -type f | sort > ../files
xargs md5sum < ../files > list.md5
echo "client folder: $(wc -l < ../files) files, $(du -sm --apparent-size . | cut -f1) MiB"
"$BUILD/bin/vantor-needupdate-bench" list.md5

export TMPDIR="$WORK" XDG_CACHE_HOME="$WORK/cache"
hyperfine --warmup 2 --runs "$RUNS" --export-json "$WORK/times.json" \
  -n md5sum "xargs md5sum < ../files > /dev/null" \
  -n need-test "$BUILD/bin/vantor-needupdate-bench list.md5"

# The time inside the need tests, RUNS times, alternating with md5sum so both see the same load.
for _ in $(seq 1 "$RUNS"); do
  s=$(date +%s%N); xargs md5sum < ../files > /dev/null; e=$(date +%s%N)
  echo "md5sum $(( e - s ))" >> "$WORK/alternating"
  "$BUILD/bin/vantor-needupdate-bench" list.md5 2>&1 | sed -n 's/.*, \([0-9.]*\) s in the need tests/inside \1/p' >> "$WORK/alternating"
done

python3 - "$WORK/times.json" "$WORK/alternating" \
  "$(du -sb --apparent-size "$WORK/client/data" "$WORK/client/packs" | awk '{s+=$1} END {print s}')" <<'PY'
import json, statistics, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[3]) / 1e6
alt = [l.split() for l in open(sys.argv[2])]
md5 = statistics.median(int(v) / 1e9 for k, v in alt if k == "md5sum")
inside = statistics.median(float(v) for k, v in alt if k == "inside")
print(f"MD5 throughput: need tests {size / inside:.0f} MB/s (median {inside:.3f} s inside CheckNeedUpdate), "
      f"md5sum {size / md5:.0f} MB/s (median {md5:.3f} s); ratio {md5 / inside:.3f}")
m, n = r["md5sum"]["median"], r["need-test"]["median"]
print(f"whole processes: md5sum {m:.3f} s, need-test program {n:.3f} s; ratio {m / n:.3f}")
PY
