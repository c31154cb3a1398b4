#!/usr/bin/env python3
"""What a Unix host adds to the stack's safety, tried as a Unix user would:
the stack is replaced in one step and survives a signal at any moment, no
pop or push runs without the lock, nothing is written through a link that
another user planted, a relative TMPDIR that cannot be fixed is refused, and
batrun leaves Ctrl-C to its child.

Usage: host_reliability.py BATRUN DIRBACK DIRPUSH

Run as root, the tests that need an unprivileged user run the programs with
setpriv as a user id of their own; as another user they are skipped.
"""
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, compare, read_or_none, summary  # noqa: E402

BATRUN, DIRBACK, DIRPUSH = (os.path.abspath(p) for p in sys.argv[1:4])
# The tests name the stack's place with TMPDIR; a DIRSTACK_DIR of the
# caller's would come first.
os.environ.pop("DIRSTACK_DIR", None)
STACK, SCRATCH, LOCK = "dirstack.$$$", "dirstack.$0$", "dirstack.lck"
# A user id that no account uses: the unprivileged user of the tests.
USER = 64123
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def as_user(args):
    return ["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups", "--"] + args


def run(args, cwd, tmpdir, user=False, preexec=None, timeout=60):
    """Runs args; returns (exit code, stdout, stderr).  A program that has
    not ended after timeout seconds (one that takes its lock again and
    again, say) is killed and reported as exit code "hung"."""
    try:
        p = subprocess.run(as_user(args) if user else args, cwd=cwd, env=dict(os.environ, TMPDIR=tmpdir),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, preexec_fn=preexec)
    except subprocess.TimeoutExpired as e:
        return "hung", e.stdout or b"", b"still running after %d s" % timeout
    return p.returncode, p.stdout, p.stderr


# Every program that rewrites the stack: the name of the test, the program's
# name, its words.  Each case of the lock and of concurrency runs for each.
WRITERS = [("pop", "dirback", []), ("push", "dirpush", []), ("drop", "dirpush", ["-d"]),
           ("drop of entry 1", "dirpush", ["-d", "1"]), ("rotation", "dirpush", ["-r", "1"]),
           ("clear", "dirpush", ["-c"]), ("push of a named directory", "dirpush", ["."])]


def copies(root):
    """The programs copied where the unprivileged user may run them."""
    made = {}
    for program in (DIRBACK, DIRPUSH):
        made[os.path.basename(program)] = os.path.join(root, os.path.basename(program))
        shutil.copy(program, made[os.path.basename(program)])
    return made


# Where directories cannot be locked (network file systems), the lock file
# alone keeps the programs apart: the directory's flock fails, as strace
# makes it fail here for the directory of the stack alone.
def without_directory_lock(args, t):
    return ["strace", "-qq", "-o", "/dev/null", "-P", t, "-e", "trace=flock", "-e",
            "inject=flock:error=ENOLCK"] + args


class Stack:
    """A directory with SUB to pop to and T for the stack files."""

    def __init__(self, root, before):
        self.root = root
        self.t = os.path.join(root, "T")
        os.makedirs(os.path.join(root, "SUB"), exist_ok=True)
        os.makedirs(self.t, exist_ok=True)
        self.stack = os.path.join(self.t, STACK)
        self.scratch = os.path.join(self.t, SCRATCH)
        self.before = before
        self.reset()

    def reset(self):
        for name in (STACK, SCRATCH, LOCK):
            if os.path.lexists(os.path.join(self.t, name)):
                os.remove(os.path.join(self.t, name))
        write(self.stack, self.before)


# The operations tried: (name, command, stack before, stack after).
def operations(root):
    return [("pop", [DIRBACK], b"SUB Q R", b"Q R"),
            ("push", [DIRPUSH], b"Q R", root.encode() + b" Q R"),
            ("drop", [DIRPUSH, "-d"], b"GONE Q R", b"Q R"),
            ("drop of entry 1", [DIRPUSH, "-d", "1"], b"Q GONE R", b"Q R"),
            ("rotation", [DIRPUSH, "-r", "2"], b"Q R S", b"S Q R "),
            ("push and change to a directory", [DIRPUSH, "SUB"], b"Q R", root.encode() + b" Q R")]


STRACE_SET = "unlink,unlinkat,link,linkat,symlink,symlinkat,rename,renameat,renameat2"


def replaced_in_one_step():
    """No unlink of the stack file and no link while a writer changes the
    stack: one rename puts the new stack in place."""
    with tempfile.TemporaryDirectory() as root:
        for name, program, before, after in operations(root):
            s = Stack(root, before)
            log = os.path.join(root, "strace.log")
            code, out, err = run(["strace", "-qq", "-o", log, "-e", "trace=" + STRACE_SET] + program,
                                 root, s.t)
            calls = open(log).read().splitlines()
            problems = []
            compare(problems, "result", (0, b""), (code, err))
            compare(problems, "stack after", after, read_or_none(s.stack))
            for line in calls:
                call = line.split("(")[0]
                if call in ("link", "linkat", "symlink", "symlinkat"):
                    problems.append("a link was made: " + line)
                elif call in ("unlink", "unlinkat") and s.stack in line:
                    problems.append("the stack file was unlinked: " + line)
            renames = [c for c in calls if c.startswith("rename") and c.rstrip().endswith("= 0")]
            compare(problems, "renames onto the stack file", 1, sum(s.stack in c for c in renames))
            check("%s replaces the stack with one rename, no unlink, no link" % name, problems)


def traced_writer(root, s, program, calls, after):
    """Runs a writer on the stack s under strace, tracing calls with the
    paths of their file descriptors; returns the lines of the trace and the
    problems with its result and the stack it left."""
    log = os.path.join(root, "strace.log")
    code, out, err = run(["strace", "-qq", "-y", "-o", log, "-e", "trace=" + calls] + program, root, s.t)
    problems = []
    compare(problems, "result", (0, b""), (code, err))
    compare(problems, "stack after", after, read_or_none(s.stack))
    return open(log).read().splitlines(), problems


def durable_in_order():
    """The new stack reaches the disk before it takes the stack's name, and
    the name before the program ends: after the last write to the scratch
    file, an fsync of it, then the rename onto the stack file, then an fsync
    of the directory, for every writer and a push onto no stack."""
    calls = "openat,write,close,fsync,fdatasync,rename,renameat,renameat2"
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        table = operations(root) + [("push onto no stack", [DIRPUSH], None, root.encode() + b" ")]
        for name, program, before, after in table:
            s = Stack(root, before or b"")
            if before is None:
                os.remove(s.stack)
            lines, problems = traced_writer(root, s, program, calls, after)

            def first(after_index, test):
                return next((i for i in range(after_index + 1, len(lines)) if test(lines[i])), None)

            on_scratch = "<%s>" % s.scratch
            writes = [i for i, line in enumerate(lines) if line.startswith("write(") and on_scratch in line]
            synced = first(writes[-1] if writes else -1,
                           lambda line: line.startswith("fsync(") and on_scratch in line and line.endswith("= 0"))
            renamed = first(synced if synced is not None else len(lines),
                            lambda line: line.startswith("rename") and '"%s"' % s.scratch in line
                            and '"%s"' % s.stack in line and line.endswith("= 0"))
            dir_synced = first(renamed if renamed is not None else len(lines),
                               lambda line: line.startswith("fsync(") and "<%s>" % s.t in line
                               and line.endswith("= 0"))
            if not writes:
                problems.append("no write to the scratch file")
            if synced is None:
                problems.append("no fsync of the scratch file after its last write")
            elif renamed is None:
                problems.append("no rename of the scratch file onto the stack after its fsync")
            elif dir_synced is None:
                problems.append("no fsync of the directory after the rename")
            if problems:
                problems.append("calls: " + " | ".join(lines[-8:]))
            check("%s: fsync of the new stack, rename, fsync of the directory, in that order" % name, problems)


def removed_durably():
    """A stack that ends empty is removed for good before the program ends:
    the unlink of the stack file, then an fsync of its directory, for the
    pop of the last entry, the drop of the last entry and a clear."""
    calls = "openat,close,fsync,unlink,unlinkat"
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        for name, program, before in (("pop of the last entry", [DIRBACK], b"SUB"),
                                      ("drop of the last entry", [DIRPUSH, "-d"], b"GONE"),
                                      ("clear", [DIRPUSH, "-c"], b"Q R")):
            s = Stack(root, before)
            lines, problems = traced_writer(root, s, program, calls, None)
            unlinked = [i for i, line in enumerate(lines)
                        if line.startswith("unlink") and '"%s"' % s.stack in line and line.endswith("= 0")]
            if not unlinked:
                problems.append("no unlink of the stack file")
            elif not any(line.startswith("fsync(") and "<%s>" % s.t in line and line.endswith("= 0")
                         for line in lines[unlinked[-1] + 1:]):
                problems.append("no fsync of the directory after the unlink: " + " | ".join(lines[-6:]))
            check("%s: the stack file unlinked, then its directory synced" % name, problems)


def disk_full():
    """No space left on the device, on the write of the new stack or on the
    wait for the disk: every writer ends with a message that names the file
    and the reason, and the stack is as it was."""
    with tempfile.TemporaryDirectory() as root:
        problems = []
        for name, program, before, after in operations(root):
            for call in ("write", "fsync"):
                s = Stack(root, before)
                code, out, err = run(["strace", "-qq", "-o", "/dev/null", "-P", s.scratch, "-e", "trace=" + call,
                                      "-e", "inject=%s:error=ENOSPC" % call] + program, root, s.t)
                what = "%s, %s fails" % (name, call)
                msg = os.path.basename(program[0])
                # A failed write is the scratch file's; a failed wait for
                # the disk keeps the new stack from the stack file's name.
                named = s.scratch if call == "write" else s.stack
                compare(problems, what, (1, ("%s: can't rewrite %s: No space left on device" % (msg, named))
                                         .encode()), (code, err))
                compare(problems, what + ": stack", before, read_or_none(s.stack))
                compare(problems, what + ": scratch file left", None, read_or_none(s.scratch))
        check("a full disk: the scratch file and the reason are named, the stack kept", problems)


def stack_state(s, after):
    got = read_or_none(s.stack)
    if got == s.before:
        return "as before"
    if got == after:
        return "replaced"
    return "stack %r, scratch %r" % (got, read_or_none(s.scratch))


def stopped_by_a_signal_after_each_call():
    """A signal right after each call that touches a file (strace delivers
    it as the call is made): the stack file is there, as it was or new."""
    calls = "openat,write,close,fsync,rename,renameat,renameat2,unlink,unlinkat,link,linkat,chdir,flock"
    with tempfile.TemporaryDirectory() as root:
        for name, program, before, after in operations(root) + [("clear", [DIRPUSH, "-c"], b"Q R", None)]:
            s = Stack(root, before)
            log = os.path.join(root, "strace.log")
            run(["strace", "-qq", "-o", log, "-e", "trace=" + calls] + program, root, s.t)
            counts = {}
            for line in open(log):
                call = line.split("(")[0]
                counts[call] = counts.get(call, 0) + 1
            problems = []
            stops = 0
            for call, count in sorted(counts.items()):
                for n in range(1, count + 1):
                    s.reset()
                    sig = SIGNALS[stops % len(SIGNALS)]
                    stops += 1
                    inject = "inject=%s:signal=%s:when=%d" % (call, sig.name, n)
                    code, out, err = run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                          inject] + program, root, s.t)
                    state = stack_state(s, after)
                    if state not in ("as before", "replaced"):
                        problems.append("%s after %s call %d: %s" % (sig.name, call, n, state))
            check("%s stopped by a signal after each of %d calls: the stack is whole" % (name, stops), problems)


def killed_at_random_moments(runs=300):
    """SIGINT, SIGTERM or SIGHUP at a random moment of a pop of a 500 KB
    stack: the stack file is always there, never only the scratch file."""
    with tempfile.TemporaryDirectory() as root:
        entries = b" ".join(b"E%06d" % i for i in range(60000))
        s = Stack(root, b"SUB " + entries)
        env = dict(os.environ, TMPDIR=s.t)

        def start():
            return subprocess.Popen([DIRBACK], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # The signals fall anywhere in the time that a whole pop takes.
        took = []
        for _ in range(3):
            started = time.monotonic()
            start().wait()
            took.append(time.monotonic() - started)
            write(s.stack, s.before)
        longest = max(took)
        rng = random.Random(11)
        seen = {}
        problems = []
        for i in range(runs):
            p = start()
            time.sleep(rng.uniform(0, longest))
            sig = rng.choice(SIGNALS)
            p.send_signal(sig)
            p.wait()
            state = stack_state(s, entries)
            if state not in ("as before", "replaced"):
                problems.append("%s in run %d: %s" % (sig.name, i, state[:100]))
                break
            seen[state] = seen.get(state, 0) + 1
            if state == "replaced":
                write(s.stack, s.before)
        check("pop killed at random moments %d times (%s): the stack is whole"
              % (runs, ", ".join("%s %d" % kv for kv in sorted(seen.items()))), problems)


def shared_dir(root, mode):
    """A directory that the unprivileged user can use, made by root."""
    os.chmod(root, 0o755)
    d = os.path.join(root, "S")
    os.mkdir(d)
    os.chmod(d, mode)
    return d


def user_tree(root, entries):
    """SUB and D000... to pop to, and T, the user's own, with the stack."""
    os.chmod(root, 0o755)
    t = os.path.join(root, "T")
    os.mkdir(t)
    names = ["D%03d" % i for i in range(entries)]
    for n in names:
        os.mkdir(os.path.join(root, n))
    write(os.path.join(t, STACK), " ".join(names).encode())
    os.chown(t, USER, USER)
    os.chown(os.path.join(t, STACK), USER, USER)
    return t, names


def concurrent_user_writes(root, t, names, writer, workers=4, meddle=None, fallback=False):
    """The writer run by the unprivileged user in several processes at once;
    a run that could not lock is tried again.  Pops and drops run until the
    stack is empty (drops of entry 1 until only the top is left): each
    entry must go exactly once.  Pushes run 25 times in each worker's own
    directory: each must be on the stack once, above the entries that were
    there.  Rotations of the top two run 15 times each: the stack is then as
    it was or with the two swapped, as their number says.  Clears run 10
    times each: no stack and no scratch file remain."""
    name, program_name, words = writer
    program = copies(root)[program_name]
    taken, failures, unlocked = [], [], [0]
    lock = threading.Lock()
    done = threading.Event()
    pushes = 25

    pushing = name.startswith("push")
    # Each worker runs a push, a rotation or a clear this many times.
    runs = {"rotation": 15, "clear": 10}.get(name, pushes if pushing else None)

    def worker(n):
        here = root
        if pushing:
            here = os.path.join(root, "W%d" % n)
            os.mkdir(here)
        count = in_a_row = 0
        while runs is None or count < runs:
            args = [program] + words
            code, out, err = run(without_directory_lock(args, t) if fallback else args, here, t, user=True,
                                 timeout=20)
            if code == 0:
                count += 1
                in_a_row = 0
                with lock:
                    taken.append(out.split(b" ")[0].decode() if name == "pop" else here)
            elif err == program_name.encode() + b": Directory stack empty":
                if name == "clear":
                    count += 1
                    continue
                return
            elif name == "drop of entry 1" and code == 1 and \
                    (read_or_none(os.path.join(t, STACK)) or b"").split() == [names[0].encode()]:
                return    # no entry 1 left
            elif err.startswith(program_name.encode() + b": can't lock") and in_a_row < 50:
                # Another program removed the lock file: tried again, but
                # a program that never gets its lock is no wait but a fault.
                in_a_row += 1
                with lock:
                    unlocked[0] += 1
            else:
                with lock:
                    failures.append(err + (b" (%d times in a row)" % (in_a_row + 1) if in_a_row else b""))
                return

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(workers)]
    for th in threads:
        th.start()
    meddler = threading.Thread(target=meddle, args=(done,)) if meddle else None
    if meddler:
        meddler.start()
    for th in threads:
        th.join()
    done.set()
    if meddler:
        meddler.join()
    problems = []
    stack = read_or_none(os.path.join(t, STACK))
    if name == "pop":
        lost = sorted(set(names) - set(taken))
        twice = sorted(n for n in set(taken) if taken.count(n) > 1)
        if lost or twice or failures:
            problems.append("lost %d %r, popped twice %r, failures %r" % (len(lost), lost[:5], twice, failures[:3]))
    elif name in ("drop", "drop of entry 1"):
        left = [names[0].encode()] if name != "drop" else None
        if len(taken) != len(names) - (left is not None) or (stack.split() if stack else None) != left or failures:
            problems.append("%d drops of %d entries, stack left %r, failures %r"
                            % (len(taken), len(names), (stack or b"")[:60], failures[:3]))
    elif name == "rotation":
        want = names[1:2] + names[:1] + names[2:] if len(taken) % 2 else names
        if (stack or b"").decode().split(" ") != want or failures:
            problems.append("after %d rotations the stack is %r, failures %r"
                            % (len(taken), (stack or b"")[:60], failures[:3]))
    elif name == "clear":
        if stack is not None or os.path.exists(os.path.join(t, SCRATCH)) or failures:
            problems.append("stack %r, scratch file %r, failures %r"
                            % ((stack or b"")[:60], read_or_none(os.path.join(t, SCRATCH)), failures[:3]))
    else:
        entries = (stack or b"").decode().split(" ")
        counts = {w: entries.count(w) for w in set(taken)}
        if entries[-len(names):] != names or any(c != pushes for c in counts.values()) or failures \
                or len(entries) != len(names) + pushes * workers:
            problems.append("entries on the stack %d (want %d), each worker's %r, failures %r"
                            % (len(entries), len(names) + pushes * workers,
                               sorted(counts.values()), failures[:3]))
    return problems, unlocked[0]


def lock_file_not_writable():
    """Another user's lock file, or one made read-only, still locks."""
    for name, owner, mode in (("another user's lock file", 0, 0o644), ("a read-only lock file", USER, 0o444)):
        for writer in WRITERS:
            with tempfile.TemporaryDirectory() as root:
                t, names = user_tree(root, 100)
                lock_file = os.path.join(t, LOCK)
                write(lock_file, b"")
                os.chown(lock_file, owner, owner)
                os.chmod(lock_file, mode)
                problems, unlocked = concurrent_user_writes(root, t, names, writer)
                compare(problems, "runs that could not lock", 0, unlocked)
                check("4 %ss at once by a user with %s: each entry taken once" % (writer[0], name), problems)


def lock_refused_names_file_and_reason():
    """Where the user can have no lock (a directory the user may not write,
    another user's private lock file), the message names the lock file and
    the system's reason, and the stack is left as it was."""
    table = [
        # name, owner of the directory, the lock file's owner (None: none)
        ("a directory the user may not write", 0, None),
        ("another user's private lock file", USER, 0),
    ]
    # Going back to an entry below the top, which changes directory before
    # it rewrites the stack, is refused the same way, in dirback's words.
    writers = [(what, program, words, program) for what, program, words in WRITERS]
    writers.append(("going back to entry 1", "dirpush", ["-b", "1"], "dirback"))
    for name, dir_owner, lock_owner in table:
        for what, program, words, msg_name in writers:
            with tempfile.TemporaryDirectory() as root:
                t, names = user_tree(root, 2)
                os.chown(t, dir_owner, dir_owner)
                lock_file = os.path.join(t, LOCK)
                if lock_owner is not None:
                    write(lock_file, b"")
                    os.chown(lock_file, lock_owner, lock_owner)
                    os.chmod(lock_file, 0o600)
                code, out, err = run([copies(root)[program]] + words, root, t, user=True)
                problems = []
                compare(problems, "result", (1, ("%s: can't lock %s: Permission denied" % (msg_name, lock_file)).encode()),
                        (code, err))
                compare(problems, "stack", " ".join(names).encode(), read_or_none(os.path.join(t, STACK)))
                check("%s with %s: the lock file and the reason are named" % (what, name), problems)


def lock_file_removed():
    """The lock file removed again and again while the writers run.  (Where
    directories cannot be locked, the lock file alone guarantees less: a
    removal between a program's last look at its lock and its rename goes
    unseen, so that case is not run through the fallback.)"""
    for fallback in (False,):
        for writer in WRITERS:
            with tempfile.TemporaryDirectory() as root:
                t, names = user_tree(root, 60)
                lock_file = os.path.join(t, LOCK)
                removed = [0]

                def remove(done):
                    while not done.is_set():
                        try:
                            os.remove(lock_file)
                            removed[0] += 1
                        except FileNotFoundError:
                            pass
                        time.sleep(0.02)

                problems, unlocked = concurrent_user_writes(root, t, names, writer, meddle=remove, fallback=fallback)
                check("4 %ss at once by a user%s, lock file removed %d times (%d runs lost the lock): "
                      "each entry taken once" % (writer[0], ", directories not lockable" if fallback else "",
                                                  removed[0], unlocked), problems)


def concurrent_writers_without_directory_lock():
    """Where directories cannot be locked, the lock file alone keeps 4
    writers of each kind apart."""
    for writer in WRITERS:
        with tempfile.TemporaryDirectory() as root:
            t, names = user_tree(root, 60)
            problems, unlocked = concurrent_user_writes(root, t, names, writer, fallback=True)
            compare(problems, "runs that could not lock", 0, unlocked)
            check("4 %ss at once by a user, directories not lockable: each entry taken once" % writer[0], problems)


def lock_file_removed_while_held():
    """A pop held up in its wait for the disk, its lock file removed, and a
    second pop started.  With the directory lock the second must wait for
    the first, and each take an entry of its own.  Where directories cannot
    be locked the second locks the new lock file and pops at once: the
    first must see that its lock is gone and leave the stack alone."""
    for fallback in (False, True):
        with tempfile.TemporaryDirectory() as root:
            t, names = user_tree(root, 3)
            trace = ["strace", "-o", "/dev/null", "-e", "trace=fsync,flock",
                     "-e", "inject=fsync:delay_enter=6000000:when=1"]
            if fallback:
                # The first flock is the lock file's, the second the
                # directory's.
                trace += ["-e", "inject=flock:error=ENOLCK:when=2"]
            first = subprocess.Popen(trace + [DIRBACK], cwd=root, env=dict(os.environ, TMPDIR=t),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            scratch = os.path.join(t, SCRATCH)
            deadline = time.time() + 20
            while not (os.path.exists(scratch) and os.path.getsize(scratch) > 0) and time.time() < deadline:
                time.sleep(0.01)
            os.remove(os.path.join(t, LOCK))
            second = run(without_directory_lock([DIRBACK], t) if fallback else [DIRBACK], root, t)
            # A second pop that waited for the lock ends as the first lets
            # it go, and the first ends a moment later, however loaded the
            # machine; one that did not wait ends seconds before the first
            # is done with its wait for the disk.
            try:
                first.wait(timeout=2)
                first_ended = True
            except subprocess.TimeoutExpired:
                first_ended = False
            out, err = first.communicate(timeout=60)
            problems = []
            if fallback:
                if first_ended:
                    problems.append("the second pop waited for the first")
                compare(problems, "first pop", (1, b"dirback: can't lock stack"), (first.returncode, err))
                compare(problems, "second pop", (0, b"D000 D001 D002", b""), second)
                compare(problems, "stack", b"D001 D002", read_or_none(os.path.join(t, STACK)))
            else:
                if not first_ended:
                    problems.append("the second pop ended while the first still held its lock")
                compare(problems, "first pop", (0, b""), (first.returncode, err))
                compare(problems, "second pop", (0, b""), second[0::2])
                compare(problems, "entries popped", ["D000", "D001"],
                        sorted([out.split(b" ")[0].decode(), second[1].split(b" ")[0].decode()]))
                compare(problems, "stack", b"D002", read_or_none(os.path.join(t, STACK)))
            check("lock file removed while a pop holds it%s" % (
                ", directories not lockable: the first pop leaves the stack to the second" if fallback
                else ": the next pop waits"), problems)


def lock_file_removed_before_a_pop_empties_the_stack():
    """Where directories cannot be locked: a pop of the only entry held up
    before its change of directory, its lock file removed, and a push that
    locks a new one and puts a new stack in place.  The pop must see that
    its lock is gone and leave the push's stack alone, not remove it as the
    stack it emptied."""
    with tempfile.TemporaryDirectory() as root:
        t, names = user_tree(root, 1)
        trace = ["strace", "-o", "/dev/null", "-e", "trace=chdir,flock", "-e",
                 "inject=chdir:delay_enter=3000000:when=1", "-e", "inject=flock:error=ENOLCK:when=2"]
        first = subprocess.Popen(trace + [DIRBACK], cwd=root, env=dict(os.environ, TMPDIR=t),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(t, SCRATCH)) and time.time() < deadline:
            time.sleep(0.01)
        os.remove(os.path.join(t, LOCK))
        # Should the push come only after the pop has ended (a loaded
        # machine), the pop has still lost its lock, and the outcome is the
        # same.
        second = run(without_directory_lock([DIRPUSH], t), root, t)
        out, err = first.communicate(timeout=60)
        problems = []
        compare(problems, "push", (0, b"", b""), second)
        compare(problems, "pop", (1, b"dirback: can't lock stack"), (first.returncode, err))
        compare(problems, "stack", ("%s D000" % root).encode(), read_or_none(os.path.join(t, STACK)))
        check("lock file removed while a pop empties the stack, directories not lockable: "
              "the push meanwhile is kept", problems)


def unreadable_stack():
    """A stack file the user cannot read (mode 000): every writer, and the
    list, refuses with a message that names the file and the reason, not
    as if there were no stack, and the file is kept as it was.  (A clear,
    which reads nothing, may remove it.)"""
    for what, msg_name, words in WRITERS + [("list", "dirpush", ["-l"])]:
        if what == "clear":
            continue
        with tempfile.TemporaryDirectory() as root:
            t, names = user_tree(root, 2)
            stack = os.path.join(t, STACK)
            os.chmod(stack, 0)
            code, out, err = run([copies(root)[msg_name]] + words, root, t, user=True, timeout=20)
            problems = []
            compare(problems, "result", (1, ("%s: can't read %s: Permission denied" % (msg_name, stack)).encode()),
                    (code, err))
            compare(problems, "stack", " ".join(names).encode(), read_or_none(stack))
            compare(problems, "stack mode", 0, stat.S_IMODE(os.stat(stack).st_mode))
            check("%s onto a stack file the user cannot read: refused (%s), the file kept"
                  % (what, err.decode(errors="replace").replace(root, "<dir>")), problems)


def stack_dir_not_made():
    """A DIRSTACK_DIR that the user may not make, in another user's
    directory: refused with the reason of the mkdir that failed, and the
    stack in TMPDIR is not touched."""
    with tempfile.TemporaryDirectory() as root:
        t, names = user_tree(root, 1)
        os.mkdir(os.path.join(root, "ROOTS"))
        place = os.path.join(root, "ROOTS", "NEW")
        programs = copies(root)
        for what, msg_name, words in (("pop", "dirback", []), ("push", "dirpush", []), ("list", "dirpush", ["-l"])):
            p = subprocess.run(as_user([programs[msg_name]] + words), cwd=root,
                               env=dict(os.environ, TMPDIR=t, DIRSTACK_DIR=place), stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=20)
            problems = []
            compare(problems, "result", (1, b"", ("%s: can't make %s: Permission denied" % (msg_name, place)).encode()),
                    (p.returncode, p.stdout, p.stderr))
            compare(problems, "made", False, os.path.exists(place))
            compare(problems, "stack in TMPDIR", " ".join(names).encode(), read_or_none(os.path.join(t, STACK)))
            check("%s with a DIRSTACK_DIR the user may not make: refused with the reason" % what, problems)


def waiting_pop_locks_again():
    """Where directories cannot be locked: pop A holds the lock file, pop B
    waits for it, the lock file is removed and pop C locks a new one.  When
    A ends, B must take the lock again on the file now at the path, and so
    wait for C, not pop beside it."""
    with tempfile.TemporaryDirectory() as root:
        t, names = user_tree(root, 3)
        env = dict(os.environ, TMPDIR=t)
        scratch = os.path.join(t, SCRATCH)

        def start(delay):
            trace = ["strace", "-qq", "-o", "/dev/null", "-P", t, "-e", "trace=flock,fsync", "-e",
                     "inject=flock:error=ENOLCK"]
            if delay:
                # The wait for the disk of the scratch file, whose path
                # strace does not filter out: the delay is on every fsync.
                trace = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=flock,fsync", "-e",
                         "inject=fsync:delay_enter=%d:when=1" % delay, "-e", "inject=flock:error=ENOLCK:when=2"]
            return subprocess.Popen(trace + [DIRBACK], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        a = start(3000000)
        deadline = time.time() + 20
        while not (os.path.exists(scratch) and os.path.getsize(scratch) > 0) and time.time() < deadline:
            time.sleep(0.01)
        b = start(0)
        time.sleep(0.5)
        os.remove(os.path.join(t, LOCK))
        c = start(4000000)
        results = {}
        for name, p in (("A", a), ("B", b), ("C", c)):
            try:
                out, err = p.communicate(timeout=30)
                results[name] = (p.returncode, out.split(b" ")[0], err)
            except subprocess.TimeoutExpired:
                p.kill()
                results[name] = ("hung", b"", b"")
        problems = []
        compare(problems, "A, whose lock file went", (1, b"D000", b"dirback: can't lock stack"), results["A"])
        compare(problems, "C, on the new lock file", (0, b"D000", b""), results["C"])
        compare(problems, "B, which waited", (0, b"D001", b""), results["B"])
        compare(problems, "stack", b"D002", read_or_none(os.path.join(t, STACK)))
        check("directories not lockable: a pop waiting on a lock file that was removed locks the new one",
              problems)


def planted_links():
    """In a sticky directory that everyone may write, links planted at the
    scratch file and the lock file point at the victim's files: nothing is
    written through them, and the files made are the user's alone."""
    table = [
        # what is planted: scratch link target, lock link target
        ("a link at the scratch file", "victim", None),
        ("a link at the lock file to a missing file", None, "missing"),
        ("links at both", "victim", "victim2"),
    ]
    victim_bytes = b"the victim's own bytes\n"
    for name, scratch_to, lock_to in table:
        with tempfile.TemporaryDirectory() as root:
            s = shared_dir(root, 0o1777)
            os.mkdir(os.path.join(root, "SUB"))
            home = os.path.join(root, "home")
            os.mkdir(home)
            os.chown(home, USER, USER)
            for v in ("victim", "victim2"):
                write(os.path.join(home, v), victim_bytes)
                os.chown(os.path.join(home, v), USER, USER)
            programs = copies(root)
            for what, msg_name, words in WRITERS:
                for n in (STACK, SCRATCH, LOCK):
                    if os.path.lexists(os.path.join(s, n)):
                        os.remove(os.path.join(s, n))
                stack = os.path.join(s, STACK)
                write(stack, b"SUB Q R")
                os.chown(stack, USER, USER)
                # Planted by root, the owner of the directory: links that
                # the system follows whatever its protection of links.
                if scratch_to:
                    os.symlink(os.path.join(home, scratch_to), os.path.join(s, SCRATCH))
                if lock_to:
                    os.symlink(os.path.join(home, lock_to), os.path.join(s, LOCK))
                # A lock taken again and again through a link would never
                # end: named here, and not left to the time-out.
                code, out, err = run([programs[msg_name]] + words, root, s, user=True, timeout=10)
                problems = []
                want_err = ("%s: can't lock %s/%s" % (msg_name, s, LOCK) if lock_to
                            else "%s: can't rewrite %s/%s" % (msg_name, s, SCRATCH))
                compare(problems, "result", (1, (want_err + ": Too many levels of symbolic links").encode()),
                        (code, err))
                compare(problems, "stack", b"SUB Q R", read_or_none(stack))
                for v in ("victim", "victim2"):
                    compare(problems, v, victim_bytes, read_or_none(os.path.join(home, v)))
                compare(problems, "file made through the link", False, os.path.exists(os.path.join(home, "missing")))
                check("%s: %s" % (what, name), problems)

    # Without links, in the same kind of directory and with a lax umask.
    with tempfile.TemporaryDirectory() as root:
        s = shared_dir(root, 0o1777)
        os.mkdir(os.path.join(root, "SUB"))
        problems = []
        for program, name in ((DIRPUSH, "dirpush"), (DIRBACK, "dirback")):
            copy = os.path.join(root, name)
            shutil.copy(program, copy)
            code, out, err = run([copy], os.path.join(root, "SUB"), s, user=True, preexec=lambda: os.umask(0o022))
            compare(problems, name, (0, b""), (code, err))
            if name == "dirpush":
                compare(problems, "stack file mode", 0o600, stat.S_IMODE(os.stat(os.path.join(s, STACK)).st_mode))
        compare(problems, "lock file mode", 0o600, stat.S_IMODE(os.stat(os.path.join(s, LOCK)).st_mode))
        check("stack and lock files are the user's alone (mode 0600)", problems)


def relative_tmpdir_too_deep():
    """A relative TMPDIR in a directory deeper than the host can name: the
    pop is refused before it changes directory, and no stack is touched."""
    with tempfile.TemporaryDirectory() as root:
        other = Stack(os.path.join(root, "OTHER"), b"its own stack")
        fd = os.open(root, os.O_RDONLY)
        for _ in range(24):
            name = "d" * 200
            os.mkdir(name, dir_fd=fd)
            deeper = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = deeper
        os.mkdir("T", dir_fd=fd)
        stack_fd = os.open("T/" + STACK, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        mine = (other.root + " Q").encode()
        os.write(stack_fd, mine)
        os.close(stack_fd)
        p = subprocess.run([DIRBACK], env=dict(os.environ, TMPDIR="T"), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20, preexec_fn=lambda: os.fchdir(fd))
        problems = []
        compare(problems, "result", (1, b"", b"dirback: can't read stack"), (p.returncode, p.stdout, p.stderr))
        with open(os.open("T/" + STACK, os.O_RDONLY, dir_fd=fd), "rb") as f:
            compare(problems, "the stack", mine, f.read())
        compare(problems, "the scratch file", False, os.path.lexists("/proc/self/fd/%d/T/%s" % (fd, SCRATCH)))
        compare(problems, "the popped directory's own stack", other.before, read_or_none(other.stack))
        compare(problems, "a scratch file there", None, read_or_none(other.scratch))
        os.close(fd)
        check("dirback relative TMPDIR below a directory too deep to name", problems)


CHILD = """#!/bin/sh
# Catches an interrupt or a quit, then goes on with its work.
trap 'echo caught >> "$REC"' INT QUIT
echo started >> "$REC"
sleep 1 &
wait
wait
echo finished >> "$REC"
"""


def batrun_leaves_ctrl_c_to_the_child():
    """Ctrl-C or Ctrl-backslash at the terminal reaches the whole process
    group: batrun waits for a child that catches it and then ends with 0;
    a child that the signal ends ends batrun by the same signal, so that a
    script that called it stops."""
    with tempfile.TemporaryDirectory() as root:
        child = os.path.join(root, "child.sh")
        write(child, CHILD.encode())
        os.chmod(child, 0o755)
        rec = os.path.join(root, "rec")
        ends = 'echo started >> "$REC" ; sleep 30'
        table = [
            # signal, command processor, text, what the child must have done (None: ended by the signal)
            (signal.SIGINT, child, "JOB", b"started\ncaught\nfinished\n"),
            (signal.SIGQUIT, child, "JOB", b"started\ncaught\nfinished\n"),
            (signal.SIGINT, "/bin/sh", ends, None),
            (signal.SIGQUIT, "/bin/sh", ends, None),
        ]
        problems = []
        for sig, comspec, text, want in table:
            if os.path.exists(rec):
                os.remove(rec)
            started = time.monotonic()

            def preexec():
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                signal.signal(signal.SIGQUIT, signal.SIG_DFL)
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

            p = subprocess.Popen([BATRUN, text], cwd=root, env=dict(os.environ, COMSPEC=comspec, REC=rec),
                                 stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=preexec)
            # The signal once the child runs.
            while read_or_none(rec) is None and time.monotonic() - started < 10:
                time.sleep(0.01)
            time.sleep(0.1)
            os.killpg(p.pid, sig)
            try:
                code = p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                code = p.wait()
            took = time.monotonic() - started
            what = "%s to %s" % (sig.name, "a child that catches it" if want else "a child that it ends")
            if want is not None:
                compare(problems, "batrun exit code after " + what, 0, code)
                compare(problems, "what the child had done when batrun returned, " + what, want, read_or_none(rec))
            else:
                compare(problems, "batrun ended by the signal, " + what, -sig, code)
                if took > 15:
                    problems.append("%s: the child ran on for %.1f s" % (what, took))
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        check("batrun leaves Ctrl-C and Ctrl-backslash to its child, waits for it and ends as it ended",
              problems)


replaced_in_one_step()
durable_in_order()
removed_durably()
stopped_by_a_signal_after_each_call()
killed_at_random_moments()
relative_tmpdir_too_deep()
disk_full()
lock_file_removed_while_held()
lock_file_removed_before_a_pop_empties_the_stack()
batrun_leaves_ctrl_c_to_the_child()
if os.geteuid() == 0 and shutil.which("setpriv"):
    lock_file_not_writable()
    lock_refused_names_file_and_reason()
    lock_file_removed()
    concurrent_writers_without_directory_lock()
    waiting_pop_locks_again()
    unreadable_stack()
    stack_dir_not_made()
    planted_links()
else:
    print("skip the tests as an unprivileged user: they need root and setpriv to become one")
sys.exit(summary())
