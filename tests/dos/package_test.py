#!/usr/bin/env python3
"""The DOS package as scripts/dos_package.py makes it, from copies of the
source tree in a scratch directory.

Usage: package_test.py SOURCE_DIR DOS_BUILD_DIR...

The copy is made a git checkout whose one commit is dated 3 February 2001,
so the release date cannot be mistaken for the day the test runs: the LSM's
Entered-date and the times in the zips and on the floppy image must be that
commit's.  The zip and the image must hold the same files, README.TXT at
the root, and the sources in SOURCE/BATUTILS/SOURCES.ZIP as git tracks
them; packing again must give the same bytes and leave the files alone.
A copy that is no git checkout is packed without what a build leaves, and
a tree too large for a floppy is refused.  Packed from each DOS build
given (the 8086 build, the 386 build), README.TXT, the LSM and the manual
name the CPU that build's programs need, and no other.  The examples in
the documents run on DOS 2.0, which has no CALL and no @ before a
command (tests/dos/dos_e2e.py runs those of the manual in DOSBox).
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from cases import check, compare, summary  # noqa: E402

SOURCE = os.path.abspath(sys.argv[1])
DOS_BUILDS = [os.path.abspath(d) for d in sys.argv[2:]]
DOS_BUILD = DOS_BUILDS[0]
PACKER = os.path.join(SOURCE, "scripts", "dos_package.py")
COMMIT_DATE = "2001-02-03T04:05:06+00:00"
MTOOLS = dict(os.environ, MTOOLS_SKIP_CHECK="1")
FILES = ("README.TXT", "BIN/BATRUN.COM", "BIN/DIRBACK.COM", "BIN/DIRPUSH.COM", "DOC/BATUTILS/BATUTILS.TXT",
         "DOC/BATUTILS/LICENSE.TXT", "APPINFO/BATUTILS.LSM", "SOURCE/BATUTILS/SOURCES.ZIP")


def tracked():
    out = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True, capture_output=True).stdout
    return sorted(n for n in out.decode().split("\0") if n and os.path.isfile(os.path.join(SOURCE, n)))


def copy_tree(names, target):
    for name in names:
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), os.path.join(target, name))


def pack(source, build):
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    return subprocess.run([sys.executable, PACKER, source, build, "9.8", "(here)"], env=env,
                          capture_output=True, text=True)


def new_build(root, dos_build=DOS_BUILD):
    """A build folder with the programs of dos_build and their link maps."""
    build = os.path.join(root, "build")
    os.makedirs(build)
    for name in ("BATRUN", "DIRBACK", "DIRPUSH"):
        for suffix in (".COM", ".map"):
            shutil.copy(os.path.join(dos_build, name + suffix), build)
    return build


def member(package, name):
    """The bytes of name in the zip package, or b"" when it has none."""
    return package.read(name) if name in package.namelist() else b""


def on_image(image, name):
    return subprocess.run(["mtype", "-i", image, "::/" + name], env=MTOOLS, capture_output=True).stdout


def example_lines():
    """(file, line) for each line of the examples in the documents: the
    blocks indented by six blanks in the manual, by four in README.TXT,
    README.md and doc/programs.md, and those between .EX and .EE in the
    manual pages."""
    lines = []
    for name, indent in (("doc/batutils.txt", 6), ("packaging/readme.txt", 4), ("README.md", 4),
                         ("doc/programs.md", 4)):
        with open(os.path.join(SOURCE, name), encoding="latin-1") as f:
            lines += [(name, line.strip()) for line in f if re.match(r" {%d}\S" % indent, line)]
    for name in ("man/batrun.1", "man/dirback.1", "man/dirpush.1"):
        example = False
        with open(os.path.join(SOURCE, name), encoding="latin-1") as f:
            for line in f:
                if line.startswith((".EX", ".EE")):
                    example = line.startswith(".EX")
                elif example:
                    lines.append((name, line.strip()))
    return lines


def main():
    problems = []
    lines = example_lines()
    for name, line in lines:
        if line.startswith("@") or line.split()[:1] in (["CALL"], ["call"]):
            problems.append("%s: %r needs DOS 3.3 (BATRUN runs a batch file on every DOS)" % (name, line))
    if not any(line.startswith("BATRUN") and ".BAT" in line for _, line in lines):
        problems.append("no example runs a batch file with BATRUN")
    check("the examples run on DOS 2.0: no CALL, no @", problems)

    names = tracked()
    with tempfile.TemporaryDirectory() as root:
        source = os.path.join(root, "src")
        copy_tree(names, source)
        git = ["git", "-C", source, "-c", "user.name=t", "-c", "user.email=t@t"]
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "-A"], check=True)
        subprocess.run(git + ["commit", "-q", "-m", "release"], check=True,
                       env=dict(os.environ, GIT_COMMITTER_DATE=COMMIT_DATE, GIT_AUTHOR_DATE=COMMIT_DATE))
        # Left by a build or an editor: git does not track them, nor does the package.
        os.makedirs(os.path.join(source, "build"))
        with open(os.path.join(source, "build", "junk.o"), "wb") as f:
            f.write(b"junk")
        with open(os.path.join(source, "untracked.txt"), "wb") as f:
            f.write(b"junk")
        build = new_build(root)
        run = pack(source, build)
        check("packed from a git checkout", [] if run.returncode == 0 else [run.stderr])
        package = zipfile.ZipFile(os.path.join(build, "BATUTILS.ZIP"))
        image = os.path.join(build, "BATUTILS.IMA")

        problems = []
        compare(problems, "the zip's files", sorted(FILES), sorted(package.namelist()))
        compare(problems, "the image's size", 1474560, os.path.getsize(image))
        for name in FILES:
            compare(problems, "%s on the image as in the zip" % name, True,
                    on_image(image, name) == member(package, name))
        check("the zip and the floppy image hold the same files, README.TXT at the root", problems)

        problems = []
        readme = member(package, "README.TXT")
        if b"\r\n" not in readme or readme.count(b"\n") != readme.count(b"\r\n"):
            problems.append("README.TXT is not CR LF text")
        for word in (b"BATUTILS 9.8", b"BATRUN", b"DIRPUSH", b"DIRBACK", b"DOC\\BATUTILS\\BATUTILS.TXT",
                     b"COPY A:\\BIN\\*.COM C:\\BIN", b"SET TMPDIR=C:\\TEMP"):
            if word not in readme:
                problems.append("README.TXT does not say %r" % word)
        check("README.TXT: the package, its programs, the manual and the install", problems)

        problems = []
        lsm = member(package, "APPINFO/BATUTILS.LSM").decode("latin-1")
        compare(problems, "Entered-date", True, "\r\nEntered-date:   2001-02-03\r\n" in lsm)
        for info in package.infolist():
            compare(problems, "the time of %s" % info.filename, (2001, 2, 3, 4, 5, 6), info.date_time)
        listing = subprocess.run(["mdir", "-i", image, "::/BIN"], env=MTOOLS, capture_output=True,
                                 text=True).stdout
        compare(problems, "the time on the image", True, "2001-02-03   4:05" in listing)
        check("dated by the newest commit, not by the day of the build", problems)

        problems = []
        sources = zipfile.ZipFile(io.BytesIO(member(package, "SOURCE/BATUTILS/SOURCES.ZIP")))
        compare(problems, "the files in SOURCES.ZIP", names, sources.namelist())
        for name in names:
            with open(os.path.join(SOURCE, name), "rb") as f:
                if sources.read(name) != f.read():
                    problems.append("%s is not as in the tree" % name)
        check("SOURCE/BATUTILS/SOURCES.ZIP: the files git tracks, each as it is", problems)

        problems = []
        before = {}
        for name in ("BATUTILS.ZIP", "BATUTILS.IMA"):
            with open(os.path.join(build, name), "rb") as f:
                before[name] = f.read()
        os.utime(os.path.join(build, "BATUTILS.IMA"), (1, 1))
        os.utime(os.path.join(build, "BATUTILS.ZIP"), (1, 1))
        run = pack(source, build)
        compare(problems, "packing again", 0, run.returncode)
        for name in before:
            compare(problems, "%s left alone" % name, 1, os.path.getmtime(os.path.join(build, name)))
        # A fresh build directory gives the same bytes, whatever the clock.
        again = new_build(os.path.join(root, "again"))
        pack(source, again)
        for name, data in before.items():
            with open(os.path.join(again, name), "rb") as f:
                compare(problems, "%s packed again" % name, True, f.read() == data)
        check("the same sources give the same bytes, and files are rewritten only when they change", problems)

        # No git checkout: the tree but what a build leaves.
        problems = []
        plain = os.path.join(root, "plain")
        copy_tree(names, plain)
        os.makedirs(os.path.join(plain, "build"))
        os.makedirs(os.path.join(plain, "stack", "__pycache__"))
        for junk in ("build/junk.o", "stack/__pycache__/x.pyc"):
            with open(os.path.join(plain, junk), "wb") as f:
                f.write(b"junk")
        with open(os.path.join(plain, "NOTES.TXT"), "wb") as f:
            f.write(b"notes")
        os.utime(os.path.join(plain, "NOTES.TXT"), (981173106, 981173106))      # 2001-02-03 04:05:06
        for name in names:
            os.utime(os.path.join(plain, name), (981000000, 981000000))         # 2001-02-01
        plain_build = new_build(os.path.join(root, "plainbuild"))
        run = pack(plain, plain_build)
        compare(problems, "packing a tree", 0, run.returncode)
        package = zipfile.ZipFile(os.path.join(plain_build, "BATUTILS.ZIP"))
        sources = zipfile.ZipFile(io.BytesIO(member(package, "SOURCE/BATUTILS/SOURCES.ZIP")))
        compare(problems, "the files in SOURCES.ZIP", sorted(names + ["NOTES.TXT"]), sources.namelist())
        compare(problems, "Entered-date from the newest file", True,
                "\r\nEntered-date:   2001-02-03\r\n" in member(package, "APPINFO/BATUTILS.LSM").decode("latin-1"))
        check("a tree that is no git checkout: packed without build/ and __pycache__, dated by its newest file",
              problems)

        # Each build's package names the CPU its programs need.  Which
        # build a folder holds is told here by what the packer does not
        # read: GNU ld leaves an ELF image beside each .COM of the 386 build.
        for number, dos_build in enumerate(DOS_BUILDS):
            problems = []
            cpu = "80386" if os.path.exists(os.path.join(dos_build, "BATRUN.elf")) else "8086"
            other = "8086" if cpu == "80386" else "80386"
            cpu_build = new_build(os.path.join(root, "cpu%d" % number), dos_build)
            run = pack(source, cpu_build)
            compare(problems, "packing", 0, run.returncode)
            package = zipfile.ZipFile(os.path.join(cpu_build, "BATUTILS.ZIP"))
            texts = {name: member(package, name).decode("latin-1").replace("\r\n", "\n")
                     for name in ("README.TXT", "APPINFO/BATUTILS.LSM", "DOC/BATUTILS/BATUTILS.TXT")}
            says = {
                "README.TXT": "for DOS 2.0 and later, on an\n%s or later\n" % cpu,
                "APPINFO/BATUTILS.LSM": "\nPlatforms:      DOS 2.0 or later, %s or later\n" % cpu,
                "DOC/BATUTILS/BATUTILS.TXT": "\nNeeds\n-----\n\n  DOS 2.0 or later on an %s" % cpu,
            }
            for name, text in says.items():
                compare(problems, "%s says %r" % (name, text), True, text in texts[name])
                wrong = says[name].replace(cpu, other)
                compare(problems, "%s says %r" % (name, wrong), False, wrong in texts[name])
            compare(problems, "the manual calls the programs 8086 code", cpu == "8086",
                    "The programs in this package are 8086 code" in texts["DOC/BATUTILS/BATUTILS.TXT"])
            check("packed from %s: the texts say %s or later" % (dos_build, cpu), problems)

        # More than a floppy holds: refused, with a message.
        problems = []
        with open(os.path.join(plain, "BIG.BIN"), "wb") as f:
            f.write(os.urandom(1500 * 1024))
        big_build = new_build(os.path.join(root, "bigbuild"))
        run = pack(plain, big_build)
        compare(problems, "exit code", 1, run.returncode)
        compare(problems, "message", True, "more than the 1457664 a 1.44 MB floppy holds" in run.stderr)
        compare(problems, "nothing packed", [False, False],
                [os.path.exists(os.path.join(big_build, n)) for n in ("BATUTILS.ZIP", "BATUTILS.IMA")])
        check("a package larger than a floppy is refused", problems)
    return summary()


sys.exit(main())
