#!/usr/bin/env python3
"""The figures that doc/design.md and the DOS manual quote from the DOSBox
measurement, which tests/dos/dos_e2e.py writes to measurements.txt in the
folder of the DOS build it tested (build/dos, build/dos386).

    figures.py MEASUREMENTS...           writes the measured figures into the documents
    figures.py --check MEASUREMENTS...   lists every figure that differs
    figures.py --sizes DOS_BUILD...      writes the sizes of the .COM programs of
                                         each DOS build folder (build/dos, build/dos386)
    figures.py --check-sizes DOS_BUILD...  lists every size that differs

CTest runs the check after the DOSBox tests (documents_quote_the_figures),
so a figure in the documents is never typed by hand and cannot go stale
unnoticed; the sizes, which need no DOSBox, are checked on their own
(documents_quote_the_sizes), so that a program that grew shows even when
the DOSBox tests fail.  The two
DOS builds have figures of their own: those of the g++ build for a 386 end
in "_386".
"""
import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Where each figure stands: patterns whose named groups are figures.  A
# blank in a pattern matches any run of blanks and line ends, as the text
# may be wrapped there.  Every pattern must be found at least once, so a
# reworded sentence cannot slip out of the check.
PLACES = {
    "doc/design.md": [
        r"\| `BATRUN\.COM` \| (?P<batrun>\d+) bytes \|",
        r"\| `DIRBACK\.COM` \| (?P<dirback>\d+) bytes \|",
        r"\| `DIRPUSH\.COM` \| (?P<dirpush>\d+) bytes \|",
        r"(?P<kept>\d+) paragraphs \((?P<kept_bytes>\d+) bytes\); (?P<kept_redirected>\d+)"
        r" \((?P<kept_redirected_bytes>\d+) bytes\) with standard output redirected;"
        r" (?P<kept_prompted>\d+) \((?P<kept_prompted_bytes>\d+) bytes\) with the prompt held",
        r"\| BATRUN\.COM size \| (?P<batrun>\d+) bytes \|",
        r"\| DIRBACK\.COM size \| (?P<dirback>\d+) bytes \|",
        r"\| DIRPUSH\.COM size \| (?P<dirpush>\d+) bytes \|",
        r"\| memory BATRUN keeps while its child runs \(DOSBox\), console / redirected / prompt held \|"
        r" (?P<kept>\d+) / (?P<kept_redirected>\d+) / (?P<kept_prompted>\d+) paragraphs"
        r" \((?P<kept_bytes>\d+) / (?P<kept_redirected_bytes>\d+) / (?P<kept_prompted_bytes>\d+) bytes\)",
        r"\| `BATRUN\.COM`, 386 build \| (?P<batrun_386>\d+) bytes \|",
        r"\| `DIRBACK\.COM`, 386 build \| (?P<dirback_386>\d+) bytes \|",
        r"\| `DIRPUSH\.COM`, 386 build \| (?P<dirpush_386>\d+) bytes \|",
        r"\| BATRUN\.COM size, 386 build \| (?P<batrun_386>\d+) bytes \|",
        r"\| DIRBACK\.COM size, 386 build \| (?P<dirback_386>\d+) bytes \|",
        r"\| DIRPUSH\.COM size, 386 build \| (?P<dirpush_386>\d+) bytes \|",
        r"\| memory BATRUN keeps while its child runs \(DOSBox\), 386 build, console / redirected / prompt held \|"
        r" (?P<kept_386>\d+) / (?P<kept_redirected_386>\d+) / (?P<kept_prompted_386>\d+) paragraphs"
        r" \((?P<kept_bytes_386>\d+) / (?P<kept_redirected_bytes_386>\d+) / (?P<kept_prompted_bytes_386>\d+) bytes\)",
    ],
    "doc/batutils.txt": [
        r"BATRUN keeps (?P<kept_bytes>\d+) bytes of memory \((?P<kept>\d+) paragraphs,",
    ],
}

# The figures a document quotes once for several measurements, which must
# then agree: the manual gives BATRUN one figure for the console, a
# redirected output and a held prompt.
SAME = {"doc/batutils.txt": ("kept", "kept_redirected", "kept_prompted")}


def named(f, build):
    """The figures f of a build ("8086" or "386") under their names."""
    suffix = "_386" if build == "386" else ""
    return {key + suffix: value for key, value in f.items()}


def report(f):
    """The text of measurements.txt for the figures f: one name and value
    a line."""
    return "".join("%s %d\n" % (key, value) for key, value in sorted(f.items()))


def parse(text):
    """The figures in a text that report() wrote."""
    return with_bytes({key: int(value) for key, value in (line.split() for line in text.splitlines() if line)})


def with_bytes(f):
    f = dict(f)
    for key in ("kept", "kept_redirected", "kept_prompted"):
        for suffix in ("", "_386"):
            if key + suffix in f:
                f[key + "_bytes" + suffix] = f[key + suffix] * 16
    return f


def _places(source):
    for name, patterns in PLACES.items():
        path = os.path.join(source, name)
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
        yield path, name, text, [re.compile(p.replace(" ", r"\s+")) for p in patterns]


def problems(f, source=SOURCE):
    """What in the documents differs from the figures f."""
    f = with_bytes(f)
    found = []
    for _, name, text, patterns in _places(source):
        for pattern in patterns:
            if not set(pattern.groupindex) <= set(f):
                continue        # a figure of the other build
            matches = list(pattern.finditer(text))
            if not matches:
                found.append("%s: no figure matches /%s/ (keep its wording or change scripts/figures.py)"
                             % (name, pattern.pattern))
            for m in matches:
                for key, value in m.groupdict().items():
                    if int(value) != f[key]:
                        found.append("%s line %d: %s is %s, measured %d (run scripts/figures.py, see doc/testing.md)"
                                     % (name, text.count("\n", 0, m.start(key)) + 1, key, value, f[key]))
        same = [key for key in SAME.get(name, ()) if key in f]
        if len(set(f[key] for key in same)) > 1:
            found.append("%s quotes one figure for %s, measured %s: say each"
                         % (name, ", ".join(same), ", ".join(str(f[key]) for key in same)))
    return found


def rewrite(f, source=SOURCE):
    """Writes the figures f into the documents."""
    f = with_bytes(f)
    for path, _, text, patterns in _places(source):
        for pattern in patterns:
            if not set(pattern.groupindex) <= set(f):
                continue
            # Replaced from the end, so that earlier offsets stay valid.
            for m in reversed(list(pattern.finditer(text))):
                for key in sorted(m.groupdict(), key=m.start, reverse=True):
                    text = text[:m.start(key)] + str(f[key]) + text[m.end(key):]
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)


def sizes(build_dir):
    """The sizes of the programs in a DOS build folder, named as the
    DOSBox test names them; the 386 build is the one GNU ld linked, which
    leaves an ELF image beside each program."""
    build = "386" if os.path.exists(os.path.join(build_dir, "BATRUN.elf")) else "8086"
    return named({name.lower(): os.path.getsize(os.path.join(build_dir, name.upper() + ".COM"))
                  for name in ("batrun", "dirback", "dirpush")}, build)


def main(argv):
    mode = argv[1] if argv[1:2] in (["--check"], ["--sizes"], ["--check-sizes"]) else None
    paths = argv[2:] if mode else argv[1:]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    check = mode in ("--check", "--check-sizes")
    found = []
    for path in paths:
        if not os.path.exists(path):
            found.append("%s is missing: %s" % (path, "the DOSBox test writes it" if mode in (None, "--check")
                                               else "build the DOS programs"))
            continue
        if mode in ("--sizes", "--check-sizes"):
            f = sizes(path)
        else:
            with open(path) as fh:
                f = parse(fh.read())
        if not check:
            rewrite(f)
        found += problems(f)
    for p in found:
        print(p)
    if check and not found:
        print("the documents quote the figures of %s" % " and ".join(paths))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
