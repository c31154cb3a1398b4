#!/usr/bin/env python3
"""The dirpush and dirback shell functions in an interactive bash and zsh.

Usage: shell_test.py BIN_DIR FUNCTION_FILE

Each shell runs in a tmux pane; every row below is typed at its prompt and
the screen is read back once the next prompt shows: the lines between the
command and that prompt must be exactly the ones the row expects, so a
message that runs into the prompt, or a prompt that does not start a line
of its own, fails the row.  The shells start with a fresh HOME and no
TMPDIR, as on a usual Linux login, so the stack must go to the private
directory under ~/.local/state; two more shells, each with a TMPDIR of its
own, must share that stack.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, compare, summary  # noqa: E402

BIN = os.path.abspath(sys.argv[1])
FUNCTIONS = os.path.abspath(sys.argv[2])
PROMPT = "P$"
SHELLS = {"bash": ["bash", "--norc", "--noprofile"], "zsh": ["zsh", "-f"]}
USAGE = ["usage: dirpush [[--] dir | -l | -v | -d [n] | -r n | -b n | -c | -h]",
         "  (none)           put the current directory on top of the directory stack",
         "  dir              put it there and change to dir",
         "  -l, --list       list the stack, the top entry first, one entry a line",
         "  -v, --verbose    list it with each entry's number, 0 for the top",
         "  -d, --drop [n]   drop entry n (0, the top, without n)",
         "  -r, --rotate n   bring entry n to the top, for the next dirback",
         "  -b, --back n     change to entry n and take it off, as dirback does the",
         "                   top, and show the stack as dirback does",
         "  -c, --clear      clear the stack",
         "  -h, --help       show this text",
         "Only dir and -b change directory."]
SHORT_USAGE = ["usage: dirpush [[--] dir | -l | -v | -d [n] | -r n | -b n | -c | -h]",
               "dirpush -h shows more."]


class Pane:
    """An interactive shell in a tmux pane of its own server."""

    def __init__(self, root, argv, env, socket="tmux.sock"):
        self.tmux = ["tmux", "-S", os.path.join(root, socket), "-f", "/dev/null"]
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "200", "-y", "50", "-c", root,
                                    "env", "-i"] + ["%s=%s" % kv for kv in env.items()] + argv, check=True)
        # Typed ahead of the first prompt, keys would show twice.
        deadline = time.time() + 10
        while not self.screen() and time.time() < deadline:
            time.sleep(0.05)
        self.commands = -1
        self.type("PS1='%s '" % PROMPT)

    def screen(self):
        out = subprocess.run(self.tmux + ["capture-pane", "-p", "-S", "-"], check=True,
                             capture_output=True, text=True).stdout
        lines = out.rstrip("\n").split("\n")
        while lines and lines[-1] == "":
            lines.pop()
        return lines

    def type(self, command):
        """Types command and returns the lines it put on the screen before
        the next prompt, or None when no fresh prompt came."""
        subprocess.run(self.tmux + ["send-keys", "-l", command], check=True)
        subprocess.run(self.tmux + ["send-keys", "Enter"], check=True)
        self.commands += 1
        deadline = time.time() + 10
        while True:
            lines = self.screen()
            prompts = [n for n, line in enumerate(lines) if line.startswith(PROMPT)]
            if len(prompts) > self.commands and lines[-1] == PROMPT:
                return lines[prompts[-2] + 1:prompts[-1]] if self.commands > 0 else []
            if time.time() > deadline:
                self.last_screen = lines
                return None
            time.sleep(0.05)

    def complete(self, text, tabs):
        """Types text and presses Tab tabs times; returns the screen lines
        from the line typed on, then abandons the line with Ctrl-C."""
        typed_on = len(self.screen()) - 1
        subprocess.run(self.tmux + ["send-keys", "-l", text], check=True)
        before = None
        for _ in range(tabs):
            time.sleep(0.2)
            subprocess.run(self.tmux + ["send-keys", "Tab"], check=True)
        # The completion is done once the screen stops changing.
        deadline = time.time() + 10
        while time.time() < deadline:
            time.sleep(0.2)
            lines = self.screen()
            if lines == before:
                break
            before = lines
        shown = before[typed_on:]
        subprocess.run(self.tmux + ["send-keys", "C-c"], check=True)
        deadline = time.time() + 10
        while time.time() < deadline:
            lines = self.screen()
            if lines and lines[-1] == PROMPT:
                break
            time.sleep(0.05)
        self.commands = sum(line.startswith(PROMPT) for line in lines) - 1
        return shown

    def close(self):
        """Ends the shell, and with it the tmux server."""
        subprocess.run(self.tmux + ["send-keys", "-l", "exit"], stderr=subprocess.DEVNULL)
        subprocess.run(self.tmux + ["send-keys", "Enter"], stderr=subprocess.DEVNULL)
        deadline = time.time() + 5
        while time.time() < deadline:
            if subprocess.run(self.tmux + ["has-session"], stderr=subprocess.DEVNULL).returncode != 0:
                return
            time.sleep(0.05)
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode) if os.path.isdir(path) else None


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def run_shell(name, argv):
    root = tempfile.mkdtemp()
    home, a, b, t = (os.path.join(root, d) for d in ("home", "A", "B", "T"))
    for d in (home, a, b, t):
        os.mkdir(d)
    private = os.path.join(home, ".local", "state", "dirstack")
    xdg = os.path.join(root, "xdg")
    env = {"HOME": home, "PATH": BIN + ":/usr/bin:/bin", "TERM": "screen", "LC_ALL": "C.UTF-8",
           "HISTFILE": os.path.join(root, "history")}
    pane = Pane(root, argv, env)
    # Each row: what is typed, and the lines it must show.
    rows = [
        (". '%s'" % FUNCTIONS, []),
        ("cd A; dirpush; cd ../B; dirpush; cd /", []),
        ('echo $(ls -a %s)' % private, [". .. dirstack.$$$ dirstack.lck"]),
        ("dirback", ["%s %s" % (b, a)]),
        ('echo "$? $PWD [${TMPDIR-unset}]"', ["0 %s [unset]" % b]),
        ("dirback", [a]),
        ('echo "$? $PWD"', ["0 %s" % a]),
        ("dirback", ["dirback: Directory stack empty"]),
        ("echo $?", ["1"]),
        ("printf '%%s ' %s/gone %s > %s/'dirstack.$$$'" % (root, b, private), []),
        ("dirback", ["%s/gone" % root, "dirback: can't change path", "dirback: 'dirpush -d' drops that entry"]),
        ('echo "$? $PWD"', ["1 %s" % a]),
        ("dirback extra", []),
        ('echo "$? $PWD"', ["1 %s" % a]),
        # The options of dirpush go through the function: a list, and the
        # drop of a top entry whose directory is gone, which mends the stack.
        ("dirpush -l", ["%s/gone" % root, b]),
        ("dirpush --drop; echo $?", ["0"]),
        ("dirpush --list; echo $?", [b, "0"]),
        ('dirpush -d; dirpush -l; echo "$? $PWD"', ["0 %s" % a]),
        ("dirpush -d", ["dirpush: Directory stack empty"]),
        ("dirpush -x; echo $?", ["dirpush: unknown option -x"] + SHORT_USAGE + ["1"]),
        ("dirpush -h", USAGE),
        # A directory reached through a symbolic link is pushed, and
        # popped, as the link's path.
        ("ln -s A ../LNK; cd ../LNK; dirpush; cd /; dirback", ["%s/LNK" % root]),
        ('echo "$? $PWD"; cd %s' % a, ["0 %s/LNK" % root]),
        # batrun runs its command through /bin/sh where COMSPEC is unset,
        # and the shell's COMSPEC stays unset.
        ("batrun echo run by batrun; echo \"$? [${COMSPEC-unset}]\"", ["run by batrun", "0 [unset]"]),
        ("COMSPEC=/bin/false; batrun echo no; echo \"$? $COMSPEC\"; unset COMSPEC", ["0 /bin/false"]),
        # A script has no functions, but the programs it runs share the
        # shell's stack through the DIRSTACK_DIR that the functions export.
        ('echo "$DIRSTACK_DIR"; TMPDIR=%s sh -c \'cd "$1" && dirpush\' sh %s; dirback' % (t, b), [private, b]),
        ('echo "$? $PWD"; cd ../A', ["0 %s" % b]),
        # A DIRSTACK_DIR that is missing is made; one that cannot be gets
        # one message, naming it and the reason, from every command.
        ("export DIRSTACK_DIR=%s/made/below; dirpush -l; echo $?" % root, ["0"]),
        (": > %s/file; export DIRSTACK_DIR=%s/file/below; dirpush" % (root, root),
         ["dirpush: can't make %s/file/below: Not a directory" % root]),
        ("dirpush -l; echo $?", ["dirpush: can't make %s/file/below: Not a directory" % root, "1"]),
        ("dirpush -d", ["dirpush: can't make %s/file/below: Not a directory" % root]),
        ("dirback", ["dirback: can't make %s/file/below: Not a directory" % root]),
        ("unset DIRSTACK_DIR; export XDG_STATE_HOME=%s; . '%s'; dirpush" % (xdg, FUNCTIONS), []),
        ("echo $?; cat $XDG_STATE_HOME/dirstack/'dirstack.$$$'; echo", ["0", a]),
        # A TMPDIR of the terminal's own changes nothing: the stack stays.
        ("export TMPDIR=%s; cd ..; dirpush; dirback" % t, ["%s %s" % (root, a)]),
        ("dirback", [a]),
        ("dirback", ["dirback: Directory stack empty"]),
    ]
    problems = []
    try:
        for n, (command, want) in enumerate(rows):
            got = pane.type(command)
            if got is None:
                problems.append("row %d %r: no fresh prompt; screen ends %r" % (n, command, pane.last_screen[-4:]))
                break
            compare(problems, "row %d %r" % (n, command), want, got)
            if n == 2:
                compare(problems, "mode of %s" % private, 0o700, mode(private))
    finally:
        pane.close()
    compare(problems, "mode of the XDG_STATE_HOME stack directory", 0o700, mode(os.path.join(xdg, "dirstack")))
    for made in ("made", "made/below"):
        compare(problems, "mode of the DIRSTACK_DIR made, " + made, 0o700, mode(os.path.join(root, made)))
    compare(problems, "stack left in TMPDIR", None, read(os.path.join(t, "dirstack.$$$")))
    shutil.rmtree(root)
    check("%s: dirpush and dirback functions, screen and stack place" % name, problems)


def run_two_shells(name, argv):
    """Two terminals with a TMPDIR each share one stack through the
    functions; DIRSTACK_DIR, where set, is the stack's place instead."""
    root = tempfile.mkdtemp()
    home, a, b, t1, t2, own = (os.path.join(root, d) for d in ("home", "A", "B", "T1", "T2", "OWN"))
    for d in (home, a, b, t1, t2, own):
        os.mkdir(d)
    env = {"HOME": home, "PATH": BIN + ":/usr/bin:/bin", "TERM": "screen", "LC_ALL": "C.UTF-8",
           "HISTFILE": os.path.join(root, "history")}
    first = Pane(root, argv, dict(env, TMPDIR=t1), "first.sock")
    second = Pane(root, argv, dict(env, TMPDIR=t2), "second.sock")
    # Each row: the pane, what is typed, and the lines it must show.
    rows = [
        (first, ". '%s'; cd A; dirpush; cd /" % FUNCTIONS, []),
        (second, ". '%s'; cd B; dirpush; cd /" % FUNCTIONS, []),
        (first, 'dirback; echo "$? $PWD"', ["%s %s" % (b, a), "0 %s" % b]),
        (second, 'dirback; echo "$? $PWD"', [a, "0 %s" % a]),
        (second, "export DIRSTACK_DIR=%s; cd ../B; dirpush; echo $?" % own, ["0"]),
        (first, "dirback", ["dirback: Directory stack empty"]),
        (second, 'cd /; dirback; echo "$? $PWD"', [b, "0 %s" % b]),
    ]
    problems = []
    try:
        for n, (pane, command, want) in enumerate(rows):
            got = pane.type(command)
            if got is None:
                problems.append("row %d %r: no fresh prompt; screen ends %r" % (n, command, pane.last_screen[-4:]))
                break
            compare(problems, "row %d %r" % (n, command), want, got)
            if n == 4:
                compare(problems, "stack in DIRSTACK_DIR", (b + " ").encode(), read(os.path.join(own, "dirstack.$$$")))
    finally:
        first.close()
        second.close()
    compare(problems, "files in the terminals' TMPDIRs", [], os.listdir(t1) + os.listdir(t2))
    shutil.rmtree(root)
    check("%s: two terminals with their own TMPDIR share one stack; DIRSTACK_DIR" % name, problems)


def run_completion(name, argv):
    """Completion of dirpush's options, of directories, and of the entry
    numbers after -d, -r and dirback's +, each entry shown with its
    number; and the functions' dirpush DIR and dirback +N."""
    root = tempfile.mkdtemp()
    home, a, b = (os.path.join(root, d) for d in ("home", "A", "B"))
    for d in (home, a, b):
        os.mkdir(d)
    env = {"HOME": home, "PATH": BIN + ":/usr/bin:/bin", "TERM": "screen", "LC_ALL": "C.UTF-8",
           "HISTFILE": os.path.join(root, "history")}
    pane = Pane(root, argv, env)
    problems = []
    start = "autoload -Uz compinit && compinit -u -D; " if name == "zsh" else ""
    try:
        for command in (start + ". '%s'" % FUNCTIONS, "cd A; dirpush; cd ../B; dirpush; cd .."):
            if pane.type(command) != []:
                problems.append("%r did not run cleanly" % command)
        # What is typed, how many Tabs (bash lists on the second), and what
        # the screen must show: the line as completed, or texts listed.
        table = [
            ("dirpush --he", 1, "line", "dirpush --help"),
            ("dirpush -", 2, "listed", ["-l", "--list", "-v", "--verbose", "-d", "--drop", "-r", "--rotate", "-c",
                                        "--clear", "-h", "--help"]),
            ("dirpush --drop ", 2, "listed", ["0  " + b, "1  " + a]),
            ("dirpush -d ", 2, "listed", ["0  " + b, "1  " + a]),
            ("dirpush -r ", 2, "listed", ["0  " + b, "1  " + a]),
            ("dirpush -r 1", 1, "line", "dirpush -r 1"),
            ("dirback +", 2, "listed", ["+0  " + b, "+1  " + a]),
            ("dirback +0", 1, "line", "dirback +0"),
            ("dirpush ho", 1, "line", "dirpush home/"),
        ]
        for typed, tabs, kind, want in table:
            shown = pane.complete(typed, tabs if name == "bash" else 1)
            if kind == "line":
                compare(problems, "%r Tab: the line" % typed, PROMPT + " " + want, shown[-1].rstrip() if shown else None)
            else:
                text = " ".join(shown)
                missing = [w for w in want if w not in text]
                if missing:
                    problems.append("%r Tab: %r not listed; screen %r" % (typed, missing, shown))
        # The functions' own part of dirpush DIR and dirback +N, where the
        # program has the options.
        if b"-r" in subprocess.run([os.path.join(BIN, "dirpush"), "-h"], capture_output=True).stdout:
            rows = [
                ('dirpush A; echo "$? $PWD"', ["0 %s" % a]),
                ('dirback +1; echo "$? $PWD"', ["%s %s %s" % (b, root, a), "0 %s" % b]),
                ('dirpush NONE 2>/dev/null; echo "$? $PWD"', ["1 %s" % b]),
                ('mkdir ./-x; dirpush ./-x; echo "$? $PWD"', ["0 %s/-x" % b]),
            ]
            for command, want in rows:
                compare(problems, repr(command), want, pane.type(command))
        else:
            print("skip dirpush DIR and dirback +N through the functions: the program has no -r yet")
    finally:
        pane.close()
    shutil.rmtree(root)
    check("%s: completion of dirpush's options and of entry numbers; dirpush DIR, dirback +N" % name, problems)


def run_decode(name, argv):
    """The dirback function reads the top entry as the stack file holds it:
    a backslash and three octal digits stand for a byte; any other
    backslash stays.  Each row: the entry as shown, its bytes."""
    table = [
        (b"/a\\040b", b"/a b"),
        (b"/a\\040\\040b", b"/a  b"),
        (b"/t\\011ab", b"/t\tab"),
        (b"/l\\012f\\012", b"/l\nf\n"),
        (b"/back\\134slash\\134", b"/back\\slash\\"),
        (b"-lead", b"-lead"),
        (b"/star*/dollar$HOME/%s%%/%d", b"/star*/dollar$HOME/%s%%/%d"),
        (b"/bytes\\377\\376\\303\\251", b"/bytes\xff\xfe\xc3\xa9"),
        (b"/raw\xff\xfe", b"/raw\xff\xfe"),
        (b"/old\\n\\12\\\\x\\", b"/old\\n\\12\\\\x\\"),
    ]
    problems = []
    for shown, want in table:
        p = subprocess.run(argv + ["-c", '. "$1" && _dirstack_decode "$2" && printf %s "$_dirstack_decoded"',
                                   name, FUNCTIONS, shown], capture_output=True,
                           env={"PATH": BIN + ":/usr/bin:/bin", "HOME": "/nonexistent", "LC_ALL": "C.UTF-8"})
        compare(problems, repr(shown), (want, b""), (p.stdout, p.stderr))
    check("%s: the top entry read back to its bytes" % name, problems)


def run_any_name(name, argv):
    """Directories whose names hold a blank, two blanks, a tab, a line
    feed, a backslash, a leading "-", "*", "$" and bytes that are not
    UTF-8 are pushed and popped through the functions: the shell ends up
    in exactly that directory."""
    root = tempfile.mkdtemp()
    t = os.path.join(root, "T")
    os.mkdir(t)
    names = [b"a b", b"a  b", b"a\tb", b"a\nb", b"end\n", b"back\\slash", b"back\\040", b"-lead", b"*",
             b"$HOME", b"%s", b"\xff\xfe", b"\xc3"]
    script = ('. "$1" && cd -- "$2" && dirpush && cd / && dirback >/dev/null && '
              'printf "%s\\0" "$PWD" && pwd -P && dirpush -l')
    problems = []
    try:
        probe = os.path.join(root.encode(), b"a b")
        os.mkdir(probe)
        p = subprocess.run([os.path.join(BIN, "dirpush")], cwd=probe, env={"TMPDIR": t, "PATH": "/usr/bin:/bin"},
                           capture_output=True)
        os.remove(os.path.join(t, "dirstack.$$$")) if p.returncode == 0 else None
        if p.returncode != 0:
            print("skip names with every byte through the functions: the program refuses a blank (%r)" % p.stderr)
            return
        for entry in names:
            here = os.path.join(root.encode(), entry)
            if not os.path.isdir(here):
                os.mkdir(here)
            p = subprocess.run(argv + ["-c", script, name, FUNCTIONS, here], capture_output=True,
                               env={"PATH": BIN + ":/usr/bin:/bin", "HOME": root, "LC_ALL": "C.UTF-8",
                                    "DIRSTACK_DIR": t})
            got = p.stdout.split(b"\0", 1)
            compare(problems, repr(entry), (0, here, here + b"\n", b""),
                    (p.returncode, got[0], got[1] if len(got) > 1 else None, p.stderr))
    finally:
        shutil.rmtree(root)
    check("%s: names with every byte pushed and popped through the functions" % name, problems)


def main():
    for name, argv in SHELLS.items():
        if shutil.which(argv[0]) is not None:
            run_decode(name, argv)
            run_any_name(name, argv)
        if shutil.which(argv[0]) is None or shutil.which("tmux") is None:
            check(name + " and tmux are installed (scripts/deps.sh installs them)", ["not found"])
            continue
        run_shell(name, argv)
        run_two_shells(name, argv)
        run_completion(name, argv)
    return summary()


sys.exit(main())
