#!/usr/bin/env python3
"""Packs the DOS programs as FreeDOS packages are laid out, into a zip and
onto a 1.44 MB floppy image, both holding the same files:

    README.TXT                                          (CR LF line ends)
    BIN/BATRUN.COM  BIN/DIRBACK.COM  BIN/DIRPUSH.COM
    DOC/BATUTILS/BATUTILS.TXT  DOC/BATUTILS/LICENSE.TXT (CR LF line ends)
    APPINFO/BATUTILS.LSM                                (CR LF line ends)
    SOURCE/BATUTILS/SOURCES.ZIP

SOURCES.ZIP is the source tree: the files git tracks when SOURCE_DIR is a
git checkout, otherwise every file below SOURCE_DIR but build/, .git and
__pycache__, each as it is.  Many of their names (CMakeLists.txt,
dirback_cases.tsv) do not fit DOS's 8.3 names, so the tree is packed whole
into a zip of its own, where the names stay as they are, instead of being
copied file by file.

The texts that name the CPU say what the programs packed need: the
8086 build's run on an 8086 or later, the 386 build's (g++ -m16) on an
80386 or later.  Which build it is, the link map beside each program
tells, which every link writes anew: Open Watcom's linker, which links the
8086 build, names itself on its first line.  README.TXT and the
LSM take it for @CPU@; the manual in doc/batutils.txt is written for the
8086 build, and for the 386 build its "Needs" opening is replaced by
NEEDS_386.

The release date is the date of the newest commit (its committer date, in
UTC), or, outside a git checkout, of the newest source file;
SOURCE_DATE_EPOCH, when set, overrides both.  The LSM's Entered-date is
that date, and every file and folder in the zips and on the floppy image
carries that time, so the same sources always give the same bytes,
whatever the build machine's clock says.  A file is rewritten only when
its bytes change.

Usage: dos_package.py SOURCE_DIR DOS_BUILD_DIR VERSION SITE
"""
import datetime
import io
import os
import subprocess
import sys
import tempfile
import zipfile

# What mtools' "mformat -f 1440" leaves free for files and folders: 2847
# clusters of 512 bytes.
FLOPPY_FREE = 2847 * 512
SKIPPED = ("build", ".git", "__pycache__")


# What the manual says in "Needs" for the 8086 build, and for the 386
# build instead.
NEEDS_8086 = b"""\
  DOS 2.0 or later on an 8086, 8088 or any later PC.

  The programs in this package are 8086 code and run on every PC that
  runs DOS. Programs built from the sources with g++ instead (the "386
  build") use the 386's 32-bit registers: on an 8086, 8088, 80186 or
  80286 each of those only shows one line and ends with exit code 255,
  without touching a file:
"""
NEEDS_386 = b"""\
  DOS 2.0 or later on an 80386 or any later PC.

  The programs in this package are the "386 build", made from the
  sources with g++: they use the 386's 32-bit registers. On an 8086,
  8088, 80186 or 80286 each only shows one line and ends with exit code
  255, without touching a file:
"""
PROGRAMS = ("BATRUN", "DIRBACK", "DIRPUSH")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tracked_files(source):
    """The source files, relative to source, sorted: those git tracks when
    source is the top of a git checkout, else the tree but build/, .git
    and __pycache__."""
    try:
        top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"], check=True,
                             capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        top = None
    if top and os.path.samefile(top, source):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode().split("\0")
        # A file deleted but not yet committed is not packed.
        return sorted(name for name in listed if name and os.path.isfile(os.path.join(source, name))), True
    names = []
    for base, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if d not in SKIPPED]
        for name in files:
            names.append(os.path.relpath(os.path.join(base, name), source).replace(os.sep, "/"))
    return sorted(names), False


def release_time(source, names, in_git):
    """The release's time, in seconds since 1970, from the sources alone."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    if in_git:
        out = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                             capture_output=True, text=True).stdout.strip()
        if out:
            return int(out)
    return max(int(os.path.getmtime(os.path.join(source, name))) for name in names)


def zip_bytes(entries, when):
    """A zip of entries (name, bytes, mode) with every time set to when."""
    stamp = datetime.datetime.fromtimestamp(when, datetime.timezone.utc).timetuple()[:6]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            z.writestr(info, data)
    return buffer.getvalue()


def floppy_bytes(files, when):
    """A 1.44 MB floppy image made with mtools that holds files."""
    need = 0
    folders = sorted({name.rsplit("/", 1)[0] for name in files if "/" in name})
    parents = sorted({"/".join(f.split("/")[:i]) for f in folders for i in range(1, f.count("/") + 2)})
    for data in list(files.values()) + [b""] * len(parents):
        need += max(1, -(-len(data) // 512)) * 512
    if need > FLOPPY_FREE:
        sys.exit("dos_package.py: the package needs %d bytes, more than the %d a 1.44 MB floppy holds"
                 % (need, FLOPPY_FREE))
    # mtools stamps what it makes with SOURCE_DATE_EPOCH; the volume's serial
    # number, otherwise random, is taken from the same time.
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", SOURCE_DATE_EPOCH=str(when))
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "BATUTILS.IMA")
        subprocess.run(["mformat", "-i", image, "-C", "-f", "1440", "-v", "BATUTILS",
                        "-N", "%08X" % (when & 0xFFFFFFFF), "::"], check=True, env=env)
        subprocess.run(["mmd", "-i", image] + ["::/" + p for p in parents], check=True, env=env)
        for name, data in files.items():
            path = os.path.join(tmp, "file")
            with open(path, "wb") as f:
                f.write(data)
            subprocess.run(["mcopy", "-i", image, path, "::/" + name], check=True, env=env)
        return read(image)


def put(path, data):
    """Writes data to path unless path holds it already."""
    if os.path.exists(path) and read(path) == data:
        return
    with open(path + ".new", "wb") as f:
        f.write(data)
    os.replace(path + ".new", path)


def cpu_of(build):
    """The CPU the programs in build need, "8086" or "80386", or None when
    they disagree."""
    try:
        cpus = {"8086" if read(os.path.join(build, name + ".map")).startswith(b"Open Watcom Linker") else "80386"
                for name in PROGRAMS}
    except OSError as e:
        sys.exit("dos_package.py: %s: %s" % (e.filename, e.strerror))
    return cpus.pop() if len(cpus) == 1 else None


def manual(source, cpu):
    """BATUTILS.TXT for programs that need cpu, with CR LF line ends, or
    None when the manual has not the text to replace."""
    text = read(os.path.join(source, "doc", "batutils.txt"))
    if NEEDS_8086 not in text:
        return None
    return crlf(text if cpu == "8086" else text.replace(NEEDS_8086, NEEDS_386))


def main():
    source, build, version, site = sys.argv[1:5]
    names, in_git = tracked_files(source)
    when = release_time(source, names, in_git)
    date = datetime.datetime.fromtimestamp(when, datetime.timezone.utc).date().isoformat()
    cpu = cpu_of(build)
    if cpu is None:
        sys.exit("dos_package.py: %s holds programs of both the 8086 and the 386 build" % build)
    text = manual(source, cpu)
    if text is None:
        sys.exit("dos_package.py: doc/batutils.txt's \"Needs\" does not open as NEEDS_8086 says")

    def filled(path):
        return (crlf(read(os.path.join(source, path))).replace(b"@VERSION@", version.encode())
                .replace(b"@DATE@", date.encode()).replace(b"@SITE@", site.encode())
                .replace(b"@CPU@", cpu.encode()))

    sources = zip_bytes([(name, read(os.path.join(source, name)),
                          0o755 if os.stat(os.path.join(source, name)).st_mode & 0o100 else 0o644)
                         for name in names], when)
    files = {
        "README.TXT": filled("packaging/readme.txt"),
        "BIN/BATRUN.COM": read(os.path.join(build, "BATRUN.COM")),
        "BIN/DIRBACK.COM": read(os.path.join(build, "DIRBACK.COM")),
        "BIN/DIRPUSH.COM": read(os.path.join(build, "DIRPUSH.COM")),
        "DOC/BATUTILS/BATUTILS.TXT": text,
        "DOC/BATUTILS/LICENSE.TXT": crlf(read(os.path.join(source, "LICENSE"))),
        "APPINFO/BATUTILS.LSM": filled("packaging/batutils.lsm"),
        "SOURCE/BATUTILS/SOURCES.ZIP": sources,
    }
    image = floppy_bytes(files, when)
    put(os.path.join(build, "BATUTILS.ZIP"), zip_bytes([(n, d, 0o644) for n, d in files.items()], when))
    put(os.path.join(build, "BATUTILS.IMA"), image)


if __name__ == "__main__":
    main()
