#!/usr/bin/env python3
"""The dirpush and dirback shell functions in an interactive bash and zsh,
and in every other shell they serve: dash, busybox ash, mksh, ksh93, yash
and fish.

Usage: shell_test.py BIN_DIR FUNCTION_FILE [SHELL...]

With SHELL names (bash, zsh, dash, "busybox ash", mksh, ksh93, yash, fish)
only those shells are tried.

FUNCTION_FILE is share/batch-utilities/dirstack.sh; fish's functions are
found, as fish finds them once installed, in share/fish beside it.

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
# The POSIX shells source the same file; each is Debian's package of it.
POSIX_SHELLS = {"dash": ["dash"], "busybox ash": ["busybox", "ash"], "mksh": ["mksh"], "ksh93": ["ksh"],
                "yash": ["yash"]}
SHARE = os.path.dirname(os.path.dirname(FUNCTIONS))
ONLY = sys.argv[3:]
# dirpush's usage as the program gives it (host_e2e.py checks its form):
# the functions show it as it stands.
USAGE = subprocess.run([os.path.join(BIN, "dirpush"), "-h"], capture_output=True, text=True,
                       timeout=20).stdout.splitlines()
SHORT_USAGE = USAGE[:1] + ["dirpush -h shows more."]


class Pane:
    """An interactive shell in a tmux pane of its own server.  Each step
    waits for what it needs to see on the screen, with a margin that only a
    hang reaches, however loaded the machine."""

    MARGIN = 60

    def __init__(self, root, argv, env, socket="tmux.sock"):
        self.tmux = ["tmux", "-S", os.path.join(root, socket), "-f", "/dev/null"]
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "200", "-y", "50", "-c", root,
                                    "env", "-i"] + ["%s=%s" % kv for kv in env.items()] + argv, check=True)
        # Typed ahead of the first prompt, keys would show twice.
        self.wait_for(lambda lines: lines)
        self.commands = -1
        self.type("PS1='%s '" % PROMPT)

    def screen(self):
        out = subprocess.run(self.tmux + ["capture-pane", "-p", "-S", "-"], check=True,
                             capture_output=True, text=True).stdout
        lines = out.rstrip("\n").split("\n")
        while lines and lines[-1] == "":
            lines.pop()
        return lines

    def wait_for(self, awaited):
        """The screen's lines once awaited(lines) holds, or as they stand
        when the margin has passed."""
        deadline = time.time() + self.MARGIN
        while True:
            lines = self.screen()
            if awaited(lines) or time.time() > deadline:
                return lines
            time.sleep(0.05)

    def type(self, command):
        """Types command and returns the lines it put on the screen before
        the next prompt, or None when no fresh prompt came."""
        subprocess.run(self.tmux + ["send-keys", "-l", command], check=True)
        subprocess.run(self.tmux + ["send-keys", "Enter"], check=True)
        self.commands += 1

        def prompted(lines):
            return len([line for line in lines if line.startswith(PROMPT)]) > self.commands and lines[-1] == PROMPT
        lines = self.wait_for(prompted)
        if not prompted(lines):
            self.last_screen = lines
            return None
        prompts = [n for n, line in enumerate(lines) if line.startswith(PROMPT)]
        return lines[prompts[-2] + 1:prompts[-1]] if self.commands > 0 else []

    # Typed after the Tabs where the line must be read: once it shows, the
    # shell has dealt with every Tab before it.
    MARK = "@"

    def complete(self, text, tabs, awaited=None):
        """Types text, once the line shows it presses Tab tabs times, and
        waits until awaited(shown) holds for the screen lines from the line
        typed on; without awaited, types MARK and waits for it at the end
        of the line, which the caller strips.  Returns those lines, then
        abandons the line with Ctrl-C."""
        typed_on = len(self.screen()) - 1
        subprocess.run(self.tmux + ["send-keys", "-l", text], check=True)
        line = (PROMPT + " " + text).rstrip()
        self.wait_for(lambda lines: line in [shown.rstrip() for shown in lines[typed_on:]])
        for _ in range(tabs):
            subprocess.run(self.tmux + ["send-keys", "Tab"], check=True)
        if awaited is None:
            subprocess.run(self.tmux + ["send-keys", "-l", self.MARK], check=True)
            awaited = lambda shown: shown and shown[-1].rstrip().endswith(self.MARK)  # noqa: E731
        shown = self.wait_for(lambda lines: awaited(lines[typed_on:]))[typed_on:]
        subprocess.run(self.tmux + ["send-keys", "C-c"], check=True)
        lines = self.wait_for(lambda lines: lines and lines[-1] == PROMPT)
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
        ("dirback", ["%s/gone" % root, "dirback: can't change path",
                     "dirback: No such file or directory; 'dirpush -d 0' drops that entry"]),
        ('echo "$? $PWD"', ["1 %s" % a]),
        ("dirback extra", ["dirback: unknown word extra", "usage: dirback [+n]", "dirback -h shows more."]),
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
    for d in (home, a, b, os.path.join(root, "-dash")):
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
            ("dirpush --drop ", 2, "lines", ["0  " + b, "1  " + a]),
            ("dirpush -d ", 2, "lines", ["0  " + b, "1  " + a]),
            ("dirpush -r ", 2, "lines", ["0  " + b, "1  " + a]),
            ("dirpush -b ", 2, "lines", ["0  " + b, "1  " + a]),
            ("dirpush -r 1", 1, "line", "dirpush -r 1"),
            ("dirback +", 2, "lines", ["+0  " + b, "+1  " + a]),
            ("dirback +0", 1, "line", "dirback +0"),
            ("dirpush ho", 1, "line", "dirpush home/"),
            ("dirpush -- ho", 1, "line", "dirpush -- home/"),
            ("dirpush -- -da", 1, "line", "dirpush -- -dash/"),
            # An empty entry (two blanks in a row) keeps its number.
            ("printf '%%s  %%s ' %s %s > ~/.local/state/dirstack/'dirstack.$$$'" % (b, a), 0, "typed", None),
            ("dirpush -d ", 2, "lines", ["0  " + b, "2  " + a]),
            ("dirback +", 2, "lines", ["+0  " + b, "+2  " + a]),
            ("dirpush -d 2", 1, "line", "dirpush -d 2"),
            ("printf '%%s %%s ' %s %s > ~/.local/state/dirstack/'dirstack.$$$'" % (b, a), 0, "typed", None),
        ]
        for typed, tabs, kind, want in table:
            if kind == "typed":
                compare(problems, "%r typed" % typed, [], pane.type(typed))
                continue
            tabs = tabs if name == "bash" else 1
            if kind == "line":
                shown = pane.complete(typed, tabs)
                got = shown[-1].rstrip()[:-len(Pane.MARK)].rstrip() if shown else None
                compare(problems, "%r Tab: the line" % typed, PROMPT + " " + want, got)
            elif kind == "lines":
                def unlisted(shown):
                    return [w for w in want if w not in [line.strip() for line in shown]]
                shown = pane.complete(typed, tabs, lambda shown: not unlisted(shown))
                if unlisted(shown):
                    problems.append("%r Tab: %r not listed one a line; screen %r" % (typed, unlisted(shown), shown))
            else:
                def unlisted(shown):
                    return [w for w in want if w not in " ".join(shown)]
                shown = pane.complete(typed, tabs, lambda shown: not unlisted(shown))
                if unlisted(shown):
                    problems.append("%r Tab: %r not listed; screen %r" % (typed, unlisted(shown), shown))
        # The functions' own part of dirpush DIR and dirback +N.
        rows = [
            ('dirpush A; echo "$? $PWD"', ["0 %s" % a]),
            ('dirback +1; echo "$? $PWD"', ["%s %s %s" % (b, root, a), "0 %s" % b]),
            ('dirpush NONE 2>/dev/null; echo "$? $PWD"', ["1 %s" % b]),
            ('mkdir ./-x; dirpush ./-x; echo "$? $PWD"', ["0 %s/-x" % b]),
        ]
        for command, want in rows:
            compare(problems, repr(command), want, pane.type(command))
    finally:
        pane.close()
    shutil.rmtree(root)
    check("%s: completion of dirpush's options and of entry numbers; dirpush DIR, dirback +N" % name, problems)


def run_fish_completion():
    """fish completes dirpush's options, only as the first word, and the
    entries' numbers after -d, -r and -b and for dirback +, each with its
    entry's name; an empty entry keeps its number.  Each row: the line, the
    completions fish offers."""
    root = tempfile.mkdtemp()
    stack = os.path.join(root, "stack")
    os.mkdir(stack)
    with open(os.path.join(stack, "dirstack.$$$"), "wb") as f:
        f.write(b"/b  /a\\040x ")
    table = [
        ("dirpush --rot", ["--rotate\tbring entry n to the top, for the next dirback"]),
        ("dirpush -l", ["-l\tlist the stack, the top entry first, one entry a line"]),
        ("dirpush -l ", []),
        ("dirpush -l -", []),
        ("dirpush -d ", ["0\t/b", "2\t/a x"]),
        ("dirpush -r ", ["0\t/b", "2\t/a x"]),
        ("dirpush --back ", ["0\t/b", "2\t/a x"]),
        ("dirpush -b:", []),
        ("dirback +", ["+0\t/b", "+2\t/a x"]),
        ("dirback -", []),
    ]
    env = fish_env({"PATH": BIN + ":/usr/bin:/bin", "HOME": root, "LC_ALL": "C.UTF-8", "DIRSTACK_DIR": stack})
    problems = []
    for line, want in table:
        p = subprocess.run(["fish", "-c", 'complete -C "$argv[1]"', line], capture_output=True, text=True, env=env)
        compare(problems, repr(line), (want, ""), (p.stdout.splitlines(), p.stderr))
    shutil.rmtree(root)
    check("fish: completion of dirpush's options and of the entries' numbers", problems)


def run_decode(name, argv):
    """The dirback function goes to the top entry as the stack file holds
    it: a backslash and three octal digits from \\001 to \\377 stand for a
    byte, as in the programs; any other backslash stays.  Each row: the
    entry as the file holds it, the bytes of the directory's name."""
    table = [
        (b"a\\040b", b"a b"),
        (b"a\\040\\040b", b"a  b"),
        (b"t\\011ab", b"t\tab"),
        (b"l\\012f\\012", b"l\nf\n"),
        (b"back\\134slash\\134", b"back\\slash\\"),
        (b"star*/dollar$HOME/%s%%/%d", b"star*/dollar$HOME/%s%%/%d"),
        (b"bytes\\377\\376\\303\\251", b"bytes\xff\xfe\xc3\xa9"),
        (b"raw\xff\xfe", b"raw\xff\xfe"),
        (b"old\\n\\12\\\\x\\", b"old\\n\\12\\\\x\\"),
        (b"over\\477\\400\\777", b"over\\477\\400\\777"),
        (b"nul\\000x\\0000", b"nul\\000x\\0000"),
        (b"esc\\\\040", b"esc\\ "),
    ]
    root = tempfile.mkdtemp().encode()
    problems = []
    try:
        for shown, want in table:
            if name == "yash" and any(c >= 0x80 for c in want):
                continue
            os.makedirs(os.path.join(root, want), exist_ok=True)
            with open(os.path.join(root, b"dirstack.$$$"), "wb") as f:
                f.write(root + b"/" + shown + b" ")
            env = {"PATH": BIN + ":/usr/bin:/bin", "HOME": "/nonexistent", "LC_ALL": "C.UTF-8", "DIRSTACK_DIR": root}
            if name == "fish":
                p = subprocess.run(argv + ["-c", 'dirback >/dev/null; and printf %s "$PWD"'], capture_output=True,
                                   env=fish_env(env), cwd="/")
            else:
                p = subprocess.run(argv + ["-c", '. "$1" && dirback >/dev/null && printf %s "$PWD"', name, FUNCTIONS],
                                   capture_output=True, env=env, cwd="/")
            compare(problems, repr(shown), (root + b"/" + want, b""), (p.stdout, p.stderr))
    finally:
        shutil.rmtree(root)
    check("%s: the top entry popped into, to its bytes" % name, problems)


# fish's part of a script: its functions and completion from share/fish, as
# an installed fish finds them below XDG_DATA_DIRS.
def fish_env(env):
    return dict(env, XDG_DATA_DIRS=SHARE)


def run_any_name(name, argv):
    """Directories whose names hold a blank, two blanks, a tab, a line
    feed, a backslash, quotes, a leading "-", "*", "$" and bytes that are
    not UTF-8 are pushed and popped through the functions: the shell ends up
    in exactly that directory, and nothing is left in XDG_RUNTIME_DIR.  Once
    with XDG_RUNTIME_DIR, once without one.  yash holds no byte that is no
    character: it must say so and leave the stack as it was."""
    root = tempfile.mkdtemp()
    t = os.path.join(root, "T")
    run = os.path.join(root, "run")
    os.mkdir(t)
    os.mkdir(run, 0o700)
    names = [b"a b", b"a  b", b"a\tb", b"a\nb", b"end\n", b"back\\slash", b"back\\040", b"q'x", b'q"x', b"-lead",
             b"*", b"$HOME", b"%s", b"\xff\xfe", b"\xc3"]
    if name == "fish":
        script = ('cd -- $argv[1]; and dirpush; and cd /; and dirback >/dev/null; and printf "%s\\0" "$PWD"; '
                  'and pwd -P; and dirpush -l')
    else:
        script = ('. "$1" && cd -- "$2" && dirpush && cd / && dirback >/dev/null && '
                  'printf "%s\\0" "$PWD" && pwd -P && dirpush -l')
    problems = []
    try:
        for runtime in (run, None):
            for entry in names:
                here = os.path.join(root.encode(), entry)
                if not os.path.isdir(here):
                    os.mkdir(here)
                env = {"PATH": BIN + ":/usr/bin:/bin", "HOME": root, "LC_ALL": "C.UTF-8", "DIRSTACK_DIR": t}
                if runtime:
                    env["XDG_RUNTIME_DIR"] = runtime
                if name == "fish":
                    p = subprocess.run(argv + ["-c", script, here], capture_output=True, env=fish_env(env))
                else:
                    p = subprocess.run(argv + ["-c", script, name, FUNCTIONS, here], capture_output=True, env=env)
                got = p.stdout.split(b"\0", 1)
                label = "%r%s" % (entry, " (XDG_RUNTIME_DIR)" if runtime else "")
                if name == "yash" and any(c >= 0x80 for c in entry):
                    # yash cannot enter it: push it with the program.
                    subprocess.run([os.path.join(BIN, "dirpush")], cwd=here, env=env)
                    p = subprocess.run(argv + ["-c", '. "$1" && cd / && dirback; echo "$? $PWD"; dirpush -l',
                                               name, FUNCTIONS], capture_output=True, env=env)
                    compare(problems, label, (here + b" \n1 /\n" + here + b"\n",
                                              b"dirback: this shell cannot hold every byte of the name; "
                                              b"it stays here\n"),
                            (p.stdout, p.stderr))
                    # Started inside it, yash cannot leave by its cd:
                    # nothing is pushed or popped.
                    subprocess.run([os.path.join(BIN, "dirpush"), "-c"], env=env)
                    subprocess.run([os.path.join(BIN, "dirpush")], cwd=root, env=env)
                    p = subprocess.run(argv + ["-c", '. "$1"; dirpush /; echo $?; dirback; echo $?; dirpush -l',
                                               name, FUNCTIONS], capture_output=True, env=env, cwd=here)
                    cwd_refused = b"this shell cannot hold every byte of the current directory's name; it stays here\n"
                    compare(problems, label + " started inside it",
                            (b"1\n" + root.encode() + b" \n1\n" + root.encode() + b"\n",
                             b"yash: failed to set $PWD\ndirpush: " + cwd_refused + b"dirback: " + cwd_refused),
                            (p.stdout, p.stderr))
                    subprocess.run([os.path.join(BIN, "dirpush"), "-c"], env=env)
                    continue
                compare(problems, label, (0, here, here + b"\n", b""),
                        (p.returncode, got[0], got[1] if len(got) > 1 else None, p.stderr))
        compare(problems, "files left in XDG_RUNTIME_DIR", [], os.listdir(run))
        compare(problems, "files beside the stack's own", [], sorted(set(os.listdir(t)) - {"dirstack.$$$", "dirstack.$0$", "dirstack.lck"}))
    finally:
        shutil.rmtree(root)
    check("%s: names with every byte pushed and popped through the functions" % name, problems)


def run_unreached(name, argv):
    """bash's functions open a file for the program's answer before it
    starts, and the program removes it: where the program cannot be
    started, the function removes it itself and passes the failure on.
    With XDG_RUNTIME_DIR and without one, where the file goes beside the
    stack."""
    root = tempfile.mkdtemp()
    run, stack = os.path.join(root, "run"), os.path.join(root, "stack")
    os.mkdir(run, 0o700)
    os.mkdir(stack, 0o700)
    problems = []
    try:
        for runtime in (run, None):
            env = {"PATH": BIN + ":/usr/bin:/bin", "HOME": root, "LC_ALL": "C.UTF-8", "DIRSTACK_DIR": stack}
            if runtime:
                env["XDG_RUNTIME_DIR"] = runtime
            mode = " (XDG_RUNTIME_DIR)" if runtime else ""
            p = subprocess.run(argv + ["-c", '. "$1"; hash -p "$2/none/dirpush" dirpush; dirpush /; echo "$? $PWD"',
                                       name, FUNCTIONS, root], capture_output=True, env=env, cwd=root)
            compare(problems, "exit code and directory" + mode, ("127 %s\n" % root).encode(), p.stdout)
            compare(problems, "files left in XDG_RUNTIME_DIR" + mode, [], os.listdir(run))
            compare(problems, "files beside the stack" + mode, [], os.listdir(stack))
    finally:
        shutil.rmtree(root)
    check("%s: a program that cannot be started leaves no file behind" % name, problems)


def run_start(name, argv):
    """A fresh shell whose terminal has a TMPDIR of its own, and an
    XDG_STATE_HOME that is not absolute: a script pushes before the
    functions' first call, and the functions, and fish's completion, use
    the same stack, in ~/.local/state."""
    root = tempfile.mkdtemp()
    home, b, t = (os.path.join(root, d) for d in ("home", "B", "T"))
    for d in (home, b, t):
        os.mkdir(d)
    env = {"PATH": BIN + ":/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8", "TMPDIR": t, "XDG_STATE_HOME": "rel"}
    push = "sh -c 'cd \"$1\" && dirpush' sh %s; " % b
    if name == "fish":
        p = subprocess.run(argv + ["-c", push + "complete -C 'dirback +'; dirback; echo $status $PWD"],
                           capture_output=True, env=fish_env(env), cwd=root)
        want = "+0\t%s\n%s \n0 %s\n" % (b, b, b)
    else:
        p = subprocess.run(argv + ["-c", '. "$1" || exit; ' + push + 'dirback; echo "$? $PWD"', name, FUNCTIONS],
                           capture_output=True, env=env, cwd=root)
        want = "%s \n0 %s\n" % (b, b)
    problems = []
    compare(problems, "output", (want, ""), (p.stdout.decode(), p.stderr.decode()))
    compare(problems, "files in TMPDIR and in the folder named rel", ([], False),
            (os.listdir(t), os.path.exists(os.path.join(root, "rel"))))
    compare(problems, "the stack's place made", True, os.path.isdir(os.path.join(home, ".local/state/dirstack")))
    shutil.rmtree(root)
    check("%s: a script that pushes before the first call shares the stack" % name, problems)


def run_table(name, argv):
    """The functions in one script, a row at a time: push, pop, +N, a
    symbolic link, a popped directory that is gone, the exit codes, and
    each a function's own part (the "./" before a relative name, an empty
    COMSPEC, dirback's usage).  Each row: what runs, the lines it shows
    (standard error merged, after the output), its exit code and the
    directory the shell is in afterwards.  The script runs twice: with
    XDG_RUNTIME_DIR and without it."""
    root = tempfile.mkdtemp()
    stack = os.path.join(root, "stack")
    for d in ("A", "B", "a b", "-dash", "+1", "-1", "X", "CDP/X", "p\\477", "sub", "F", "50% off %s"):
        os.makedirs(os.path.join(root, d))
    os.symlink("A", os.path.join(root, "LNK"))
    r = root
    gone = os.path.join(root, "gone")
    pct = os.path.join(root, "50% off %s")
    usage = ["usage: dirback [+n]",
             "  (none)      change to the top entry of the directory stack and take it off",
             "  +n          change to entry n (0, the top) and take it off",
             "  -h, --help  show this text",
             "The stack is shown as it stood; dirpush -l lists it."]
    rows = [
        ("cd %s/A; dirpush" % r, [], 0, r + "/A"),
        ("cd %s/LNK; dirpush" % r, [], 0, r + "/LNK"),
        ("cd /; dirback", ["%s/LNK %s/A " % (r, r)], 0, r + "/LNK"),
        ("dirback >/dev/null", [], 0, r + "/A"),
        ("dirback", ["dirback: Directory stack empty"], 1, r + "/A"),
        ("dirback extra", ["dirback: unknown word extra", "usage: dirback [+n]", "dirback -h shows more."], 1,
         r + "/A"),
        ("dirpush '../a b'", [], 0, r + "/a b"),
        ("dirpush -- ../-dash", [], 0, r + "/-dash"),
        ("cd ..; dirpush -- -dash", [], 0, r + "/-dash"),
        ("cd ..; dirpush +1", [], 0, r + "/+1"),
        ("cd ..; dirpush -- -1", [], 0, r + "/-1"),
        ("cd ..; dirpush X", [], 0, r + "/X"),
        ("dirpush -l", [r, r, r, r, r + "/a\\040b", r + "/A"], 0, r + "/X"),
        ("dirback +4", ["%s/a\\040b %s %s %s %s %s/A " % (r, r, r, r, r, r)], 0, r + "/a b"),
        ("dirback +9", ["dirback: no entry 9"], 1, r + "/a b"),
        ("dirpush -l", [r, r, r, r, r + "/A"], 0, r + "/a b"),
        ("dirpush -b 4", ["%s/A %s %s %s %s " % (r, r, r, r, r)], 0, r + "/A"),
        ("dirpush -c; mkdir %s; cd %s; dirpush; cd /; rmdir %s; dirback" % (gone, gone, gone),
         [gone + " ", "dirback: can't change path",
          "dirback: No such file or directory; 'dirpush -d 0' drops that entry"], 1, "/"),
        ("dirpush -l", [gone], 0, "/"),
        ("cd %s/B; dirpush; dirback +1" % r,
         [gone + " ", "dirback: can't change path",
          "dirback: No such file or directory; 'dirpush -d 1' drops that entry"], 1, r + "/B"),
        ("dirpush -l", [r + "/B", gone], 0, r + "/B"),
        ("dirpush -c; printf '%%s ' '%s/p\\477' > '%s/dirstack.$$$'; dirback >/dev/null" % (r, stack),
         [], 0, r + "/p\\477"),
        ("dirback -h", usage, 0, r + "/p\\477"),
        ("dirback --help", usage, 0, r + "/p\\477"),
        # Words dirback does not take get one line and the short usage.
        ("dirback +x", ["dirback: bad number x", usage[0], "dirback -h shows more."], 1, r + "/p\\477"),
        ("dirback -x", ["dirback: unknown word -x", usage[0], "dirback -h shows more."], 1, r + "/p\\477"),
        # dirpush's message on a line of its own.
        ("dirpush NONE", ["dirpush: can't change path NONE: No such file or directory"], 1, r + "/p\\477"),
        # Each form of -b changes directory.
        ("dirpush -c; cd %s/A; dirpush; cd %s/B; dirpush; cd /; dirpush -b:1" % (r, r), ["%s/A %s/B " % (r, r)], 0,
         r + "/A"),
        ("cd %s/X; dirpush; cd /; dirpush --back 1" % r, ["%s/B %s/X " % (r, r)], 0, r + "/B"),
        # A "%" in a name.
        ("cd '%s'; dirpush; cd /; dirback" % pct, [pct.replace(" ", "\\040") + " " + r + "/X "], 0, pct),
        # A relative entry is the directory below the current one, whatever
        # CDPATH holds.
        ("dirpush -c; cd %s; printf 'X ' > '%s/dirstack.$$$'; dirback" % (r, stack), ["X "], 0, r + "/X"),
        # An entry that is now a file.
        ("rm -rf %s/F; mkdir %s/F; cd %s/F; dirpush; cd /; rmdir %s/F; : > %s/F; dirback" % (r, r, r, r, r),
         [r + "/F ", "dirback: can't change path", "dirback: Not a directory; 'dirpush -d 0' drops that entry"], 1,
         "/"),
        ("cd %s/sub; COMSPEC= batrun echo run by batrun" % r, ["run by batrun"], 0, r + "/sub"),
    ]
    status = "$status" if name == "fish" else "$?"
    script = "".join('echo "=== %d"; %s; printf "=== %%s %%s\\n" "$PWD" "%s"\n' % (n, command, status)
                     for n, (command, _, _, _) in enumerate(rows))
    run = os.path.join(root, "run")
    os.mkdir(run, 0o700)
    # One the user may not write, as after su (root writes it all the same).
    shut = os.path.join(root, "shut")
    os.mkdir(shut, 0o500)
    problems = []
    try:
        # With XDG_RUNTIME_DIR, with one the user may not write, and
        # without one: the functions need none, and leave nothing there.
        for runtime in (run, shut, None):
            shutil.rmtree(stack, ignore_errors=True)
            env = {"PATH": BIN + ":/usr/bin:/bin", "HOME": root, "LC_ALL": "C.UTF-8", "DIRSTACK_DIR": stack,
                   "CDPATH": os.path.join(root, "CDP")}
            if runtime:
                env["XDG_RUNTIME_DIR"] = runtime
            mode = " (XDG_RUNTIME_DIR %s)" % os.path.basename(runtime) if runtime else ""
            if name == "fish":
                p = subprocess.run(argv + ["-c", "begin; %s; end 2>&1" % script], capture_output=True,
                                   env=fish_env(env), cwd=root)
            else:
                p = subprocess.run(argv + ["-c", '. "$1" || exit; { %s} 2>&1' % script, name, FUNCTIONS],
                                   capture_output=True, env=env, cwd=root)
            out = p.stdout.decode("utf-8", "replace").split("\n")
            for n, (command, lines, code, where) in enumerate(rows):
                try:
                    start = out.index("=== %d" % n)
                    end = next(i for i in range(start + 1, len(out)) if out[i].startswith("=== /"))
                    got = (out[start + 1:end], out[end])
                except (ValueError, StopIteration):
                    got = None
                compare(problems, "row %d %r%s" % (n, command, mode), (lines, "=== %s %d" % (where, code)), got)
            if p.stderr:
                problems.append("standard error%s: %r" % (mode, p.stderr))
            compare(problems, "files beside the stack's own%s" % mode, [],
                    sorted(set(os.listdir(stack)) - {"dirstack.$$$", "dirstack.$0$", "dirstack.lck"}))
        compare(problems, "files left in XDG_RUNTIME_DIR", [], os.listdir(run))
    finally:
        shutil.rmtree(root)
    check("%s: push, pop, +N, links, a gone directory, the exit codes through the functions" % name, problems)


def main():
    for name, argv in list(SHELLS.items()) + list(POSIX_SHELLS.items()):
        if ONLY and name not in ONLY:
            continue
        if shutil.which(argv[0]) is None:
            check(name + " is installed (scripts/deps.sh installs it)", ["not found"])
            continue
        run_decode(name, argv)
        run_any_name(name, argv)
        run_table(name, argv)
        run_start(name, argv)
        if name == "bash":
            run_unreached(name, argv)
    if ONLY and "fish" not in ONLY:
        pass
    elif shutil.which("fish") is None:
        check("fish is installed (scripts/deps.sh installs it)", ["not found"])
    else:
        run_any_name("fish", ["fish"])
        run_table("fish", ["fish"])
        run_start("fish", ["fish"])
        run_fish_completion()
    for name, argv in SHELLS.items():
        if ONLY and name not in ONLY:
            continue
        if shutil.which(argv[0]) is None or shutil.which("tmux") is None:
            check(name + " and tmux are installed (scripts/deps.sh installs them)", ["not found"])
            continue
        run_shell(name, argv)
        run_two_shells(name, argv)
        run_completion(name, argv)
    return summary()


sys.exit(main())
