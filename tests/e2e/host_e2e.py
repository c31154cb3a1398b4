#!/usr/bin/env python3
"""End-to-end tests of the host programs, each case in a temporary directory.

Usage: host_e2e.py BATRUN DIRBACK DIRPUSH
"""
import os
import pty
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, compare, dirback_cases, read_or_none, summary  # noqa: E402

BATRUN, DIRBACK, DIRPUSH = (os.path.abspath(p) for p in sys.argv[1:4])
FUNCTIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "batch-utilities",
                         "dirstack.sh")
PROMPT = b"\r\n No batch file specified; <file_name><CR> = "
# The tests name the stack's place with TMPDIR; a DIRSTACK_DIR of the
# caller's would come first.
os.environ.pop("DIRSTACK_DIR", None)


def run_dirback_case(row):
    with tempfile.TemporaryDirectory() as root:
        for d in ("SUB", "SUB2", "T"):
            os.mkdir(os.path.join(root, d))
        stack = os.path.join(root, "T", "dirstack.$$$")
        scratch = os.path.join(root, "T", "dirstack.$0$")
        if row["before"] is not None:
            with open(stack, "wb") as f:
                f.write(row["before"])
        env = dict(os.environ, TMPDIR=os.path.join(root, "T"))
        args = [DIRBACK] + row["args"].split()
        p = subprocess.run(args, cwd=root, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
        problems = []
        compare(problems, "exit code", row["exit"], p.returncode)
        compare(problems, "stdout", row["stdout"], p.stdout)
        compare(problems, "stderr", row["stderr"], p.stderr)
        compare(problems, "stack file", row["after"], read_or_none(stack))
        compare(problems, "scratch file", row["scratch"], read_or_none(scratch))
        check("dirback " + row["name"], problems)


def dirback_extra_cases():
    # Without TMPDIR the stack lies in the root directory, which a test may
    # not write to: only the message for an absent stack is checked there
    # when the root holds none.
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        with open(os.path.join(root, "dirstack.$$$"), "wb") as f:
            f.write(b"SUB Q")
        # TMPDIR without a separator gets "/" appended; with one keeps it.
        for value in (root, root + "/", root + "//"):
            code, out, err = run_dirback(root, value)
            problems = []
            compare(problems, "exit code", 0, code)
            compare(problems, "stdout", b"SUB Q", out)
            compare(problems, "stack", b"Q", read_or_none(os.path.join(root, "dirstack.$$$")))
            check("dirback TMPDIR=%s" % value.replace(root, "<dir>"), problems)
            with open(os.path.join(root, "dirstack.$$$"), "wb") as f:
                f.write(b"SUB Q")

    # A scratch file that cannot be created: the stack is kept.
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        stack = os.path.join(root, "dirstack.$$$")
        with open(stack, "wb") as f:
            f.write(b"SUB Q R")
        os.mkdir(os.path.join(root, "dirstack.$0$"))
        code, out, err = run_dirback(root, root)
        problems = []
        compare(problems, "exit code", 1, code)
        compare(problems, "stdout", b"", out)
        compare(problems, "stderr", ("dirback: can't rewrite %s/dirstack.$0$: Is a directory" % root).encode(), err)
        compare(problems, "stack", b"SUB Q R", read_or_none(stack))
        check("dirback scratch file cannot be created", problems)


def run_dirback(root, tmpdir):
    """Runs dirback in root; returns (exit code, stdout, stderr)."""
    p = subprocess.run([DIRBACK], cwd=root, env=dict(os.environ, TMPDIR=tmpdir), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def peak_kb(args, env, cwd):
    """Exit code and peak resident memory of one run, output thrown away.
    GNU time measures it: a child forked from this script would count the
    script's own memory as its peak."""
    with tempfile.NamedTemporaryFile() as report, open(os.devnull, "wb") as null:
        p = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + args, env=env, cwd=cwd,
                           stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        return p.returncode, int(open(report.name).read().split()[-1])


def dirback_bad_input():
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        t = os.path.join(root, "T")
        os.mkdir(t)
        stack = os.path.join(t, "dirstack.$$$")
        scratch = os.path.join(t, "dirstack.$0$")
        empty = b"dirback: Directory stack empty"

        # TMPDIR relative to the directory dirback starts in: it still names
        # the same directory after the pop has changed to another.
        write(stack, b"SUB Q")
        code, out, err = run_dirback(root, "T")
        check("dirback relative TMPDIR", [] if (code, err, read_or_none(stack)) == (0, b"", b"Q")
              else ["got %r" % ((code, err, read_or_none(stack)),)])
        os.remove(stack)

        # A stack file that is a directory, a TMPDIR below one, a missing
        # directory, a regular file, a path too long for the host.  What is
        # there but cannot be opened is named with the reason, by the pop
        # and by the list, not taken for an empty stack.
        os.mkdir(stack)
        long_dir = os.path.join(root, "L" * 5000)
        regular = os.path.join(root, "REGULAR")
        write(regular, b"")
        cases = [("stack file is a directory", t, b"can't read " + stack.encode() + b": Is a directory"),
                 ("TMPDIR names a missing directory below one",
                  os.path.join(root, "SUB", "..", "T", "dirstack.$$$", "x"), None),
                 ("TMPDIR names a missing directory", os.path.join(root, "NONE"), None),
                 ("TMPDIR names a regular file", regular,
                  b"can't read " + regular.encode() + b"/dirstack.$$$: Not a directory"),
                 ("TMPDIR very long", long_dir,
                  b"can't read " + long_dir.encode() + b"/dirstack.$$$: File name too long")]
        for name, tmpdir, want in cases:
            code, out, err = run_dirback(root, tmpdir)
            problems = []
            compare(problems, "result", (1, b"", b"dirback: " + want if want else empty), (code, out, err))
            compare(problems, "list", (1, b"", b"dirpush: " + want) if want else (0, b"", b""),
                    run_dirpush(root, tmpdir, "-l"))
            compare(problems, "stack left as it was", True, os.path.isdir(stack))
            compare(problems, "scratch file", None, read_or_none(scratch))
            check("dirback " + name, problems)
        os.rmdir(stack)

        # NUL bytes and no blank: one top entry far too long to change to.
        nuls = b"\0" * 100000
        write(stack, nuls)
        code, out, err = run_dirback(root, t)
        problems = []
        compare(problems, "result", (1, b"dirback: can't change path"), (code, err))
        compare(problems, "stdout", nuls + b" ", out)
        compare(problems, "stack", nuls, read_or_none(stack))
        check("dirback stack file of NUL bytes", problems)

        # A huge stack: streamed through, memory stays as for a small one.
        env = dict(os.environ, TMPDIR=t)
        write(stack, b"SUB Q R")
        code, small = peak_kb([DIRBACK], env, root)
        chunk = (b"x" * 1023 + b" ") * 1024
        with open(stack, "wb") as f:
            f.write(b"SUB ")
            for _ in range(100):
                f.write(chunk)
        size = os.path.getsize(stack)
        code, big = peak_kb([DIRBACK], env, root)
        problems = []
        compare(problems, "exit code", 0, code)
        compare(problems, "remainder", size - 4, os.path.getsize(stack))
        if big > small + 1024:
            problems.append("peak memory %d KB for %d MB, %d KB for a small stack" % (big, size >> 20, small))
        check("dirback 100 MB stack in flat memory (%d KB, small %d KB)" % (big, small), problems)
        os.remove(stack)


def concurrent_pops(workers=4, entries=100):
    """Several dirback processes pop one stack at once: each entry once."""
    with tempfile.TemporaryDirectory() as root:
        names = ["D%03d" % i for i in range(entries)]
        for n in names:
            os.mkdir(os.path.join(root, n))
        t = os.path.join(root, "T")
        os.mkdir(t)
        write(os.path.join(t, "dirstack.$$$"), " ".join(names).encode())
        popped = []
        lock = threading.Lock()

        def worker():
            while True:
                code, out, err = run_dirback(root, t)
                if code != 0:
                    if err != b"dirback: Directory stack empty":
                        with lock:
                            popped.append("error: %r" % err)
                    return
                with lock:
                    popped.append(out.split(b" ")[0].decode())

        threads = [threading.Thread(target=worker) for _ in range(workers)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
        problems = []
        lost = sorted(set(names) - set(popped))
        twice = sorted(n for n in set(popped) if popped.count(n) > 1)
        if lost or twice or len(popped) != entries:
            problems.append("lost %r, popped twice %r, %d pops" % (lost, twice, len(popped)))
        compare(problems, "files left", [], sorted(f for f in os.listdir(t) if f != "dirstack.lck"))
        check("dirback %d processes x %d entries: each popped once, none lost" % (workers, entries), problems)


def push_pop_round_trip():
    """dirpush in two directories, then two pops: last in, first out."""
    with tempfile.TemporaryDirectory() as root:
        a, b, t = (os.path.join(root, n) for n in ("A", "B", "T"))
        for d in (a, b, t):
            os.mkdir(d)
        os.mkdir(os.path.join(root, "my dir"))
        stack = os.path.join(t, "dirstack.$$$")
        env = dict(os.environ, TMPDIR=t)
        problems = []
        for d in (a, b):
            p = subprocess.run([DIRPUSH], cwd=d, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            compare(problems, "push in " + d, (0, b"", b""), (p.returncode, p.stdout, p.stderr))
        compare(problems, "stack after two pushes", ("%s %s " % (b, a)).encode(), read_or_none(stack))
        for d, rest in ((b, a + " "), (a, "")):
            code, out, err = run_dirback(root, t)
            compare(problems, "pop", (0, ("%s %s" % (d, rest)).encode(), b""), (code, out, err))
        compare(problems, "stack at the end", None, read_or_none(stack))
        check("dirpush and dirback round trip", problems)

        p = subprocess.run([DIRPUSH], cwd=os.path.join(root, "my dir"), env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
        problems = []
        compare(problems, "result", (0, b""), (p.returncode, p.stderr))
        compare(problems, "stack", ("%s/my\\040dir " % root).encode(), read_or_none(stack))
        check("dirpush writes a blank in a directory's name as \\040", problems)


def stack_place_cases():
    """Without TMPDIR, or with an empty one, the stack lies in the user's
    state directory, made with mode 700 when missing, and nothing is
    written to the root directory."""
    def in_root():
        return sorted(f for f in os.listdir("/") if f.startswith("dirstack."))

    with tempfile.TemporaryDirectory() as root:
        home, xdg, sub = (os.path.join(root, n) for n in ("home", "xdg", "SUB"))
        os.mkdir(sub)
        os.mkdir(home)
        state = os.path.join(home, ".local", "state", "dirstack")
        table = [
            # name, environment (None: unset), where the stack goes (None: refused), directories made 700
            ("TMPDIR unset", {"TMPDIR": None, "XDG_STATE_HOME": None}, state,
             [os.path.join(home, ".local"), os.path.join(home, ".local", "state"), state]),
            ("TMPDIR empty", {"TMPDIR": "", "XDG_STATE_HOME": ""}, state, [state]),
            ("XDG_STATE_HOME set", {"TMPDIR": None, "XDG_STATE_HOME": xdg}, os.path.join(xdg, "dirstack"),
             [xdg, os.path.join(xdg, "dirstack")]),
            ("XDG_STATE_HOME relative", {"TMPDIR": None, "XDG_STATE_HOME": "rel"}, state, [state]),
            ("neither HOME nor XDG_STATE_HOME", {"TMPDIR": None, "XDG_STATE_HOME": None, "HOME": None}, None, []),
        ]
        root_before = in_root()
        for name, changes, place, made in table:
            shutil.rmtree(os.path.join(home, ".local"), ignore_errors=True)
            shutil.rmtree(xdg, ignore_errors=True)
            env = dict(os.environ, HOME=home)
            for key, value in changes.items():
                if value is None:
                    env.pop(key, None)
                else:
                    env[key] = value
            problems = []
            push = subprocess.run([DIRPUSH], cwd=sub, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=20)
            pushed = read_or_none(os.path.join(place, "dirstack.$$$")) if place else None
            pop = subprocess.run([DIRBACK], cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=20)
            if place is None:
                compare(problems, "push", (1, b"dirpush: can't read stack"), (push.returncode, push.stderr))
                compare(problems, "pop", (1, b"dirback: can't read stack"), (pop.returncode, pop.stderr))
            else:
                compare(problems, "push", (0, b""), (push.returncode, push.stderr))
                compare(problems, "stack after the push", (sub + " ").encode(), pushed)
                for d in made:
                    compare(problems, "mode of " + d.replace(root, "<dir>"), 0o700,
                            stat.S_IMODE(os.stat(d).st_mode) if os.path.isdir(d) else None)
                compare(problems, "pop", (0, (sub + " ").encode(), b""), (pop.returncode, pop.stdout, pop.stderr))
                compare(problems, "stack after the pop", None, read_or_none(os.path.join(place, "dirstack.$$$")))
            compare(problems, "files in /", root_before, in_root())
            check("stack place, " + name, problems)

        # A place that cannot be used is named in the message, with the
        # system's reason.
        missing = os.path.join(root, "NONE")
        p = subprocess.run([DIRPUSH], cwd=sub, env=dict(os.environ, TMPDIR=missing), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
        check("dirpush TMPDIR names a missing directory",
              [] if (p.returncode, p.stderr) == (1, ("dirpush: can't lock %s/dirstack.lck: No such file or "
                                                      "directory" % missing).encode())
              else ["got %r" % ((p.returncode, p.stderr),)])


def stack_dir_variable_cases():
    """DIRSTACK_DIR names the stack's place before TMPDIR does; every
    command makes it (mode 700, its parents too) when missing, or, where it
    cannot be made, refuses with one message naming it and the reason."""
    with tempfile.TemporaryDirectory() as root:
        sub, t = os.path.join(root, "SUB"), os.path.join(root, "T")
        for d in (sub, t, os.path.join(root, "OWN")):
            os.mkdir(d)
        write(os.path.join(root, "FILE"), b"")
        # Each command on a stack "GONE", and on a place made for it: exit
        # code, standard output, standard error, the stack after (%s: where
        # it was run).
        on_stack = {"push": (0, b"", b"", b"%s GONE"), "list": (0, b"GONE\n", b"", b"GONE"),
                    "drop": (0, b"", b"", None), "pop": (1, b"GONE ", b"dirback: can't change path", b"GONE")}
        on_new = {"push": (0, b"", b"", b"%s "), "list": (0, b"", b"", None),
                  "drop": (1, b"", b"dirpush: Directory stack empty", None),
                  "pop": (1, b"", b"dirback: Directory stack empty", None)}
        commands = {"push": [DIRPUSH], "list": [DIRPUSH, "-l"], "drop": [DIRPUSH, "-d"], "pop": [DIRBACK]}
        # A refusal names the directory without a doubled or a trailing
        # "/": "%s" the program, "<dir>" the temporary directory.
        not_a_dir = "%s: can't make <dir>/FILE/DIR: Not a directory"
        table = [
            # name, DIRSTACK_DIR, where it is run, where the stack goes,
            # directories made (None: refused with the message)
            ("set, over TMPDIR", "%s/OWN", root, "OWN", []),
            ("empty: TMPDIR's place", "", root, "T", []),
            ("missing, its parent too", "%s/NEW/DIR", root, "NEW/DIR", ["NEW", "NEW/DIR"]),
            ("missing, with doubled slashes", "%s//NEW//DIR//", root, "NEW/DIR", ["NEW", "NEW/DIR"]),
            ("relative and missing", "REL", sub, "REL", None, "%s: DIRSTACK_DIR is not an absolute path: REL"),
            ("relative, dot", "./", sub, ".", None, "%s: DIRSTACK_DIR is not an absolute path: ./"),
            ("below a file", "%s/FILE/DIR", root, "FILE/DIR", None, not_a_dir),
            ("below a file, with doubled slashes", "%s/FILE//DIR//", root, "FILE/DIR", None, not_a_dir),
            ("a file", "%s/FILE", root, "FILE", None, "%s: can't make <dir>/FILE: Not a directory"),
        ]
        for name, value, cwd, place, made, *refusal in table:
            for what, program in commands.items():
                for d in ("NEW", "SUB/REL"):
                    shutil.rmtree(os.path.join(root, d), ignore_errors=True)
                stack = os.path.join(root, place, "dirstack.$$$")
                if not made and made is not None:
                    write(stack, b"GONE")
                env = dict(os.environ, TMPDIR=t, DIRSTACK_DIR=value.replace("%s", root))
                p = subprocess.run(program, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=20)
                problems = []
                if made is None:
                    want = (1, b"", (refusal[0] % os.path.basename(program[0])).replace("<dir>", root).encode())
                    compare(problems, "result", want, (p.returncode, p.stdout, p.stderr))
                    compare(problems, "made", False, os.path.exists(os.path.join(sub, "REL")))
                else:
                    code, out, err, after = (on_new if made else on_stack)[what]
                    compare(problems, "result", (code, out, err), (p.returncode, p.stdout, p.stderr))
                    compare(problems, "stack", after.replace(b"%s", cwd.encode()) if after else after,
                            read_or_none(stack))
                    for d in made:
                        d = os.path.join(root, d)
                        compare(problems, "mode of " + d, 0o700,
                                stat.S_IMODE(os.stat(d).st_mode) if os.path.isdir(d) else None)
                compare(problems, "files in TMPDIR", [], os.listdir(t) if value else [])
                check("DIRSTACK_DIR %s: %s" % (name, what), problems)
                put_stack(stack, None)
                for f in os.listdir(t):
                    os.remove(os.path.join(t, f))


def logical_pwd_cases():
    """dirpush pushes the directory as the user reached it: PWD where it is
    an absolute path to the current directory without "." or ".."
    components, else the path free of links; dirback returns there."""
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        real, t = os.path.join(root, "REAL"), os.path.join(root, "T")
        os.mkdir(real)
        os.mkdir(t)
        link = os.path.join(root, "LINK")
        os.symlink(real, link)
        os.symlink(link, os.path.join(root, "LINK2"))
        stack = os.path.join(t, "dirstack.$$$")
        table = [
            # PWD (None: unset), what is pushed
            (link, link),
            (root + "/LINK2", root + "/LINK2"),
            (root + "//LINK/", root + "//LINK/"),
            (real, real),
            (None, real),
            ("LINK", real),
            (root, real),
            (root + "/LINK/.", real),
            (root + "/REAL/../LINK", real),
            (root + "/GONE", real),
        ]
        for pwd, pushed in table:
            put_stack(stack, None)
            env = dict(os.environ, TMPDIR=t)
            env.pop("PWD")
            if pwd is not None:
                env["PWD"] = pwd
            p = subprocess.run([DIRPUSH], cwd=real, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=20)
            problems = []
            compare(problems, "push", (0, b""), (p.returncode, p.stderr))
            compare(problems, "stack", (pushed + " ").encode(), read_or_none(stack))
            check("dirpush in a directory reached as %s" % (pwd or "(PWD unset)").replace(root, "<dir>"), problems)
        # Through the shell functions, which keep the path of the link.
        put_stack(stack, None)
        p = subprocess.run(["bash", "-c", '. "$1" && cd LINK && dirpush && cd / && dirback && pwd', "bash", FUNCTIONS],
                           cwd=root, env=dict(os.environ, DIRSTACK_DIR=t,
                                              PATH=os.path.dirname(DIRBACK) + ":" + os.environ["PATH"]),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        compare(problems, "push and pop", (0, ("%s \n%s\n" % (link, link)).encode(), b""),
                (p.returncode, p.stdout, p.stderr))
        check("dirpush and dirback through a symbolic link keep the link's path", problems)


# The usage is made from the program's table of options, so the tests take
# it from the program (HOST_USAGE, SHORT_USAGE) and check its form here: the
# first line names every option, and the lines below stand literally, each
# whole, for the options there are; an option added to the table adds its
# line and changes none of these.
USAGE_START = b"usage: dirpush [[--] dir | -l | -v | -d [n] | -r n | -b n | -c | "
USAGE_FIRST_END = b" | -h]\n"
USAGE_PLAIN = (b"  (none)           put the current directory on top of the directory stack\n"
               b"  dir              put it there and change to dir\n"
               b"  -l, --list       list the stack, the top entry first, one entry a line\n"
               b"  -v, --verbose    list it with each entry's number, 0 for the top\n"
               b"  -d, --drop [n]   drop entry n (0, the top, without n)\n"
               b"  -r, --rotate n   bring entry n to the top, for the next dirback\n"
               b"  -b, --back n     change to entry n and take it off, as dirback does the\n"
               b"                   top, and show the stack as dirback does\n"
               b"  -c, --clear      clear the stack\n")
USAGE_END = (b"  -h, --help       show this text\n"
             b"Only dir and -b change directory.\n")
HOST_USAGE = subprocess.run([DIRPUSH, "-h"], capture_output=True, timeout=20).stdout
SHORT_USAGE = HOST_USAGE[:HOST_USAGE.find(b"\n") + 1] + b"dirpush -h shows more.\n"


def usage_form():
    """The form of dirpush's usage (see USAGE_START)."""
    first = HOST_USAGE[:HOST_USAGE.find(b"\n") + 1]
    problems = []
    if not (first.startswith(USAGE_START) and first.endswith(USAGE_FIRST_END)):
        problems.append("first line %r: want %r ... %r" % (first, USAGE_START, USAGE_FIRST_END))
    if not HOST_USAGE[len(first):].startswith(USAGE_PLAIN):
        problems.append("the lines after the first: want %r, got %r" % (USAGE_PLAIN, HOST_USAGE[len(first):]))
    if not HOST_USAGE.endswith(USAGE_END):
        problems.append("the end: want %r, got %r" % (USAGE_END, HOST_USAGE))
    check("dirpush's usage: the option lines as the table gives them", problems)


def answer_file_cases():
    """Asked to answer on a file that the shell opened by a name for that
    one call, dirpush and dirback remove the name at once and leave the
    file's descriptor at its start, where the shell reads the directory;
    where the name leads elsewhere by a link, they write nothing there,
    remove nothing and answer no one."""
    root = tempfile.mkdtemp()
    os.mkdir(os.path.join(root, "A"))
    os.mkdir(os.path.join(root, "T"))
    script = ('{ DIRSTACK_CD_FD=3 DIRSTACK_CD_FILE=$1 "$2" A >/dev/null; echo "$?"; cat <&3; echo; } 3<>"$1"; '
              'ls "${1%/*}"')
    env = dict(os.environ, TMPDIR=os.path.join(root, "T"))
    problems = []
    try:
        for program, word in ((DIRPUSH, "A"), (DIRBACK, "")):
            p = subprocess.run(["sh", "-c", script.replace(" A ", " %s " % word), "sh",
                                os.path.join(root, "answer"), program],
                               cwd=root, env=env, capture_output=True, timeout=20)
            compare(problems, os.path.basename(program), (b"0\n./A/.\nA\nT\n" if word else
                                                          b"0\n%s/.\nA\nT\n" % root.encode(), b""),
                    (p.stdout, p.stderr))
        if os.path.lexists(os.path.join(root, "answer")):
            os.remove(os.path.join(root, "answer"))
        write(os.path.join(root, "other"), b"")
        os.symlink("other", os.path.join(root, "answer"))
        p = subprocess.run(["sh", "-c", script, "sh", os.path.join(root, "answer"), DIRPUSH],
                           cwd=root, env=env, capture_output=True, timeout=20)
        compare(problems, "a link in the name's place", (b"0\n\nA\nT\nanswer\nother\n", b""),
                (p.stdout, p.stderr))
        compare(problems, "the file the link leads to", b"", read_or_none(os.path.join(root, "other")))
    finally:
        shutil.rmtree(root)
    check("dirpush and dirback answer on a file the shell opened by name, and remove that name", problems)


def put_stack(path, data):
    """Writes the stack file, or removes it for data None."""
    if data is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        write(path, data)


def run_dirpush(cwd, tmpdir, *args):
    """Runs dirpush in cwd; returns (exit code, stdout, stderr)."""
    p = subprocess.run([DIRPUSH] + list(args), cwd=cwd, env=dict(os.environ, TMPDIR=tmpdir),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    return p.returncode, p.stdout, p.stderr


def directory_of_length(root, length):
    """Makes a directory below root whose full name is length bytes long,
    of nested names of up to 200 bytes; returns its name."""
    names, left = [], length - len(root)
    letter = ord("a")
    while left > 0:
        take = min(200, left - 1)
        if left - 1 - take == 1:    # never leave room for a name of nothing
            take -= 1
        names.append(chr(letter) * take)
        letter = letter + 1 if letter < ord("z") else ord("a")
        left -= take + 1
    path = os.path.join(root, *names)
    os.makedirs(path)
    assert len(path.encode()) == length, (len(path), length)
    return path


def long_entries():
    """On a host an entry may be as long as a path: pushed from directories
    of 79, 80, 200 and 4000 bytes and popped back to them."""
    for length in (79, 80, 200, 4000, os.pathconf("/", "PC_PATH_MAX") - 1):
        with tempfile.TemporaryDirectory() as root:
            t = os.path.join(root, "T")
            os.mkdir(t)
            stack = os.path.join(t, "dirstack.$$$")
            deep = directory_of_length(root, length)
            problems = []
            compare(problems, "push", (0, b"", b""), run_dirpush(deep, t))
            compare(problems, "stack", deep.encode() + b" ", read_or_none(stack))
            compare(problems, "list", (0, deep.encode() + b"\n", b""), run_dirpush(root, t, "-l"))
            # The pop through the shell function, which changes the
            # shell's own directory to the entry.
            p = subprocess.run(["bash", "-c", '. "$1" && dirback && pwd -P', "bash", FUNCTIONS], cwd=root,
                               env=dict(os.environ, DIRSTACK_DIR=t,
                                        PATH=os.path.dirname(DIRBACK) + ":" + os.environ["PATH"]),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            compare(problems, "pop", (0, (deep + " \n" + deep + "\n").encode(), b""),
                    (p.returncode, p.stdout, p.stderr))
            compare(problems, "stack after the pop", None, read_or_none(stack))
            # A stack of such entries, popped one after the other.
            write(stack, (deep + " " + deep + " " + root).encode())
            for rest in ((deep + " " + root).encode(), root.encode(), None):
                code, out, err = run_dirback(root, t)
                compare(problems, "pop from a stack of three", (0, b""), (code, err))
                compare(problems, "stack left", rest, read_or_none(stack))
            check("dirpush and dirback with an entry of %d bytes" % length, problems)

    # An entry of PATH_MAX bytes or more names no directory on the host:
    # refused whole, never cut short into the name of another.
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        t = os.path.join(root, "T")
        os.mkdir(t)
        stack = os.path.join(t, "dirstack.$$$")
        limit = os.pathconf("/", "PC_PATH_MAX")
        for entry in (b"SUB" + b"/." * ((limit - 3) // 2) + b"/" * ((limit - 3) % 2), b"SUB" + b"/" * 10000):
            write(stack, entry + b" Q")
            problems = []
            compare(problems, "result", (1, entry + b" ", b"dirback: can't change path"), run_dirback(root, t))
            compare(problems, "stack", entry + b" Q", read_or_none(stack))
            check("dirback refuses an entry of %d bytes" % len(entry), problems)


# Names that the stack file escapes, or that a shell would take apart: each
# is pushed, listed as the file holds it and popped back to exactly that
# directory (no other directory of a similar name exists, so a pop to the
# wrong one fails).
ESCAPED_NAMES = (
    (b"a b", b"a\\040b"),
    (b"two  blanks", b"two\\040\\040blanks"),
    (b"tab\tbed", b"tab\\011bed"),
    (b"line\nfeed", b"line\\012feed"),
    (b"carriage\rreturn", b"carriage\\015return"),
    (b"ctrl\x1az", b"ctrl\\032z"),
    (b"esc\x1b", b"esc\\033"),
    (b"delete\x7f", b"delete\\177"),
    (b"back\\slash", b"back\\134slash"),
    (b"\\040", b"\\134040"),
    (b"-dash", b"-dash"),
    (b"*", b"*"),
    (b"$HOME", b"$HOME"),
    (b"not \xff\xfe utf-8 \xe9", b"not\\040\xff\xfe\\040utf-8\\040\xe9"),
    (b" lead and trail ", b"\\040lead\\040and\\040trail\\040"),
)


def escaped_names():
    """On a host any name a directory may have is pushed, escaped in the
    file as a backslash and three octal digits, and popped back."""
    with tempfile.TemporaryDirectory() as root:
        broot = root.encode()
        t = os.path.join(root, "T")
        os.mkdir(t)
        stack = os.path.join(t, "dirstack.$$$")
        for name, stored in ESCAPED_NAMES:
            d = os.path.join(broot, name)
            os.mkdir(d)
            put_stack(stack, b"/tmp")
            problems = []
            compare(problems, "push", (0, b"", b""), run_dirpush(d, t))
            entry = broot + b"/" + stored
            compare(problems, "stack", entry + b" /tmp", read_or_none(stack))
            compare(problems, "list", (0, entry + b"\n/tmp\n", b""), run_dirpush(root, t, "-l"))
            compare(problems, "numbered", (0, b" 0  " + entry + b"\n 1  /tmp\n", b""), run_dirpush(root, t, "-v"))
            compare(problems, "pop", (0, entry + b" /tmp", b""), run_dirback(root, t))
            compare(problems, "stack after the pop", b"/tmp", read_or_none(stack))
            # dirback changes only its own directory: it must be able to
            # change to the name, and to no other.
            put_stack(stack, entry + b" /tmp")
            os.rmdir(d)
            compare(problems, "pop once the directory is gone", (1, b"dirback: can't change path"),
                    run_dirback(root, t)[::2])
            check("dirpush and dirback with a directory named %r" % name, problems)

        # What the file holds decodes only as a backslash and three octal
        # digits up to \377; \000 would be a NUL, which no name holds.
        for name in (b"q\\400", b"q\\477", b"q\\777", b"q\\000", b"q\\12", b"q\\", b"q\\9ab", b"q\\1x2"):
            d = os.path.join(broot, name)
            os.mkdir(d)
            put_stack(stack, d + b" /tmp")
            problems = []
            compare(problems, "pop", (0, d + b" /tmp", b""), run_dirback(root, t))
            check("dirback takes %r as it stands" % name, problems)
            os.rmdir(d)

        # A stack written by hand, or before names were escaped: the
        # escapes decode, any other byte is itself.
        os.mkdir(os.path.join(root, "x y"))
        put_stack(stack, broot + b"/x\\040y")
        compare_check = []
        compare(compare_check, "pop", (0, broot + b"/x\\040y ", b""), run_dirback(root, t))
        check("dirback decodes \\040 in an entry written by hand", compare_check)

        # The longest name the host allows still fits, escaped four times
        # over in the file.
        limit = os.pathconf("/", "PC_NAME_MAX")
        d = os.path.join(broot, b" " * limit)
        os.mkdir(d)
        put_stack(stack, None)
        problems = []
        compare(problems, "push", (0, b"", b""), run_dirpush(d, t))
        compare(problems, "stack", broot + b"/" + b"\\040" * limit + b" ", read_or_none(stack))
        compare(problems, "pop", 0, run_dirback(root, t)[0])
        check("dirpush and dirback with a name of %d blanks" % limit, problems)


def dirpush_options():
    """dirpush -l, -d and -h on the host; everything else is refused with
    the usage on standard error."""
    with tempfile.TemporaryDirectory() as root:
        t = os.path.join(root, "T")
        os.mkdir(t)
        stack = os.path.join(t, "dirstack.$$$")
        scratch = os.path.join(t, "dirstack.$0$")
        for args in (["-h"], ["--help"]):
            problems = []
            compare(problems, "result", (0, HOST_USAGE, b""), run_dirpush(root, t, *args))
            compare(problems, "no stack made", [], os.listdir(t))
            check("dirpush %s" % " ".join(args), problems)
        # What is wrong, on a line of its own, then the short usage.
        for args, what in ((["-?"], b"dirpush: unknown option -?"), (["-L"], b"dirpush: unknown option -L"),
                           (["--LIST"], b"dirpush: unknown option --LIST"), (["-l", "-d"], b"dirpush: too many words"),
                           (["-ld"], b"dirpush: unknown option -ld"), (["--lis"], b"dirpush: unknown option --lis"),
                           (["--list=1"], b"dirpush: unknown option --list=1"), (["-"], b"dirpush: unknown option -"),
                           (["-l", "extra"], b"dirpush: too many words"), (["-d", "x"], b"dirpush: bad number x"),
                           (["-d", "-1"], b"dirpush: bad number -1"), (["-d", "32768"], b"dirpush: bad number 32768"),
                           (["-d", "1", "2"], b"dirpush: too many words"), (["-r"], b"dirpush: n missing"),
                           (["-r", ""], b"dirpush: n missing"), (["-c", "1"], b"dirpush: too many words"),
                           (["-v", "0"], b"dirpush: too many words"), (["-D", "1"], b"dirpush: unknown option -D"),
                           (["--", "a", "b"], b"dirpush: too many words"), (["x", "y"], b"dirpush: too many words"),
                           (["-b"], b"dirpush: n missing"), (["--back", "9x"], b"dirpush: bad number 9x"),
                           (["-b", "1", "2"], b"dirpush: too many words")):
            write(stack, b"/ /tmp")
            problems = []
            compare(problems, "result", (1, b"", what + b"\n" + SHORT_USAGE), run_dirpush(root, t, *args))
            compare(problems, "stack", b"/ /tmp", read_or_none(stack))
            compare(problems, "scratch file", None, read_or_none(scratch))
            check("dirpush %r is refused: %s" % (args, what.decode()), problems)
        os.remove(stack)

        table = [
            # stack before, list output
            (None, b""),
            (b"", b""),
            (b"/a", b"/a\n"),
            (b"/a ", b"/a\n"),
            (b"/a /b/c /", b"/a\n/b/c\n/\n"),
            (b"/a  /b", b"/a\n\n/b\n"),
            (b"/a /b\r\n", b"/a\n/b\n\n"),
            (b"/a /b\x1a/c", b"/a\n/b\n"),
            ((b"x" * 40000 + b" ") * 3, (b"x" * 40000 + b"\n") * 3),
        ]
        for before, listed in table:
            for flag in ("-l", "--list"):
                put_stack(stack, before)
                problems = []
                compare(problems, "result", (0, listed, b""), run_dirpush(root, t, flag))
                compare(problems, "stack", before, read_or_none(stack))
                compare(problems, "scratch file", None, read_or_none(scratch))
                check("dirpush %s of %r" % (flag, before if before is None or len(before) < 40 else "a long stack"),
                      problems)

        drops = [
            # stack before, exit code, stderr, stack after
            (b"/gone /tmp /", 0, b"", b"/tmp /"),
            (b"/gone /tmp", 0, b"", b"/tmp"),
            (b"/gone", 0, b"", None),
            (b"/gone ", 0, b"", None),
            (b" /tmp", 0, b"", b"/tmp"),
            (b"/a /b\nc", 0, b"", b"/b\r\nc"),
            (None, 1, b"dirpush: Directory stack empty", None),
            (b"", 1, b"dirpush: Directory stack empty", b""),
        ]
        for before, code, err, after in drops:
            for flag in ("-d", "--drop"):
                put_stack(stack, before)
                problems = []
                compare(problems, "result", (code, b"", err), run_dirpush(root, t, flag))
                compare(problems, "stack", after, read_or_none(stack))
                compare(problems, "scratch file", None, read_or_none(scratch))
                if before is not None:
                    compare(problems, "lock file", True, os.path.exists(os.path.join(t, "dirstack.lck")))
                check("dirpush %s of %r" % (flag, before), problems)

        # A directory whose name the stack file holds escaped.
        escaped = root.encode() + b"/sp\\040ace\\134"
        # Each option that takes an entry's number, and the others that
        # came with them: numbered as -l lists the entries.
        options = [
            # arguments, stack before, exit code, stdout, stderr, stack after
            (["-v"], b"/a /b  /c", 0, b" 0  /a\n 1  /b\n 2  \n 3  /c\n", b"", b"/a /b  /c"),
            (["--verbose"], b"0 1 2 3 4 5 6 7 8 9 10", 0,
             b"".join(b"%2d  %d\n" % (i, i) for i in range(11)), b"", b"0 1 2 3 4 5 6 7 8 9 10"),
            (["-v"], None, 0, b"", b"", None),
            (["-d", "1"], b"/a /b /c", 0, b"", b"", b"/a /c"),
            (["-d:1"], b"/a /b /c", 0, b"", b"", b"/a /c"),
            (["--drop", "2"], b"/a /b /c", 0, b"", b"", b"/a /b "),
            (["-d", "0"], b"/a", 0, b"", b"", None),
            (["-d", "3"], b"/a /b /c", 1, b"", b"dirpush: no entry 3", b"/a /b /c"),
            (["-d", "3"], None, 1, b"", b"dirpush: Directory stack empty", None),
            (["-r", "2"], b"/a /b /c", 0, b"", b"", b"/c /a /b "),
            (["--rotate", "1"], b"/a /b\\040x /c", 0, b"", b"", b"/b\\040x /a /c"),
            (["-r:0"], b"/a /b", 0, b"", b"", b"/a /b"),
            (["-r", "2"], b"/a /b", 1, b"", b"dirpush: no entry 2", b"/a /b"),
            (["-r", "32767"], b"/a /b", 1, b"", b"dirpush: no entry 32767", b"/a /b"),
            (["-r", "0"], b"/a", 0, b"", b"", b"/a "),
            (["-c"], b"/a /b", 0, b"", b"", None),
            (["--clear"], None, 0, b"", b"", None),
            (["/L"], b"/a", 1, b"", b"dirpush: can't change path /L: No such file or directory", b"/a"),
            (["/nonexistent dir"], b"/a", 1, b"", b"dirpush: can't change path /nonexistent dir: No such file or "
             b"directory", b"/a"),
            (["nosuch"], b"/a", 1, b"", b"dirpush: can't change path nosuch: No such file or directory", b"/a"),
            (["T/dirstack.$$$"], b"/a", 1, b"", b"dirpush: can't change path T/dirstack.$$$: Not a directory",
             b"/a"),
            ([root], b"/a", 0, b"", b"", ("%s /a" % root).encode()),
            (["--", "-dash"], b"/a", 0, b"", b"", ("%s /a" % root).encode()),
            (["sp  ace\t"], b"/a", 0, b"", b"", ("%s /a" % root).encode()),
            (["-dash"], b"/a", 1, b"", b"dirpush: unknown option -dash\n" + SHORT_USAGE, b"/a"),
            (["--", "-gone"], b"/a", 1, b"", b"dirpush: can't change path -gone: No such file or directory", b"/a"),
            (["--"], b"/a", 0, b"", b"", ("%s /a" % root).encode()),
            # -b N: entry N, a blank and the others as dirback shows them,
            # the stack without entry N; or dirback's message and nothing
            # changed.
            (["-b", "1"], b"/gone /tmp /a", 0, b"/tmp /gone /a", b"", b"/gone /a"),
            (["--back", "2"], b"/gone /a /tmp", 0, b"/tmp /gone /a ", b"", b"/gone /a "),
            (["-b:0"], b"/tmp", 0, b"/tmp ", b"", None),
            (["-b", "1"], b"/a " + escaped + b" /b", 0, escaped + b" /a /b", b"", b"/a /b"),
            (["-b", "1"], b"/a /gone /b", 1, b"/gone ", b"dirback: can't change path", b"/a /gone /b"),
            (["-b", "3"], b"/a /b /c", 1, b"", b"dirback: no entry 3", b"/a /b /c"),
            (["-b", "0"], b"", 1, b"", b"dirback: Directory stack empty", b""),
            (["-b", "2"], None, 1, b"", b"dirback: Directory stack empty", None),
        ]
        os.mkdir(os.path.join(root, "-dash"))
        os.mkdir(os.path.join(root, "sp  ace\t"))
        os.mkdir(os.path.join(root, "sp ace\\"))
        for args, before, code, out, err, after in options:
            put_stack(stack, before)
            problems = []
            compare(problems, "result", (code, out, err), run_dirpush(root, t, *args))
            compare(problems, "stack", after, read_or_none(stack))
            compare(problems, "scratch file", None, read_or_none(scratch))
            check("dirpush %s of %r" % (" ".join(args), before), problems)

        # A stack left in the scratch file by a stopped pop: named, and
        # left alone.
        if os.path.exists(stack):
            os.remove(stack)
        write(scratch, b"/a /b")
        left = ("stack left in %s; mv it to dirstack.$$$" % scratch).encode()
        for flag in (["-l"], ["-d"], ["-v"], ["-d", "1"], ["-r", "1"], ["-c"], ["."], ["-b", "0"], None):
            problems = []
            result = run_dirback(root, t) if flag is None else run_dirpush(root, t, *flag)
            name = b"dirpush: " if flag is not None and flag[0] != "-b" else b"dirback: "
            compare(problems, "result", (1, b"", name + left), result)
            compare(problems, "files", (None, b"/a /b"), (read_or_none(stack), read_or_none(scratch)))
            check("%s with the stack left in the scratch file" % ("dirback" if flag is None else "dirpush %s" % flag),
                  problems)
        os.remove(scratch)

        # A drop waits for the lock that a pop or push holds.
        write(stack, b"/a /b")
        lock = os.path.join(t, "dirstack.lck")
        holder = subprocess.Popen(["flock", lock, "sleep", "1"])
        try:
            import time
            time.sleep(0.3)
            started = time.time()
            result = run_dirpush(root, t, "-d")
            waited = time.time() - started
        finally:
            holder.wait()
        problems = []
        compare(problems, "result", (0, b"", b""), result)
        compare(problems, "stack", b"/b", read_or_none(stack))
        if waited < 0.4:
            problems.append("did not wait for the lock (%.2f s)" % waited)
        check("dirpush -d waits for the lock", problems)

        # The scratch file cannot be made: the stack is kept.
        write(stack, b"/a /b")
        os.mkdir(scratch)
        problems = []
        compare(problems, "result", (1, b"", ("dirpush: can't rewrite %s: Is a directory" % scratch).encode()),
                run_dirpush(root, t, "-d"))
        compare(problems, "stack", b"/a /b", read_or_none(stack))
        check("dirpush -d when the scratch file cannot be made", problems)
        os.rmdir(scratch)

        # Drop, list, push and pop together: a top entry whose directory
        # is gone no longer blocks the ones below it.
        a = os.path.join(root, "A")
        os.mkdir(a)
        os.remove(stack)
        gone = os.path.join(root, "GONE")
        os.mkdir(gone)
        problems = []
        compare(problems, "push A", 0, run_dirpush(a, t)[0])
        compare(problems, "push GONE", 0, run_dirpush(gone, t)[0])
        os.rmdir(gone)
        compare(problems, "pop of GONE", (1, b"dirback: can't change path"), run_dirback(root, t)[::2])
        compare(problems, "list", (0, ("%s\n%s\n" % (gone, a)).encode(), b""), run_dirpush(root, t, "-l"))
        compare(problems, "drop", (0, b"", b""), run_dirpush(root, t, "-d"))
        compare(problems, "pop of A", (0, (a + " ").encode(), b""), run_dirback(root, t))
        compare(problems, "stack at the end", None, read_or_none(stack))
        check("dirpush -d mends a stack whose top directory is gone", problems)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


COMSPEC_SCRIPT = """#!/bin/sh
# Records what it was started with, one argument per line.
out="$BATRUN_RECORD"
printf '%s\\n' "$#" > "$out"
for a in "$@"; do printf '[%s]\\n' "$a" >> "$out"; done
printf 'MARK=%s\\n' "$BATRUN_MARK" >> "$out"
printf 'child output'
"""


def run_batrun(root, args, stdin=b"", comspec=None, stdout_file=False):
    record = os.path.join(root, "record.txt")
    if os.path.exists(record):
        os.remove(record)
    env = dict(os.environ, BATRUN_RECORD=record, BATRUN_MARK="inherited")
    env.pop("COMSPEC", None)
    if comspec is not None:
        env["COMSPEC"] = comspec
    out_path = os.path.join(root, "out.txt")
    with open(out_path, "wb") as out:
        p = subprocess.run([BATRUN] + args, cwd=root, env=env, input=stdin,
                           stdout=out if stdout_file else subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=20)
    stdout = read_or_none(out_path) if stdout_file else p.stdout
    return p.returncode, stdout, p.stderr, read_or_none(record)


def rec_of(text):
    """What the recording command processor writes when it is given text."""
    args = ("-c", "--", text)
    return ("%d\n" % len(args) + "".join("[%s]\n" % a for a in args) + "MARK=inherited\n").encode()


def batrun_cases():
    with tempfile.TemporaryDirectory() as root:
        script = os.path.join(root, "comspec.sh")
        with open(script, "w") as f:
            f.write(COMSPEC_SCRIPT)
        os.chmod(script, stat.S_IRWXU)
        plain = os.path.join(root, "plain.txt")
        with open(plain, "w") as f:
            f.write("not a program")

        rec = rec_of

        long_word = "w" * 122
        too_long = b"batrun: command line too long (at most 121 bytes)"
        none = os.path.join(root, "none")
        table = [
            # name, args, stdin, comspec, stdout, record, exit code, stderr
            ("batch file and two arguments", ["X.BAT", "A", "B"], b"", script, b"child output", rec("X.BAT A B "),
             0, b""),
            ("a word with a blank becomes two", ["X.BAT", "A B"], b"", script, b"child output", rec("X.BAT A B "),
             0, b""),
            ("text of 123 bytes runs", ["w" * 121], b"", script, b"child output", rec("w" * 121 + " "), 0, b""),
            ("text of 124 bytes is refused", [long_word], b"", script, b"", None, 1, too_long),
            ("a text starting with - is the command", ["--version", "-c"], b"", script, b"child output",
             rec("--version -c "), 0, b""),
            ("prompt, CR LF line", [], b"JOB.BAT\r\nNEXT\r\n", script, b"child output" + PROMPT, rec("JOB.BAT"),
             0, b""),
            ("prompt, empty input", [], b"", script, b"child output" + PROMPT, rec(""), 0, b""),
            ("prompt, long line cut at 71", [], b"L" * 100 + b"\n", script, b"child output" + PROMPT,
             rec("L" * 71), 0, b""),
            ("COMSPEC not set", ["X.BAT"], b"", None, b"", None, 1, b"batrun: COMSPEC not set"),
            ("COMSPEC empty", ["X.BAT"], b"", "", b"", None, 1, b"batrun: COMSPEC not set"),
            ("COMSPEC names no file", ["X.BAT"], b"", none, b"", None, 1,
             b"batrun: can't run " + none.encode() + b": No such file or directory"),
            ("COMSPEC not executable", ["X.BAT"], b"", plain, b"", None, 1,
             b"batrun: can't run " + plain.encode() + b": Permission denied"),
            ("COMSPEC is a directory", ["X.BAT"], b"", root, b"", None, 1,
             b"batrun: can't run " + root.encode() + b": Permission denied"),
            ("prompted, COMSPEC names no file", [], b"JOB\n", none, PROMPT, None, 1,
             b"batrun: can't run " + none.encode() + b": No such file or directory"),
        ]
        for name, args, stdin, comspec, want_out, want_record, want_code, want_err in table:
            code, out, err, record = run_batrun(root, args, stdin, comspec)
            problems = []
            compare(problems, "exit code", want_code, code)
            compare(problems, "stdout", want_out, out)
            compare(problems, "stderr", want_err, err)
            compare(problems, "what the command processor got", want_record, record)
            check("batrun " + name, problems)

        # A command processor that ran ends batrun with 0, whatever it did.
        code, out, err, record = run_batrun(root, ["exit", "3"], b"", "/bin/sh")
        check("batrun exit code 0 after a child that failed",
              [] if (code, out, err) == (0, b"", b"") else ["got %r" % ((code, out, err),)])

        # A real shell takes a text starting with "-" as the command, not as
        # its options: the command "-x" here is a program on the PATH.
        bin_dir = os.path.join(root, "bin")
        os.mkdir(bin_dir)
        write(os.path.join(bin_dir, "-x"), b"#!/bin/sh\nprintf 'ran %s' \"$1\"\n")
        os.chmod(os.path.join(bin_dir, "-x"), stat.S_IRWXU)
        p = subprocess.run([BATRUN, "-x", "-y"], cwd=root, env=dict(os.environ, COMSPEC="/bin/sh",
                                                                    PATH=bin_dir + ":" + os.environ["PATH"]),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        check("batrun /bin/sh runs a text that starts with -",
              [] if (p.returncode, p.stdout, p.stderr) == (0, b"ran -y", b"") else ["got %r" % ((p.returncode, p.stdout, p.stderr),)])

        # Redirected to a file, the prompt is held until the end: it follows
        # what the child wrote.
        code, out, err, record = run_batrun(root, [], b"JOB\n", script, stdout_file=True)
        problems = []
        compare(problems, "stdout", b"child output" + PROMPT, out)
        check("batrun redirected prompt follows the child", problems)

        # On a terminal every byte goes out at once: the prompt comes first.
        master, slave = pty.openpty()
        tty.setraw(slave)
        env = dict(os.environ, COMSPEC=script, BATRUN_RECORD=os.path.join(root, "record.txt"))
        p = subprocess.Popen([BATRUN], cwd=root, env=env, stdin=subprocess.PIPE,
                             stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        p.communicate(b"JOB\n", timeout=20)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        check("batrun prompt on a terminal comes first",
              [] if out == PROMPT + b"child output" else ["stdout: got %r" % out])

        # Standard input closed, or a directory: the line is empty.
        env = dict(os.environ, COMSPEC=script, BATRUN_RECORD=os.path.join(root, "record.txt"),
                   BATRUN_MARK="inherited")
        for name, stdin in (("closed", None), ("a directory", root)):
            rec = os.path.join(root, "record.txt")
            if os.path.exists(rec):
                os.remove(rec)
            fd = os.open(stdin, os.O_RDONLY) if stdin else None
            p = subprocess.run([BATRUN], cwd=root, env=env, stdin=fd, capture_output=True, timeout=20,
                               preexec_fn=(lambda: os.close(0)) if fd is None else None)
            if fd is not None:
                os.close(fd)
            problems = []
            compare(problems, "exit code", 0, p.returncode)
            compare(problems, "stderr", b"", p.stderr)
            compare(problems, "what the command processor got", rec_of(""), read_or_none(rec))
            check("batrun standard input " + name, problems)


for row in dirback_cases("host"):
    run_dirback_case(row)
dirback_extra_cases()
dirback_bad_input()
concurrent_pops()
push_pop_round_trip()
stack_place_cases()
stack_dir_variable_cases()
logical_pwd_cases()
long_entries()
escaped_names()
usage_form()
answer_file_cases()
dirpush_options()
batrun_cases()
sys.exit(summary())
