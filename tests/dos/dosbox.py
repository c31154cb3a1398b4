"""Running a batch file in one headless DOSBox session, reading back the
files it leaves, and what BATRUN and RECORD.COM exchange (shared by the DOS
end-to-end tests)."""
import os
import subprocess

PROMPT = b"\r\n No batch file specified; <file_name><CR> = "


def tail_for(text, switch="/"):
    """The command tail that BATRUN gives the command processor for a command
    text: count byte, switch character, "C ", the text, carriage return."""
    return bytes([len(text) + 3]) + switch.encode() + b"C " + text + b"\r"


def record(data):
    """Splits what RECORD.COM wrote into PSP segment, command tail and
    environment."""
    if data is None or len(data) < 3:
        return None, None, None
    segment = data[0] | data[1] << 8
    count = data[2]
    tail = data[2:2 + count + 2]
    return segment, tail, data[2 + count + 2:]

HERE = os.path.dirname(os.path.abspath(__file__))


def find(directory, name):
    """The path of name in directory, whatever the case of either (DOSBox
    creates names in upper case)."""
    if not os.path.isdir(directory):
        return None
    for entry in os.listdir(directory):
        if entry.upper() == name.upper():
            return os.path.join(directory, entry)
    return None


def read(directory, name):
    path = find(directory, name)
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def assemble(source, target):
    # The helpers share routines through %include "common.inc", found here.
    subprocess.run(["nasm", "-f", "bin", "-i", HERE + os.sep, "-o", target, os.path.join(HERE, source)],
                   check=True)


def run_dosbox(root, lines, autoexec=(), timeout=300, core="normal"):
    """Runs lines as RUN.BAT on drive C (root/c), with root/d as drive D,
    after the autoexec lines; ends the session after them.  A session takes
    a few seconds, a few times that on a loaded machine: only a hang
    reaches the time-out."""
    c = os.path.join(root, "c")
    write(os.path.join(c, "RUN.BAT"), ("\r\n".join(["@ECHO OFF"] + lines + [""])).encode("latin-1"))
    conf = os.path.join(root, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("""[sdl]
fullscreen=false
output=surface
[dosbox]
memsize=16
[cpu]
core=%s
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "%s"
mount d "%s"
%s
c:
call RUN.BAT
exit
""" % (core, c, os.path.join(root, "d"), "\n".join(autoexec)))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=root)
    # A session that hangs is ended: the checks then tell which cases left
    # no results, the one that hung among them.
    try:
        subprocess.run(["dosbox", "-conf", conf, "-noconsole", "-exit"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        print("DOSBox ran out of its %d s and was ended" % timeout)
