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

# The floor for a launcher: a static program that only starts the command
# processor and waits for it.
cc -O2 -static -o "$work/spawn_floor" bench/spawn_floor.c

# Launcher overhead: a trivial command through batrun, through the floor
# and through sh -c (no second process at all).
COMSPEC=/bin/sh hyperfine -N -w 5 -r "$runs" --export-json "$json/launch.json" \
    "$bin/batrun true" "$work/spawn_floor true" "sh -c true" >/dev/null

# Start-up cost: a pop of a small stack, and /bin/true, with the same
# preparation before each run.
prep="printf 'SUB Q R' > '$work/T/dirstack.\$\$\$'"
(cd "$work" && TMPDIR=$work/T hyperfine -w 5 -r "$runs" --prepare "$prep" \
    --export-json "$json/start.json" "$bin/dirback" "/bin/true" >/dev/null)

# Throughput: a pop of a 100 MB stack against cat of the same file into a
# new one, and against a copy through the same 32 KB reads and writes that
# dirback makes.
python3 - "$work/big" <<'PY'
import sys
chunk = (b"x" * 1023 + b" ") * 1024
with open(sys.argv[1], "wb") as f:
    f.write(b"SUB ")
    for _ in range(100):
        f.write(chunk)
PY
stack="$work/T/dirstack.\$\$\$"
big_runs=$(( runs < 20 ? runs : 20 ))
(cd "$work" && TMPDIR=$work/T hyperfine -w 2 -r "$big_runs" \
    --prepare "cp '$work/big' '$stack'; rm -f '$work/copy'" --export-json "$json/big.json" \
    "$bin/dirback > /dev/null" "cat '$stack' > '$work/copy'" \
    "dd if='$stack' of='$work/copy' bs=32k 2>/dev/null" >/dev/null)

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
rows = []

def row(figure, value, goal="", met=None):
    rows.append((figure, value, goal, "" if met is None else "yes" if met else "no"))

def medians(name):
    return [x["median"] for x in json.load(open(os.path.join(d, name)))["results"]]

def ratio(figure, a, b, goal=None, unit=1e3, form="%.2f"):
    value = ("%.2f (" + form + " ms / " + form + " ms)") % (a / b, a * unit, b * unit)
    row(figure, value, "" if goal is None else "<= %.2f" % goal, None if goal is None else a / b <= goal)

def host_rows():
    batrun, floor, sh = medians("launch.json")
    ratio("batrun true / spawn floor true (host)", batrun, floor, 1.05)
    ratio("batrun true / sh -c true (host)", batrun, sh)
    a, b = medians("start.json")
    ratio("dirback, small stack / /bin/true (host)", a, b, 1.5)
    pop, cat, dd = medians("big.json")
    ratio("dirback, 100 MB stack / cat into a new file (host)", pop, cat, 1.5, form="%.0f")
    ratio("dirback, 100 MB stack / dd bs=32k (host)", pop, dd, form="%.0f")
    row("peak memory, 100 MB / 1 KB stack (host)", "%d KB / %d KB" % (big_kb, small_kb), "the same",
        abs(big_kb - small_kb) < 512)
    for bm in json.load(open(os.path.join(d, "stream.json")))["benchmarks"]:
        if bm["aggregate_name"] == "median":
            row("text stream %s (run time alone)" % bm["run_name"].replace("BM_Text", "").lower(),
                "%.0f MB/s" % (bm["bytes_per_second"] / 1e6))

# measurements.txt, as the DOSBox tests write it: the words of its text.
def dos_rows():
    m = os.path.join(dos, "measurements.txt")
    if not os.path.exists(m):
        return
    text = open(m).read().split()
    for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM"):
        row(name + " size", "%s bytes" % text[text.index(name) + 1])
    kept = int(text[text.index("keeps") + 1])
    row("memory BATRUN keeps while its child runs (DOSBox)", "%d paragraphs (%d bytes)" % (kept, kept * 16),
        "< 256 paragraphs (4 KB)", kept < 256)

host_rows()
dos_rows()
print("| Figure | Value | Goal | Met |")
print("|---|---|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
PY
