#!/usr/bin/env python3
"""Packs the DOS programs as DOS package collections lay them out, into a
zip and onto a 1.44 MB floppy image:

    BIN/BATRUN.COM  BIN/DIRBACK.COM  BIN/DIRPUSH.COM
    DOC/BATUTILS/BATUTILS.TXT  DOC/BATUTILS/LICENSE.TXT   (CR LF line ends)
    APPINFO/BATUTILS.LSM

Usage: dos_package.py SOURCE_DIR DOS_BUILD_DIR VERSION SITE
"""
import datetime
import os
import subprocess
import sys
import tempfile
import zipfile

source, build, version, site = sys.argv[1:5]


def crlf(path):
    with open(path, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    return text.replace(b"\n", b"\r\n")


lsm = crlf(os.path.join(source, "packaging", "batutils.lsm"))
lsm = (lsm.replace(b"@VERSION@", version.encode()).replace(b"@DATE@", datetime.date.today().isoformat().encode())
       .replace(b"@SITE@", site.encode()))
files = {
    "BIN/BATRUN.COM": open(os.path.join(build, "BATRUN.COM"), "rb").read(),
    "BIN/DIRBACK.COM": open(os.path.join(build, "DIRBACK.COM"), "rb").read(),
    "BIN/DIRPUSH.COM": open(os.path.join(build, "DIRPUSH.COM"), "rb").read(),
    "DOC/BATUTILS/BATUTILS.TXT": crlf(os.path.join(source, "doc", "batutils.txt")),
    "DOC/BATUTILS/LICENSE.TXT": crlf(os.path.join(source, "LICENSE")),
    "APPINFO/BATUTILS.LSM": lsm,
}

with zipfile.ZipFile(os.path.join(build, "BATUTILS.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in files.items():
        z.writestr(name, data)

image = os.path.join(build, "BATUTILS.IMA")
env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
if os.path.exists(image):
    os.remove(image)
subprocess.run(["mformat", "-i", image, "-C", "-f", "1440", "-v", "BATUTILS", "::"], check=True, env=env)
subprocess.run(["mmd", "-i", image, "::/BIN", "::/DOC", "::/DOC/BATUTILS", "::/APPINFO"], check=True, env=env)
with tempfile.TemporaryDirectory() as tmp:
    for name, data in files.items():
        path = os.path.join(tmp, os.path.basename(name))
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-i", image, path, "::/" + name], check=True, env=env)
