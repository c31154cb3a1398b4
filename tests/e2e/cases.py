"""What the host and the DOS end-to-end tests share: the dirback case table
and the reporting of results."""
import codecs
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dirback_cases.tsv")
FIELDS = ("where", "name", "args", "before", "stdout", "stderr", "exit", "after", "scratch", "cwd")


def _bytes(field):
    if field == "-":
        return None
    return codecs.escape_decode(field.encode("latin-1"))[0]


def dirback_cases(platform):
    """Rows for platform ("host" or "dos"), byte fields decoded, None for absent files."""
    rows = []
    with open(TABLE, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            row = dict(zip(FIELDS, line.split("\t")))
            if row["where"] not in ("both", platform):
                continue
            for key in ("before", "stdout", "stderr", "after", "scratch"):
                row[key] = _bytes(row[key])
            row["exit"] = int(row["exit"])
            rows.append(row)
    return rows


passed = failed = 0


def check(name, problems):
    """Reports one case: ok, or FAIL with what was wrong."""
    global passed, failed
    if problems:
        failed += 1
        print("FAIL %s" % name)
        for p in problems:
            print("    " + p)
    else:
        passed += 1
        print("ok   %s" % name)


def read_or_none(path):
    """The bytes of the file at path, or None when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def compare(problems, what, want, got):
    if want != got:
        problems.append("%s: want %r, got %r" % (what, want, got))


def summary():
    """Prints the closing line; returns the exit code."""
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
