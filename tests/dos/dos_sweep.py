#!/usr/bin/env python3
"""Ctrl-Break and critical errors at every DOS call of DIRBACK and DIRPUSH,
in DOSBox.

Usage: dos_sweep.py DOS_BUILD_DIR [MODES]

RAISE.COM (tests/dos/raise.asm) runs the program under test and raises one
event at its K-th call, as DOS would on a real machine: a Ctrl-Break with
the carry flag clear (mode B) or set (C), or a "drive not ready" critical
error that the user answers with Abort (A), Fail (F), Ignore (I), Retry
while the drive stays not ready and then Fail (R), or Retry once the drive
is ready (T); or one that does not allow Fail, answered Abort (X) or
Ignore (Y).  One DOSBox session runs, for each mode and each stack below,
K = 1, 2, 3, ... with the stack restored before each run and the files,
the output and the exit code kept after it, until RAISE reports that the
program made fewer than K calls.  Then every run is checked here against
the run without an event.  After a Ctrl-Break, or a Retry once the drive
is ready, the call goes on: the run must leave everything exactly as
without the event.  After the other errors it must leave

  - everything exactly as without the event; or
  - the stack file as it was, the current directories as they were, a
    message and exit code 1; or, only when the rename that puts the new
    stack in place failed,
  - no stack file, the whole new stack in the scratch file, "can't rewrite
    stack" and exit code 1 (DIRPUSH names the stack file and DOS's reason
    instead: "drive not ready", which a failed rename must keep).

A failed close of the scratch file may have left it short, so there only
the stack file as it was, "can't rewrite stack" and exit code 1 will do.

A run that the event ended after the program had touched a file is a
failure: the handlers of the program must keep it to its ordinary paths.
Only where the error does not allow Fail must the program's handler pass
the user's answer on unchanged: an Abort then ends the program where it
stands, which must leave the files as a machine stopped there would, and
an Ignore goes back to the call.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, summary  # noqa: E402
from dosbox import assemble, find, read, run_dosbox, write  # noqa: E402

DOS_BUILD = os.path.abspath(sys.argv[1])
MODES = sys.argv[2] if len(sys.argv) > 2 else "BCAFRITXY"
MODE_NAMES = {"B": "Ctrl-Break", "C": "Ctrl-Break with carry set", "A": "Abort", "R": "Retry then Fail",
              "I": "Ignore", "F": "Fail", "T": "Retry, then ready", "X": "Abort where Fail is not allowed",
              "Y": "Ignore where Fail is not allowed"}
# The answer that the program's critical-error handler must give back,
# where it must pass the user's on: Retry, Abort, Ignore.
PASSED_ON = {"T": 1, "X": 2, "Y": 0}
# More calls than any program here makes: a sweep that reaches it never ended.
K_LIMIT = 80

# A full stack: 560 bytes, more than one file buffer (512 bytes), so that
# the push reads and writes it in two pieces each.
FULL = b"C:\\WORK\\A C:\\WORK\\C " * 28
# tag, program, directory started in, stack file before (None: none),
# and what the run without an event does: exit code, stack after, current
# directory of C: and of D: after; then the words the program is given,
# if any.
FIXTURES = [
    ("1", "DIRBACK", "C:\\", b"C:\\WORK\\A ", 0, None, "C:\\WORK\\A", "D:\\"),
    ("3", "DIRBACK", "C:\\", b"C:\\WORK\\A C:\\WORK\\B C:\\WORK\\C ", 0, b"C:\\WORK\\B C:\\WORK\\C ",
     "C:\\WORK\\A", "D:\\"),
    ("M", "DIRBACK", "C:\\", b"C:\\NONE C:\\WORK\\A ", 1, b"C:\\NONE C:\\WORK\\A ", "C:\\", "D:\\"),
    ("D", "DIRBACK", "C:\\", b"D:\\WORK C:\\WORK\\A ", 0, b"C:\\WORK\\A ", "C:\\", "D:\\WORK"),
    ("E", "DIRPUSH", "C:\\WORK\\B", None, 0, b"C:\\WORK\\B ", "C:\\WORK\\B", "D:\\"),
    ("F", "DIRPUSH", "C:\\WORK\\B", FULL, 0, b"C:\\WORK\\B " + FULL, "C:\\WORK\\B", "D:\\"),
    # Back to entry 1, a pop of an entry below the top, in one step.
    ("G", "DIRPUSH", "C:\\", b"C:\\WORK\\A C:\\WORK\\B C:\\WORK\\C ", 0, b"C:\\WORK\\A C:\\WORK\\C ",
     "C:\\WORK\\B", "D:\\", "/B 1"),
]

# DOSBox creates a redirected output file even when the IF before the
# command is false: the end of a sweep is marked by a copy instead.
STEP = r"""@ECHO OFF
REM STEP MODE FIXTURE K PROGRAM DIRECTORY [WORDS]: one run, its results kept in C:\R\MF\K.
DEL C:\S\*.* > NUL
DEL C:\O\*.* > NUL
IF EXIST C:\F\%2\DIRSTACK.$$$ COPY C:\F\%2\DIRSTACK.$$$ C:\S > NUL
CD %5
C:\RAISE %1 %3 C:\O\E.TXT C:\O\X.TXT C:\%4.COM %6 %7 < C:\IN.TXT > C:\O\O.TXT
IF ERRORLEVEL 1 COPY C:\IN.TXT C:\R\%1%2\END
CD > C:\O\C.TXT
D:
CD > C:\O\D.TXT
CD \
C:
CD \
MD C:\R\%1%2\%3
COPY C:\S\*.* C:\R\%1%2\%3 > NUL
COPY C:\O\*.* C:\R\%1%2\%3 > NUL
"""


def outcome(folder):
    """What one run left: its record and its files."""
    record = read(folder, "X.TXT")
    fields = [int(x) for x in record.split()] if record else []
    if len(fields) != 7:
        return None
    keys = ("exit", "raised", "calls", "touched", "function", "ended", "answer")
    run = dict(zip(keys, fields))
    run.update(stdout=read(folder, "O.TXT"), stderr=read(folder, "E.TXT"),
               stack=read(folder, "DIRSTACK.$$$"), scratch=read(folder, "DIRSTACK.$0$"),
               cwd=((read(folder, "C.TXT") or b"").strip(), (read(folder, "D.TXT") or b"").strip()))
    return run


def scratch_close(functions):
    """Which call closes the scratch file, from the functions of the calls
    in order (K: function) of a run that rewrites the stack: the last close
    (3Eh) after the first create (3Ch) and before the delete (41h) or
    rename (56h) that follows it; or None where no scratch file is
    written."""
    creates = [k for k in sorted(functions) if functions[k] == 0x3C]
    if not creates:
        return None
    closes = []
    for k in sorted(functions):
        if k > creates[0] and functions[k] in (0x41, 0x56):
            break
        if k > creates[0] and functions[k] == 0x3E:
            closes.append(k)
    return closes[-1] if closes else None


def judge(run, plain, fixture, mode, closes_scratch=False):
    """Problems with one run that raised an event, against the run without;
    closes_scratch tells that the event met the close of the scratch file."""
    program, start, before = fixture[1:4]
    # DIRPUSH /B speaks as DIRBACK in every message.
    back = fixture[8:] and fixture[8].upper().startswith("/B")
    prefix = b"dirback: " if back else program.lower().encode() + b": "
    prefixes = (prefix,)
    # An empty scratch file holds no stack: the next pop or push cuts it anyway.
    differ = [key for key in ("exit", "stdout", "stderr", "stack", "scratch", "cwd")
              if run[key] != plain[key] and not (key == "scratch" and not run[key] and not plain[key])]
    unchanged = run["stack"] == before and run["cwd"] == (start.encode(), b"D:\\")
    if mode in PASSED_ON and run["answer"] != PASSED_ON[mode]:
        return ["the handler answered %d, not the user's %d" % (run["answer"], PASSED_ON[mode])]
    if mode == "Y":
        # After an Ignore DOS reports the call done: what the program then
        # does is no longer its handler's to decide.
        return ["ended by an Ignore"] if run["ended"] else []
    if mode == "X":
        if not run["ended"]:
            return ["went on after an Abort"]
        # One of the states that a pop or push stopped at any call leaves.
        if run["stack"] in (before, plain["stack"]) or (run["stack"] is None and run["scratch"] == plain["stack"]):
            return []
        return ["stopped with stack %r, scratch %r" % (run["stack"], run["scratch"])]
    # Where the error met the rename that puts the new stack in place,
    # DIRPUSH names the stack file and the drive that is not ready.
    if mode in "AFR" and program == "DIRPUSH" and run["function"] == 0x56:
        want = (1, prefix + b"can't rewrite C:\\S\\DIRSTACK.$$$: drive not ready", None, plain["stack"])
        got = (run["exit"], run["stderr"], run["stack"], run["scratch"])
        return [] if got == want else ["the rename failed, yet: exit %r, stderr %r, stack %.60r, scratch %.60r" % got]
    if run["ended"]:
        # Ended by the event: harmless only before any file was touched.
        if run["touched"] == 0 and unchanged and run["scratch"] is None:
            return []
        return ["ended half way (after %d disk calls)" % run["touched"]]
    if closes_scratch and mode not in "BCT":
        # A failed close may have left the scratch file short: nothing of
        # it may take the stack's place.
        want = (1, prefix + b"can't rewrite stack", before, (start.encode(), b"D:\\"))
        got = (run["exit"], run["stderr"], run["stack"], run["cwd"])
        # The programs name the file and DOS's reason.
        if run["stderr"] and run["stderr"].startswith(prefix + b"can't rewrite C:\\S\\DIRSTACK.$0$: "):
            want = (1, run["stderr"]) + want[2:]
        return [] if got == want else ["the close of the scratch file failed, yet: exit %d, stderr %r, stack %.60r, "
                                       "directories %r" % got]
    if not differ:
        return []
    if mode in "BCT":
        return ["differs from the run without the event in %s, though the call went on" % ", ".join(differ)]
    if run["exit"] == 1 and (run["stderr"] or b"").startswith(prefixes):
        if unchanged and not (before is None and run["scratch"]):
            return []
        if (run["function"] == 0x56 and run["stack"] is None and run["scratch"] == plain["stack"]
                and run["stderr"].startswith(prefix + b"can't rewrite ")):
            return []
    return ["differs from the run without the event in %s, and is no clean failure: exit %d, stderr %r, "
            "stack %r, scratch %r, directories %r" % (", ".join(differ), run["exit"], run["stderr"],
                                                       run["stack"], run["scratch"], run["cwd"])]


def main():
    with tempfile.TemporaryDirectory() as root:
        c = os.path.join(root, "c")
        d = os.path.join(root, "d")
        for folder in ("WORK\\A", "WORK\\B", "WORK\\C", "S", "O", "R"):
            os.makedirs(os.path.join(c, *folder.split("\\")))
        os.makedirs(os.path.join(d, "WORK"))
        for name in ("DIRBACK.COM", "DIRPUSH.COM"):
            shutil.copy(os.path.join(DOS_BUILD, name), os.path.join(c, name))
        assemble("raise.asm", os.path.join(c, "RAISE.COM"))
        write(os.path.join(c, "IN.TXT"), b"")
        write(os.path.join(c, "STEP.BAT"), STEP.replace("\n", "\r\n").encode("latin-1"))
        lines = ["SET TMPDIR=C:\\S"]
        for fixture in FIXTURES:
            tag, program, start, before = fixture[:4]
            os.makedirs(os.path.join(c, "F", tag))
            if before is not None:
                write(os.path.join(c, "F", tag, "DIRSTACK.$$$"), before)
            for mode in MODES:
                os.makedirs(os.path.join(c, "R", mode + tag))
                for k in range(1, K_LIMIT + 1):
                    lines.append(("IF NOT EXIST C:\\R\\%s%s\\END CALL C:\\STEP %s %s %d %s %s %s"
                                  % (mode, tag, mode, tag, k, program, start, " ".join(fixture[8:]))).rstrip())
        lines.append("ECHO END > C:\\END.TXT")
        run_dosbox(root, lines, timeout=600, core="dynamic")
        check("the session ran to its end", [] if read(c, "END.TXT") else ["END.TXT missing"])

        runs = breaks = errors = early = 0
        for fixture in FIXTURES:
            tag, program, start, before, exit_code, after, cwd_c, cwd_d = fixture[:8]
            for mode in MODES:
                folder = os.path.join(c, "R", mode + tag)
                name = "%s %s (stack %s), " % (" ".join((program,) + fixture[8:]), MODE_NAMES[mode], tag)
                done = sorted(int(k) for k in os.listdir(folder) if k.isdigit())
                if not find(folder, "END") or not done:
                    check(name + "the sweep reached its end", ["ran %d of %d calls" % (len(done), K_LIMIT)])
                    continue
                plain = outcome(os.path.join(folder, str(done[-1])))
                problems = []
                if plain is None or plain["raised"]:
                    check(name + "the run without an event", ["no run without an event: %r" % plain])
                    continue
                compare(problems, "exit code", exit_code, plain["exit"])
                compare(problems, "stack", after, plain["stack"])
                compare(problems, "directories", (cwd_c.encode(), cwd_d.encode()), plain["cwd"])
                check(name + "the run without an event", problems)
                problems = []
                runs_of = {k: outcome(os.path.join(folder, str(k))) for k in done[:-1]}
                # Only where the run without an event rewrote the stack.
                closing = None if plain["stack"] == before else \
                    scratch_close({k: run["function"] for k, run in runs_of.items() if run})
                for k in done[:-1]:
                    run = runs_of[k]
                    if run is None:
                        problems.append("k=%d: no record" % k)
                        continue
                    runs += 1
                    early += run["ended"]
                    if mode in "BC":
                        breaks += run["raised"]
                    else:
                        errors += run["raised"]
                    for p in judge(run, plain, fixture, mode, k == closing):
                        problems.append("k=%d (function %02Xh): %s" % (k, run["function"], p))
                check(name + "%d calls, an event at each" % (len(done) - 1), problems)
        print("%d runs with an event: %d Ctrl-Breaks and %d critical errors raised; %d runs ended by the "
              "event before any file was touched" % (runs, breaks, errors, early))
    return summary()


sys.exit(main())
