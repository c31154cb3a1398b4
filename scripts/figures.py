#!/usr/bin/env python3
"""The figures that README.md and the DOS manual quote from the DOSBox
measurement, which tests/dos/dos_e2e.py writes to build/dos/measurements.txt.

    figures.py MEASUREMENTS           writes the measured figures into the documents
    figures.py --check MEASUREMENTS   lists every figure that differs

The DOSBox test runs the check after each measurement, so a figure in the
documents is never typed by hand and cannot go stale unnoticed.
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
    "README.md": [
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
    ],
    "doc/batutils.txt": [
        r"BATRUN keeps (?P<kept_bytes>\d+) bytes of memory \((?P<kept>\d+) paragraphs,",
        r"or (?P<kept_redirected_bytes>\d+) bytes when its standard output is redirected",
        r"file, (?P<kept_prompted_bytes>\d+) bytes when it has prompted there",
    ],
}


def report(f):
    """The text of measurements.txt for the figures f."""
    return ("BATRUN.COM %d bytes, DIRBACK.COM %d bytes, DIRPUSH.COM %d bytes\n"
            "BATRUN keeps %d paragraphs (%d bytes) while its child runs, "
            "%d paragraphs (%d bytes) with standard output redirected, "
            "%d paragraphs (%d bytes) with the prompt held\n"
            % (f["batrun"], f["dirback"], f["dirpush"], f["kept"], f["kept"] * 16,
               f["kept_redirected"], f["kept_redirected"] * 16, f["kept_prompted"], f["kept_prompted"] * 16))


def parse(text):
    """The figures in a text that report() wrote."""
    numbers = [int(n) for n in re.findall(r"\d+", text)]
    if len(numbers) != 9:
        raise ValueError("measurements: expected 9 numbers, got %r" % text)
    return with_bytes(dict(zip(("batrun", "dirback", "dirpush", "kept", "kept_redirected", "kept_prompted"),
                               numbers[:3] + numbers[3::2])))


def with_bytes(f):
    f = dict(f)
    f["kept_bytes"] = f["kept"] * 16
    f["kept_redirected_bytes"] = f["kept_redirected"] * 16
    f["kept_prompted_bytes"] = f["kept_prompted"] * 16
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
            matches = list(pattern.finditer(text))
            if not matches:
                found.append("%s: no figure matches /%s/ (keep its wording or change scripts/figures.py)"
                             % (name, pattern.pattern))
            for m in matches:
                for key, value in m.groupdict().items():
                    if int(value) != f[key]:
                        found.append("%s line %d: %s is %s, measured %d (run scripts/figures.py)"
                                     % (name, text.count("\n", 0, m.start(key)) + 1, key, value, f[key]))
    return found


def rewrite(f, source=SOURCE):
    """Writes the figures f into the documents."""
    f = with_bytes(f)
    for path, _, text, patterns in _places(source):
        for pattern in patterns:
            # Replaced from the end, so that earlier offsets stay valid.
            for m in reversed(list(pattern.finditer(text))):
                for key in sorted(m.groupdict(), key=m.start, reverse=True):
                    text = text[:m.start(key)] + str(f[key]) + text[m.end(key):]
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)


def main(argv):
    check = argv[1:2] == ["--check"]
    paths = argv[2:] if check else argv[1:]
    if len(paths) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(paths[0]) as fh:
        f = parse(fh.read())
    if not check:
        rewrite(f)
    found = problems(f)
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
