#!/usr/bin/env python3
"""Every message the programs can write is in their manual page, in
doc/programs.md's tables and, for the DOS programs, in the DOS manual;
every message those documents and README.md quote is one the programs
write; and the shell functions look for no text of the programs.

With --options, every option that "dirpush -h" gives stands in each
document that lists dirpush's options (README.md's synopsis,
doc/programs.md's, the manual page's SYNOPSIS and OPTIONS, the DOS
manual's in its DOS form), and each shell's completion offers it; none of
them names an option the program does not take.  Each place that lacks an
option is named.

Usage: docs_test.py SOURCE_DIR
       docs_test.py --options SOURCE_DIR DIRPUSH

The messages are taken from the sources, whole: each message stands in one
string literal, with its program's name, and "%s" where a word goes (a
number, a directory, a file and the system's reason).  A message changed
in the source fails here, naming each document that still has the old
words.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, summary  # noqa: E402

OPTIONS = sys.argv[1:2] == ["--options"]
SOURCE = os.path.abspath(sys.argv[2 if OPTIONS else 1])
PROGRAMS = ("batrun", "dirback", "dirpush")
# A string literal of C++ (adjacent literals are joined first), and the
# strings of the DOS start-up in NASM, which put the program's name in
# front ("db PROGRAM_NAME, " needs DOS 2.0 or later"").
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MESSAGE = re.compile(r"^(?:(?:batrun|dirback|dirpush): .+|Not enough memory|(?:BATRUN|DIRBACK|DIRPUSH)? ?needs .+)$")
# Where each program's messages must be found, and which of them.
DOCUMENTS = (
    ("man/batrun.1", "batrun", "all"),
    ("man/dirback.1", "dirback", "all"),
    ("man/dirpush.1", "dirpush", "all"),
    ("doc/batutils.txt", "batrun", "dos"),
    ("doc/batutils.txt", "dirback", "dos"),
    ("doc/batutils.txt", "dirpush", "dos"),
    ("doc/programs.md", "batrun", "named"),
    ("doc/programs.md", "dirback", "named"),
    ("doc/programs.md", "dirpush", "named"),
)
# README.md leads a user to a working set-up and leaves the reference to
# the documents above, but what it quotes must still be a message.
QUOTING = sorted(set(d[0] for d in DOCUMENTS) | {"README.md"})
# Messages only a host writes, which the DOS manual does not list: those
# the sources mark HOST_TEXT("..."), and those about the lock, which the
# DOS programs do not take.
HOST_ONLY = {"dirback: can't lock %s", "dirpush: can't lock %s", "dirback: can't lock stack",
             "dirpush: can't lock stack"}
# The shell functions (fish's too), whose matches on the programs' texts are
# checked.
FUNCTIONS = "share"


def sources():
    for folder in ("launcher", "stack", "runtime", "platform"):
        for base, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(files):
                with open(os.path.join(base, name), encoding="latin-1") as f:
                    yield name, f.read()


def messages():
    """Each program's messages: those with its name, and the start-up's,
    which every DOS program shares."""
    found = set()
    for name, text in sources():
        # "a" "b" on two lines is one literal to the compiler.
        text = re.sub(r'"\s*\n\s*"', "", text)
        HOST_ONLY.update(re.findall(r'HOST_TEXT\("((?:[^"\\\n]|\\.)*)"\)', text))
        for literal in LITERAL.findall(text):
            literal = literal.replace("\\r", "").replace("\\n", "")
            if MESSAGE.match(literal.strip()):
                found.add(literal.strip() if literal.strip().startswith("needs") else literal)
    # The start-up's refusals put the program's name in front of the rest.
    for m in [m for m in found if m.startswith("needs ")]:
        found.remove(m)
        found.update("%s %s" % (name.upper(), m) for name in PROGRAMS)
    shared = {m for m in found if m == "Not enough memory"}
    return {program: shared | {m for m in found if m.lower().startswith(program)} for program in PROGRAMS}


def split_messages(found):
    """Messages whose tail is written apart from them: a literal that ends
    in a blank, which is the start of a message and not all of it."""
    return sorted(m for ms in found.values() for m in ms if m.endswith(" ") or m.endswith(":"))


def render_man(text):
    """A manual page as it reads: the font macros' words joined as troff
    joins them, the escapes for a backslash and a minus undone."""
    lines = []
    for line in text.splitlines():
        m = re.match(r"^\.(?:B|I|BI|IB|BR|RB|IR|RI)\s+(.*)$", line)
        if m:
            line = "".join(a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', m.group(1)))
        lines.append(line)
    return "\n".join(lines).replace("\\e", "\\").replace("\\-", "-").replace("\\(aq", "'")


def text_of(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        text = f.read()
    return render_man(text) if path.startswith("man/") else text


# Where a quoted message ends in the documents: a closing quote or
# backtick, a point, a comma, a colon (the reason behind a file), the end
# of a line, or two blanks (the column of a table of messages).
END = r"(?=[`\"',.;:)]|[ \t]*$|[ \t]{2})"


def pattern_of(message):
    """A message as the documents write it: a blank may be a line end, and
    the word for "%s" is any word (N, DIR, FILE: REASON, 3, C:\\NOPE)."""
    parts = [r"\s+".join(re.escape(w) for w in part.split(" ")) for part in message.split("%s")]
    return re.compile(r"\S+?".join(parts) + END, re.M)


def quoted_messages(path, text):
    """The messages a document quotes: in README.md and doc/programs.md
    the code spans, in a manual page the lines set in bold, in the DOS
    manual the lines of its tables of messages and the double-quoted texts,
    that start with a program's name."""
    start = r"(?:batrun|dirback|dirpush): "
    if path.endswith(".md"):
        found = re.findall(r"`(%s[^`]*)`" % start, text)
    elif path.startswith("man/"):
        found = re.findall(r"^(%s.*)$" % start, text, re.M)
        found = [re.sub(r"[\s,.;]+$", "", f) for f in found]
    else:
        found = [re.split(r"\s{2,}", m)[0] for m in re.findall(r"^\s+(%s.*)$" % start, text, re.M)]
        found += re.findall(r'"(%s[^"]*)"' % start, text)
    return [re.sub(r"\s+", " ", f).strip() for f in found]


def functions_texts():
    """The programs' texts that the shell functions look for: the quoted
    texts with a program's name on lines that write nothing themselves."""
    found = []
    for base, _, files in os.walk(os.path.join(SOURCE, FUNCTIONS)):
        for name in sorted(files):
            with open(os.path.join(base, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    if re.search(r"\b(?:printf|echo|print|_dirstack_put)\b", line) or line.lstrip().startswith("#"):
                        continue
                    for t in re.findall(r'"((?:batrun|dirback|dirpush): [^"]*)"', line) + \
                            re.findall(r"'((?:batrun|dirback|dirpush): [^']*)'", line):
                        found.append(("%s line %d" % (name, number), t))
    return found


def functions_own():
    """The messages the shell functions write themselves."""
    own = set()
    for base, _, files in os.walk(os.path.join(SOURCE, FUNCTIONS)):
        for name in files:
            with open(os.path.join(base, name), encoding="utf-8") as f:
                text = f.read()
                own.update(re.findall(r'"((?:batrun|dirback|dirpush): [^"$]*)"', text))
                own.update(re.findall(r"'((?:batrun|dirback|dirpush): [^'$]*)'", text))
    return own


# The completion of each shell: the file, and the shell that runs it.
COMPLETIONS = (("share/batch-utilities/dirstack-completion.sh", "bash"),
               ("share/zsh/vendor-completions/_dirpush", "zsh"),
               ("share/fish/vendor_completions.d/dirpush.fish", "fish"))
FISH_COMPLETIONS = "share/fish/vendor_completions.d"
# zsh completes only in its line editor: an interactive zsh on a
# pseudo-terminal gets the words and a key bound to complete them, then to
# write a mark; every match offered is written as a line "HIT=match".  The
# script waits for the mark.  $1: the folder of _dirpush; $2: the words.
ZSH_OFFERS = r"""
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () { if [[ ${(j: :)@} == *(-O|-A|-D)* ]]; then builtin compadd "$@"; return; fi
    local -a hits; builtin compadd -A hits "$@"; (( $#hits )) && print -l -- "HIT""="${^hits}; builtin compadd "$@"; }'
zpty -w z 'zle -C offers complete-word _main_complete; _offers () { zle offers; print "END""OFOFFERS"; }
    zle -N _offers; bindkey "^T" _offers'
zpty -w -n z "$2"$'\x14'
out=
while zpty -r z line; do
    out+=$line
    [[ $out == *ENDOFOFFERS* ]] && break
done
print -r -- "$out"
zpty -d z
"""


def program_options(dirpush):
    """dirpush's options as "dirpush -h" shows them: (short, long, number)
    for each line of the usage that starts with an option, number "" or
    "n" or "[n]"."""
    usage = subprocess.run([dirpush, "-h"], capture_output=True, text=True, timeout=20).stdout
    return [(s, l, n.strip()) for s, l, n in re.findall(r"^  (-\w), (--[\w-]+)( \[n\]| n)?(?= )", usage, re.M)]


def dos_form(option):
    """An option as DOS takes it: /L for -l, /? for the help."""
    short, long, _ = option
    return "/?" if long == "--help" else "/" + short[1].upper()


def compare_sets(place, want, got):
    """The problems of a place that names the options got where want are
    the program's."""
    return ["%s: lacks %s" % (place, w) for w in sorted(want - got)] + \
        ["%s: names %s, which dirpush does not take (as dirpush -h shows)" % (place, g) for g in sorted(got - want)]


def synopsis_problems(path, options):
    """README.md and doc/programs.md: the synopsis lines "dirpush -l |
    --list   (DOS: DIRPUSH /L)", with the number each takes."""
    text = text_of(path)
    host = set(m.group(1) + " " + m.group(2) + (" " + m.group(3) if m.group(3) else "")
               for m in re.finditer(r"^\s+dirpush (-\w) \| (--[\w-]+)(?: (\[N\]|N)(?= ))?", text, re.M))
    dos = set(re.findall(r"\(DOS: DIRPUSH (/[A-Z?])", text))
    want_host = set("%s | %s%s" % (s, l, " " + n.upper() if n else "") for s, l, n in options)
    got_host = set(h.replace(" ", " | ", 1) for h in host)
    return compare_sets(path + "'s synopsis", want_host, got_host) + \
        compare_sets(path + "'s synopsis (DOS)", set(dos_form(o) for o in options), dos)


def man_sections(text):
    """The manual page's sections by name, as rendered."""
    sections = {}
    for part in re.split(r"^\.SH ", render_man(text), flags=re.M)[1:]:
        name, _, body = part.partition("\n")
        sections[name.strip('"')] = body
    return sections


def man_problems(options):
    path = "man/dirpush.1"
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        sections = man_sections(f.read())
    synopsis = sections.get("SYNOPSIS", "")
    host, dos = synopsis.split("On DOS:", 1) if "On DOS:" in synopsis else (synopsis, "")
    lines = [" ".join(line for line in part.split("\n") if not line.startswith(".")).strip()
             for part in host.split(".br")]
    got = set()
    for line in lines:
        m = re.match(r"dirpush (-\w)\|(--[\w-]+)(?: (\[n\]|n))?$", line)
        if m:
            got.add(" ".join(g for g in m.groups() if g))
    want = set(" ".join(w for w in ("%s %s" % (s, l), n) if w) for s, l, n in options)
    problems = compare_sets(path + " SYNOPSIS", want, got)
    problems += compare_sets(path + " SYNOPSIS (DOS)", set(dos_form(o) for o in options),
                             set(re.findall(r"/[A-Z?]", dos)))
    body = sections.get("OPTIONS", "")
    tags = re.findall(r"^\.TP\n(-\w), (--[\w-]+)(?: (?:\\fI)?(\[n\]|n|\[\\fIn\\fP\])(?:\\fP)?)?$", body, re.M)
    got = set(" ".join(w for w in ("%s %s" % (s, l), n.replace("\\fI", "").replace("\\fP", "")) if w)
              for s, l, n in tags)
    problems += compare_sets(path + " OPTIONS", want, got)
    return problems


def dos_manual_problems(options):
    """The DOS manual: DIRPUSH's heading and its list of switches."""
    path = "doc/batutils.txt"
    text = text_of(path)
    want = set(dos_form(o) for o in options)
    heading = re.search(r"^DIRPUSH \[dir \|(.*)\]$", text, re.M)
    problems = compare_sets(path + ": DIRPUSH's heading", want,
                            set(re.findall(r"/[A-Z?]", heading.group(1))) if heading else set())
    problems += compare_sets(path + ": DIRPUSH's list of switches", want,
                             set(re.findall(r"^ {6}(/[A-Z?])(?: n)? {2,}\S", text, re.M)))
    return problems


def offered(shell, path, dirpush):
    """What the completion offers after "dirpush -" and "dirpush --", run
    with the program on PATH."""
    with tempfile.TemporaryDirectory() as home:
        return offered_in(shell, path, dict(os.environ, PATH=os.path.dirname(dirpush) + ":" + os.environ["PATH"],
                                            HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home))


def offered_in(shell, path, env):
    words = set()
    for word in ("-", "--"):
        if shell == "bash":
            script = ('. "$1" && f=$(complete -p dirpush) && f=${f#*-F } && f=${f%% *} && '
                      'COMP_WORDS=(dirpush "$2") COMP_CWORD=1 COMP_LINE="dirpush $2" COMP_POINT=${#COMP_LINE} && '
                      '"$f" dirpush "$2" dirpush && printf "%s\\n" "${COMPREPLY[@]}"')
            p = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", path, word],
                               capture_output=True, text=True, env=env, timeout=60)
        elif shell == "zsh":
            p = subprocess.run(["zsh", "-f", "-c", ZSH_OFFERS, "zsh", os.path.dirname(path), "dirpush " + word],
                               capture_output=True, text=True, env=env, timeout=60)
            words.update(re.findall(r"^HIT=(-\S*)", p.stdout.replace("\r", ""), re.M))
            continue
        else:
            share = os.path.join(SOURCE, "share", "fish")
            script = ('set -p fish_function_path $argv[1]/vendor_functions.d; '
                      'set -p fish_complete_path $argv[1]/vendor_completions.d; complete -C "dirpush $argv[2]"')
            p = subprocess.run(["fish", "--no-config", "-c", script, share, word],
                               capture_output=True, text=True, env=env, timeout=60)
        words.update(line.split("\t")[0].split()[0] for line in p.stdout.splitlines() if line.startswith("-"))
    return words


def completion_problems(options, dirpush):
    """Each completion offers every option and no other, run as its shell
    runs it; and none of its files names a long option the program does
    not take."""
    want = set(o[0] for o in options) | set(o[1] for o in options)
    problems = []
    for path, shell in COMPLETIONS:
        if shutil.which(shell) is None:
            problems.append("%s: %s is not installed (scripts/deps.sh installs it)" % (path, shell))
        else:
            problems += compare_sets(path + " (what %s offers after dirpush -)" % shell, want,
                                     offered(shell, os.path.join(SOURCE, path), dirpush))
    # No file of the completion names a long option the program does not take.
    paths = [p for p, _ in COMPLETIONS] + [os.path.join(FISH_COMPLETIONS, n)
                                          for n in sorted(os.listdir(os.path.join(SOURCE, FISH_COMPLETIONS)))]
    for path in sorted(set(paths)):
        with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
            lines = [line for line in f if not line.lstrip().startswith("#")]
        longs = set(re.findall(r"(?<![\w-])(--[a-z][\w-]*)", "".join(lines)))
        longs |= set("--" + l for l in re.findall(r"complete -c dirpush\b.*?\s-l ([a-z][\w-]*)", "".join(lines)))
        problems += ["%s: names %s, which dirpush does not take (as dirpush -h shows)" % (path, l)
                     for l in sorted(longs - want)]
    return problems


def check_options(dirpush):
    options = program_options(dirpush)
    check("options found in dirpush -h", [] if len(options) > 4 else ["too few: %r" % options])
    for path in ("README.md", "doc/programs.md"):
        check("%s's synopsis names every option of dirpush, and no other" % path, synopsis_problems(path, options))
    check("man/dirpush.1's SYNOPSIS and OPTIONS name every option of dirpush, and no other", man_problems(options))
    check("doc/batutils.txt names every option of dirpush in its DOS form, and no other",
          dos_manual_problems(options))
    check("each shell's completion offers every option of dirpush, and no other",
          completion_problems(options, dirpush))
    return summary()


def main():
    if OPTIONS:
        return check_options(os.path.abspath(sys.argv[3]))
    found = messages()
    check("messages found in the sources", [] if len(found["dirback"]) > 4 and len(found["dirpush"]) > 4
          else ["too few: %r" % found])
    check("each message stands whole in one literal",
          ["%r ends in a blank or a colon: put the rest in the same literal, %%s where a word goes" % m
           for m in split_messages(found)])
    every = set().union(*found.values())
    own = functions_own()
    for path, program, which in DOCUMENTS:
        text = text_of(path)
        wanted = sorted(found[program])
        if which == "dos":
            wanted = [m for m in wanted if m not in HOST_ONLY]
        if which == "named":
            wanted = [m for m in wanted if m.startswith(program + ": ")]
        missing = [m for m in wanted if not pattern_of(m).search(text)]
        check("%s quotes every message of %s" % (path, program),
              ["%r is not there (as the source has it now)" % m for m in missing])
    for path in QUOTING:
        text = text_of(path)
        stale = [q for q in quoted_messages(path, text)
                 if not any(pattern_of(m).match(q + "  ") for m in every) and q not in own]
        check("%s quotes no message the programs do not write" % path,
              ["%r is no message of the programs (any more)" % q for q in stale])
    # The program decides where the shell goes and what to say: a
    # function that matched one of its messages would go wrong the day
    # the message changed.
    check("the shell functions look for no program text",
          ["%s: looks for %r" % (where, t) for where, t in functions_texts()])
    return summary()


sys.exit(main())
