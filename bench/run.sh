#!/usr/bin/env bash
# Builds in release mode and prints the table of figures, each measured
# side by side with its reference in the same run: medians over repeated
# runs, as the machine is noisy.  Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-60}

bash scripts/deps.sh
command -v hyperfine >/dev/null || { apt-get update -qq; apt-get install -y -qq hyperfine >/dev/null; }
[ -f /usr/include/benchmark/benchmark.h ] || { apt-get update -qq; apt-get install -y -qq libbenchmark-dev >/dev/null; }

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
bin=$PWD/build/release/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/SUB" "$work/T"
json=$work/json
mkdir "$json"

# Launcher overhead: a trivial command through batrun and through sh -c.
COMSPEC=/bin/sh hyperfine -N -w 5 -r "$runs" --export-json "$json/launch.json" \
    "$bin/batrun true" "sh -c true" >/dev/null

# Start-up cost: a pop of a small stack, and /bin/true, with the same
# preparation before each run.
prep="printf 'SUB Q R' > '$work/T/dirstack.\$\$\$'"
(cd "$work" && TMPDIR=$work/T hyperfine -w 5 -r "$runs" --prepare "$prep" \
    --export-json "$json/start.json" "$bin/dirback" "/bin/true" >/dev/null)

# Throughput: a pop of a 100 MB stack, and cp of the same file.
python3 - "$work/big" <<'PY'
import sys
chunk = (b"x" * 1023 + b" ") * 1024
with open(sys.argv[1], "wb") as f:
    f.write(b"SUB ")
    for _ in range(100):
        f.write(chunk)
PY
big_runs=$(( runs < 10 ? runs : 10 ))
(cd "$work" && TMPDIR=$work/T hyperfine -w 1 -r "$big_runs" \
    --prepare "cp '$work/big' '$work/T/dirstack.\$\$\$'; rm -f '$work/copy'" \
    --export-json "$json/big.json" "$bin/dirback > /dev/null" "cp '$work/T/dirstack.\$\$\$' '$work/copy'" >/dev/null)

# Peak memory for a 1 KB and a 100 MB stack.
head -c 1024 "$work/big" > "$work/T/dirstack.\$\$\$"
small_kb=$(cd "$work" && TMPDIR=$work/T /usr/bin/time -f %M "$bin/dirback" 2>&1 >/dev/null | tail -1)
cp "$work/big" "$work/T/dirstack.\$\$\$"
big_kb=$(cd "$work" && TMPDIR=$work/T /usr/bin/time -f %M "$bin/dirback" 2>&1 >/dev/null | tail -1)

# Text streams, per byte.
build/release/bench/stream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$json/stream.json" 2>/dev/null

# The DOS figures, measured in DOSBox.
python3 tests/dos/dos_e2e.py build/release/dos >/dev/null 2>&1 || true

python3 - "$json" "$small_kb" "$big_kb" build/release/dos <<'PY'
import json, os, sys
d, small_kb, big_kb, dos = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def medians(name):
    r = json.load(open(os.path.join(d, name)))["results"]
    return [x["median"] for x in r]
rows = []
def row(figure, value, goal, met):
    rows.append((figure, value, goal, "yes" if met else "no"))
a, b = medians("launch.json")
row("batrun true / sh -c true (host)", "%.2f (%.2f ms / %.2f ms)" % (a / b, a * 1e3, b * 1e3), "<= 1.05", a / b <= 1.05)
a, b = medians("start.json")
row("dirback, small stack / /bin/true (host)", "%.2f (%.2f ms / %.2f ms)" % (a / b, a * 1e3, b * 1e3), "<= 1.5", a / b <= 1.5)
a, b = medians("big.json")
row("dirback, 100 MB stack / cp (host)", "%.2f (%.0f ms / %.0f ms)" % (a / b, a * 1e3, b * 1e3), "<= 1.5", a / b <= 1.5)
row("peak memory, 100 MB / 1 KB stack (host)", "%d KB / %d KB" % (big_kb, small_kb), "the same", abs(big_kb - small_kb) < 512)
for bm in json.load(open(os.path.join(d, "stream.json")))["benchmarks"]:
    if bm["aggregate_name"] == "median":
        row("text stream %s (run time alone)" % bm["run_name"].replace("BM_Text", "").lower(),
            "%.0f MB/s" % (bm["bytes_per_second"] / 1e6), "", True)
m = os.path.join(dos, "measurements.txt")
if os.path.exists(m):
    text = open(m).read().split()
    for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM"):
        row(name + " size", "%s bytes" % text[text.index(name) + 1], "", True)
    kept = int(text[text.index("keeps") + 1])
    row("memory BATRUN keeps while its child runs (DOSBox)", "%d paragraphs (%d bytes)" % (kept, kept * 16), "< 256 paragraphs (4 KB)", kept < 256)
print("| Figure | Value | Goal | Met |")
print("|---|---|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
PY
