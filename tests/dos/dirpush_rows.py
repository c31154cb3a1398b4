"""DIRPUSH's usage and the table of its switches and a named directory,
shared by the DOSBox and the MS-DOS tests."""

# The usage is made from the program's table of options, so the tests
# check its form: the first line names every option (the short usage after
# a wrong command line is that line), and the lines below stand literally,
# each whole, for the options there are.  An option added to the table adds
# its line and changes none of these.
USAGE_START = b"Usage: DIRPUSH [dir | /L | /V | /D [n] | /R n | /B n | /C | "
USAGE_FIRST_END = b" | /?]\r\n"
USAGE_PLAIN = (b"  (none)  puts the current directory on top of the directory stack\r\n"
               b"  dir     puts it there and changes to dir (the directory of dir's drive)\r\n"
               b"  /L      lists the stack, the top entry first, one entry a line\r\n"
               b"  /V      lists it with each entry's number, 0 for the top\r\n"
               b"  /D [n]  drops entry n (/D:n too; 0, the top, without n)\r\n"
               b"  /R n    brings entry n to the top (/R:n too), for the next DIRBACK\r\n"
               b"  /B n    changes to entry n and takes it off, as DIRBACK does the top\r\n"
               b"          (/B:n too), and shows the stack as DIRBACK does\r\n"
               b"  /C      clears the stack\r\n")
USAGE_END = (b"  /?      shows this text\r\n"
             b"Only dir and /B change directory.\r\n")


class UsageForm:
    """Equal to what DIRPUSH writes for /? (what None), or for a wrong
    command line (what: the line that says what is wrong, then the short
    usage), with the switch character in force."""

    def __init__(self, what=None, switch=b"/"):
        self.what, self.switch = what, switch

    def form(self, text):
        return text.replace(b"/", self.switch)

    def first_line_fits(self, line):
        return (line.startswith(self.form(USAGE_START)) and line.endswith(self.form(USAGE_FIRST_END))
                and line.count(b"\r\n") == 1)

    def __eq__(self, got):
        if not isinstance(got, bytes):
            return False
        if self.what is not None:
            head = self.what + b"\r\n"
            first = got[len(head):got.find(b"\r\n", len(head)) + 2]
            return (got.startswith(head) and self.first_line_fits(first)
                    and got[len(head) + len(first):] == self.form(b"DIRPUSH /? shows more.\r\n"))
        first = got[:got.find(b"\r\n") + 2]
        return (self.first_line_fits(first) and got[len(first):].startswith(self.form(USAGE_PLAIN))
                and got.endswith(self.form(USAGE_END)))

    def __ne__(self, got):
        return not self == got

    def __repr__(self):
        if self.what is not None:
            return "%r, then %r...%r, then %r" % (self.what + b"\r\n", self.form(USAGE_START),
                                                  self.form(USAGE_FIRST_END), self.form(b"DIRPUSH /? shows more.\r\n"))
        return "%r...%r, then %r ... %r" % (self.form(USAGE_START), self.form(USAGE_FIRST_END),
                                            self.form(USAGE_PLAIN), self.form(USAGE_END))


USAGE = UsageForm()


def wrong(what, switch=b"/"):
    """What DIRPUSH writes for a wrong command line: the line that says
    what is wrong, and the short usage with the switch character in force."""
    return UsageForm(what, switch)


# DIRPUSH's switches and a named directory, run in this order from C:\SUB2
# on the stack C:\A C:\B C:\C C:\D: each row's tag and words, and what
# it gives: exit code, stdout, stderr, the stack after, and the current
# directories of C: and D: after.
NEW_SWITCH_ROWS = (("V", "/V"), ("F", "/D 1"), ("E", "/d:1"), ("R", "/R 1"), ("S", "-r:1"), ("N", "/D 5"),
                   ("U", "/R"), ("C", "/C"), ("P", "C:\\SUB"), ("Q", "D:\\WORK"), ("X", "C:\\NOPE"),
                   ("Y", "/V"), ("B", "/B 1"), ("G", "/B 3"), ("W", "/D 32768"), ("K", "/B:0"))
NEW_SWITCH_RESULTS = {
    "V": (b"0", b" 0  C:\\A\r\n 1  C:\\B\r\n 2  C:\\C\r\n 3  C:\\D\r\n", b"", b"C:\\A C:\\B C:\\C C:\\D ",
          b"C:\\SUB2", b"D:\\"),
    "F": (b"0", b"", b"", b"C:\\A C:\\C C:\\D ", b"C:\\SUB2", b"D:\\"),
    "E": (b"0", b"", b"", b"C:\\A C:\\D ", b"C:\\SUB2", b"D:\\"),
    "R": (b"0", b"", b"", b"C:\\D C:\\A ", b"C:\\SUB2", b"D:\\"),
    "S": (b"0", b"", b"", b"C:\\A C:\\D ", b"C:\\SUB2", b"D:\\"),
    "N": (b"1", b"", b"dirpush: no entry 5", b"C:\\A C:\\D ", b"C:\\SUB2", b"D:\\"),
    "U": (b"1", b"", wrong(b"dirpush: n missing"), b"C:\\A C:\\D ", b"C:\\SUB2", b"D:\\"),
    "C": (b"0", b"", b"", None, b"C:\\SUB2", b"D:\\"),
    "P": (b"0", b"", b"", b"C:\\SUB2 ", b"C:\\SUB", b"D:\\"),
    "Q": (b"0", b"", b"", b"C:\\SUB C:\\SUB2 ", b"C:\\SUB", b"D:\\WORK"),
    "X": (b"1", b"", b"dirpush: can't change path C:\\NOPE: path not found", b"C:\\SUB C:\\SUB2 ", b"C:\\SUB",
          b"D:\\WORK"),
    "Y": (b"0", b" 0  C:\\SUB\r\n 1  C:\\SUB2\r\n", b"", b"C:\\SUB C:\\SUB2 ", b"C:\\SUB", b"D:\\WORK"),
    "B": (b"0", b"C:\\SUB2 C:\\SUB ", b"", b"C:\\SUB ", b"C:\\SUB2", b"D:\\WORK"),
    "G": (b"1", b"", b"dirback: no entry 3", b"C:\\SUB ", b"C:\\SUB2", b"D:\\WORK"),
    "W": (b"1", b"", wrong(b"dirpush: bad number 32768"), b"C:\\SUB ", b"C:\\SUB2", b"D:\\WORK"),
    "K": (b"0", b"C:\\SUB ", b"", None, b"C:\\SUB", b"D:\\WORK"),
}

# TMPDIR naming a directory or a drive that is not there, which every
# command names (exit code 1, nothing on standard output, no file made):
# each row's tag, TMPDIR, DIRPUSH's words and its message.  A drive that is
# not there is looked at before DOS is asked for its current directory,
# which MS-DOS 2.00 answers without an error and with stray bytes; /B
# speaks as DIRBACK.
MISSING_PLACE_ROWS = (
    ("ZP", "C:\\NOPE", "", b"dirpush: TMPDIR C:\\NOPE: path not found"),
    ("ZL", "C:\\NOPE\\", "/L", b"dirpush: TMPDIR C:\\NOPE: path not found"),
    ("ZD", "X:\\TEMP", "/D", b"dirpush: TMPDIR X:\\TEMP: invalid drive"),
    ("ZC", "X:TMP", "/C", b"dirpush: TMPDIR X:TMP: invalid drive"),
    ("ZT", "X:TMP", "", b"dirpush: TMPDIR X:TMP: invalid drive"),
    ("ZR", "X:", "", b"dirpush: TMPDIR X:\\: invalid drive"),
    ("ZB", "X:TMP", "/B 0", b"dirback: TMPDIR X:TMP: invalid drive"),
)
