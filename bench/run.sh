#!/usr/bin/env bash
# Builds in release mode and prints the table of figures, each measured
# side by side with its reference in the same run: medians over repeated
# runs, as the machine is noisy.  Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}

bash scripts/deps.sh
command -v hyperfine >/dev/null || { apt-get update -qq; apt-get install -y -qq hyperfine >/dev/null; }
[ -f /usr/include/benchmark/benchmark.h ] || { apt-get update -qq; apt-get install -y -qq libbenchmark-dev >/dev/null; }

# The host programs are linked as installed, dynamically; STATIC_LINK=ON in
# the environment measures them linked statically.  The table says which.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DSTATIC_LINK="${STATIC_LINK:-OFF}" >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
bin=$PWD/build/release/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/SUB" "$work/T"
json=$work/json
mkdir "$json"

# rounds NAME ROUNDS HYPERFINE-OPTIONS... -- COMMANDS...: hyperfine over the
# commands ROUNDS times, in turn forwards and backwards, so that the runs of
# each command are spread over the whole measurement and the machine's
# drift falls on all of them alike.  The table pools the times of every
# round.
rounds() {
    local name=$1 n=$2 r
    shift 2
    local options=() commands=()
    while [ "$1" != "--" ]; do options+=("$1"); shift; done
    shift
    commands=("$@")
    for ((r = 0; r < n; r++)); do
        hyperfine "${options[@]}" --export-json "$json/$name.$r.json" "${commands[@]}" >/dev/null
        local reversed=()
        for ((i = ${#commands[@]} - 1; i >= 0; i--)); do reversed+=("${commands[i]}"); done
        commands=("${reversed[@]}")
    done
}

# The floor for a launcher: a program that only starts the command
# processor and waits for it, linked as batrun is.
static=
grep -q '^STATIC_LINK:BOOL=ON' build/release/CMakeCache.txt && static=-static
cc -O2 $static -o "$work/spawn_floor" bench/spawn_floor.c

# Launcher overhead: a trivial command through batrun, through the floor
# and through sh -c (no second process at all).
per_round=$(( runs < 10 ? 1 : runs / 10 ))
COMSPEC=/bin/sh rounds launch 10 -N -w 2 -r "$per_round" -- \
    "$bin/batrun true" "$work/spawn_floor true" "sh -c true"

# Start-up cost: a pop of a small stack, and /bin/true, with the same
# preparation before each run.
prep="printf 'SUB Q R' > '$work/T/dirstack.\$\$\$'"
(cd "$work" && TMPDIR=$work/T rounds start 10 -N -w 2 -r "$per_round" --prepare "sh -c \"$prep\"" -- \
    "$bin/dirback" "/bin/true")

# The small pop against the least a program can do to replace the same
# stack durably (bench/durable_copy.c, linked as the programs are): read
# it, write it to a new file, wait for that to reach the disk, rename it
# over and wait for the folder, as the pop does.  The two differ by a few
# hundredths, less than the disk's waits drift from one second to the
# next, so they take turns in forty short rounds rather than ten.
cc -O2 $static -o "$work/durable_copy" bench/durable_copy.c
(cd "$work" && TMPDIR=$work/T rounds durable 40 -N -w 2 -r "$(( runs < 20 ? 2 : runs / 10 ))" \
    --prepare "sh -c \"$prep\"" -- "$bin/dirback" "$work/durable_copy $work/T/dirstack.\$\$\$")

# The cost of the hardening flags: the same pop by programs built without
# them (HARDEN=OFF), host programs only.
cmake -S . -B build/release-unhardened -DCMAKE_BUILD_TYPE=Release -DHARDEN=OFF -DBUILD_DOS=OFF -DBUILD_TESTING=OFF \
    -DSTATIC_LINK="${STATIC_LINK:-OFF}" >/dev/null
cmake --build build/release-unhardened -j"$(nproc)" --target dirback >/dev/null
unhardened=$PWD/build/release-unhardened/bin
(cd "$work" && TMPDIR=$work/T rounds harden 10 -N -w 2 -r "$per_round" --prepare "sh -c \"$prep\"" -- \
    "$bin/dirback" "$unhardened/dirback")

# The shell functions against the programs alone, the shell's own pushd
# and popd, and zoxide's two jumps: 100 push-and-pop pairs in one shell
# each, the stack on tmpfs where there is one, with XDG_RUNTIME_DIR as in a
# login session; bash, zsh and fish once more without it.
pairs=100
shm=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/dirstack-bench.XXXXXX)
mkdir -p "$shm/A" "$shm/B" "$shm/run" "$shm/stack" "$shm/zoxide"
chmod 700 "$shm/run"
functions=$PWD/share/batch-utilities/dirstack.sh
share=$PWD/share
loop() { printf 'i=0; while [ $i -lt %d ]; do %s; i=$((i + 1)); done' "$pairs" "$1"; }
fish_loop() { printf 'for i in (seq %d); %s; end' "$pairs" "$1"; }
shells=()
for shell in bash zsh dash "busybox ash" mksh ksh yash fish; do
    command -v "${shell%% *}" >/dev/null || continue
    shells+=("$shell")
    name=${shell// /_}
    if [ "$shell" = fish ]; then
        commands=("fish -c '$(fish_loop 'dirpush A; dirback >/dev/null')'"
                  "fish -c '$(fish_loop 'command dirpush A; command dirback >/dev/null')'")
    else
        commands=("$shell -c '. $functions; $(loop 'dirpush A; dirback >/dev/null')'"
                  "$shell -c '$(loop 'command dirpush A; command dirback >/dev/null')'")
    fi
    case $shell in
    (bash|zsh) commands+=("$shell -c '$(loop 'pushd A >/dev/null; popd >/dev/null')'") ;;
    esac
    if [ "$shell" = bash ] && command -v zoxide >/dev/null; then
        (cd "$shm" && _ZO_DATA_DIR=$shm/zoxide zoxide add "$shm/A" && _ZO_DATA_DIR=$shm/zoxide zoxide add "$shm/B")
        commands+=("bash -c 'eval \"\$(zoxide init bash)\"; $(loop 'z A; z B')'")
    fi
    (cd "$shm" && PATH=$bin:$PATH DIRSTACK_DIR=$shm/stack XDG_RUNTIME_DIR=$shm/run XDG_DATA_DIRS=$share \
        _ZO_DATA_DIR=$shm/zoxide rounds "shell_$name" 6 -N -w 1 -r 3 -- "${commands[@]}")
    case $shell in
    (bash|zsh|fish) (cd "$shm" && PATH=$bin:$PATH DIRSTACK_DIR=$shm/stack XDG_DATA_DIRS=$share \
        rounds "bare_$name" 6 -N -w 1 -r 3 -- "${commands[@]:0:2}") ;;
    esac
done
[ "$shm" = "$work" ] || rm -rf "$shm"
printf '%s\n' "${shells[@]}" > "$json/shells"

# Throughput: a pop of a 100 MB stack against cat of the same file into a
# new one, and against that cat followed by sync of the copy, as the pop
# on a host makes its new stack durable before it takes the old one's
# place.
python3 - "$work/big" <<'PY'
import sys
chunk = (b"x" * 1023 + b" ") * 1024
with open(sys.argv[1], "wb") as f:
    f.write(b"SUB ")
    for _ in range(100):
        f.write(chunk)
PY
stack="$work/T/dirstack.\$\$\$"
(cd "$work" && TMPDIR=$work/T rounds big 10 -w 1 -r 2 --prepare "cp '$work/big' '$stack'; rm -f '$work/copy'" -- \
    "$bin/dirback > /dev/null" "cat '$stack' > '$work/copy'" "cat '$stack' > '$work/copy'; sync '$work/copy'")

# Peak memory for a 1 KB and a 100 MB stack: the median of five pops
# each, as a single figure now and then comes out higher.
peak_kb() {
    local size=$1 i
    for i in 1 2 3 4 5; do
        head -c "$size" "$work/big" > "$work/T/dirstack.\$\$\$"
        (cd "$work" && TMPDIR=$work/T /usr/bin/time -f %M "$bin/dirback" 2>&1 >/dev/null | tail -1)
    done | sort -n | sed -n 3p
}
small_kb=$(peak_kb 1024)
big_kb=$(peak_kb "$(stat -c %s "$work/big")")

# Text streams, per byte.
build/release/bench/stream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$json/stream.json" 2>/dev/null

# The DOS figures, measured in DOSBox.
for dos in build/release/dos build/release/dos386; do
    [ -d "$dos" ] && { python3 tests/dos/dos_e2e.py "$dos" >/dev/null 2>&1 || true; }
done

python3 - "$json" "$small_kb" "$big_kb" build/release <<'PY'
import json, os, re, statistics, sys
d, small_kb, big_kb, release = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sys.path.insert(0, "scripts")
import figures
rows = []

def row(figure, value, goal="", met=None):
    rows.append((figure, value, goal, "" if met is None else "yes" if met else "no"))

# The median time of each command over every round, in the order the
# commands were first given.
def medians(name):
    times, order = {}, []
    r = 0
    while os.path.exists(os.path.join(d, "%s.%d.json" % (name, r))):
        for x in json.load(open(os.path.join(d, "%s.%d.json" % (name, r))))["results"]:
            if x["command"] not in times:
                order.append(x["command"])
            times.setdefault(x["command"], []).extend(x["times"])
        r += 1
    return [statistics.median(times[c]) for c in order]

def ratio(figure, a, b, goal=None, unit=1e3, form="%.2f"):
    value = ("%.2f (" + form + " ms / " + form + " ms)") % (a / b, a * unit, b * unit)
    row(figure, value, "" if goal is None else "<= %.2f" % goal, None if goal is None else a / b <= goal)

def host_rows():
    static = "STATIC_LINK:BOOL=ON" in open(os.path.join(release, "CMakeCache.txt")).read()
    row("host programs measured", "linked statically" if static else "linked dynamically")
    batrun, floor, sh = medians("launch")
    ratio("batrun true / spawn floor true (host)", batrun, floor, 1.05)
    ratio("batrun true / sh -c true (host)", batrun, sh)
    a, b = medians("start")
    ratio("dirback, small stack / /bin/true (host)", a, b, 1.5)
    a, b = medians("durable")
    ratio("dirback, small stack / a durable copy of it (host)", a, b, 1.05)
    hardened, plain = medians("harden")
    ratio("dirback, small stack: hardened / built without the hardening flags (host)", hardened, plain, 1.05)
    for shell in open(os.path.join(d, "shells")).read().split("\n"):
        if not shell:
            continue
        times = medians("shell_" + shell.replace(" ", "_"))
        goal = 1.25 if shell in ("bash", "zsh") else 1.5
        ratio("%s: 100 dirpush DIR + dirback, functions / programs alone" % shell, times[0], times[1], goal)
        if os.path.exists(os.path.join(d, "bare_%s.0.json" % shell)):
            bare = medians("bare_" + shell)
            ratio("%s: the same without XDG_RUNTIME_DIR" % shell, bare[0], bare[1], goal)
        if len(times) > 2:
            ratio("%s: functions / the shell's pushd DIR + popd" % shell, times[0], times[2])
        if len(times) > 3:
            ratio("%s: functions / zoxide's two jumps (z A; z B)" % shell, times[0], times[3])
    pop, cat, cat_sync = medians("big")
    ratio("dirback, 100 MB stack / cat into a new file (host)", pop, cat, 1.5, form="%.0f")
    ratio("dirback, 100 MB stack / cat into a new file, then sync of it (host)", pop, cat_sync, form="%.0f")
    row("peak memory, 100 MB / 1 KB stack (host)", "%d KB / %d KB" % (big_kb, small_kb), "the same",
        abs(big_kb - small_kb) < 512)
    for bm in json.load(open(os.path.join(d, "stream.json")))["benchmarks"]:
        if bm["aggregate_name"] == "median":
            row("text stream %s (run time alone)" % bm["run_name"].replace("BM_Text", "").lower(),
                "%.0f MB/s" % (bm["bytes_per_second"] / 1e6))

# The figures of each DOS build, as the DOSBox tests write them to
# measurements.txt: the 8086 build's, then the 386 build's (named "_386").
def resident_paragraphs(dos):
    """The block BATRUN shrinks to, PSP included, from its link map (wlink)
    or ELF image (GNU ld)."""
    elf = os.path.join(dos, "BATRUN.elf")
    if os.path.exists(elf):
        out = os.popen("nm %s" % elf).read()
        found = re.search(r"^([0-9a-f]+) A resident_paragraphs$", out, re.M)
    else:
        found = re.search(r"^0000:([0-9a-f]{4})\*?\s+resident_paragraphs$", open(os.path.join(dos, "BATRUN.map")).read(), re.M)
    return int(found.group(1), 16) if found else None

def dos_rows():
    for sub in ("dos", "dos386"):
        dos = os.path.join(release, sub)
        m = os.path.join(dos, "measurements.txt")
        if not os.path.exists(m):
            continue
        f = figures.parse(open(m).read())
        suffix = "_386" if "batrun_386" in f else ""
        build = ", 386 build" if suffix else ""
        for name in ("batrun", "dirback", "dirpush"):
            row("%s.COM size%s" % (name.upper(), build), "%d bytes" % f[name + suffix])
        kept, redirected, prompted = (f[k + suffix] for k in ("kept", "kept_redirected", "kept_prompted"))
        row("memory BATRUN keeps while its child runs (DOSBox)%s, console / redirected / prompt held" % build,
            "%d / %d / %d paragraphs (%d / %d / %d bytes)"
            % (kept, redirected, prompted, kept * 16, redirected * 16, prompted * 16),
            "<= 48 paragraphs", max(kept, redirected, prompted) <= 48)
        # What that is made of: the PSP and the resident part are the block
        # that BATRUN shrinks to; the rest is that block's arena header and
        # the environment with its own.
        block = resident_paragraphs(dos)
        if block and not suffix:
            row("  made of: PSP + resident part + arena header + environment and its header",
                "16 + %d + 1 + %d paragraphs" % (block - 16, kept - block - 1))

host_rows()
dos_rows()
print("| Figure | Value | Goal | Met |")
print("|---|---|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
PY
