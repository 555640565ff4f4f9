"""The test run's file is opened with another program than Fenrik: the desktop's default for its
type unless that is Fenrik, else the next program that takes the type, else none (the window then
says where the file is). Each case is a desktop of its own: applications, the user's choices
(mimeapps.list) and the system's MIME database, nothing else of the machine's.

    other_handler_check.py OPEN_PROBE"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00"
       b"\x00:~\x9bU\x00\x00\x00\nIDATx\x9cc`\x00\x00\x00\x02\x00\x01H\xaf\xa4q\x00\x00\x00\x00"
       b"IEND\xaeB`\x82")
FENRIK = "org.fenrik.fenrik"

# name, {desktop id: MIME types it takes ("" none), or "missing" for an entry whose program is
# gone, or "self" for an entry that runs the probe itself}, the user's default for image/png,
# the entry expected to open the file (None: none is started).
CASES = [
    ("fenrik is the user's default, a viewer takes png too",
     {FENRIK: "image/png", "viewer": "image/png"}, FENRIK, "viewer"),
    ("a viewer is the default", {FENRIK: "image/png", "viewer": "image/png"}, "viewer", "viewer"),
    ("no default chosen: a viewer that sorts after fenrik",
     {FENRIK: "image/png", "zviewer": "image/png"}, None, "zviewer"),
    ("fenrik alone takes png", {FENRIK: "image/png", "viewer": "image/jpeg"}, FENRIK, None),
    ("the default viewer's program is gone: the next one",
     {"broken": ("image/png", "missing"), "viewer": "image/png"}, "broken", "viewer"),
    ("fenrik under another name is fenrik still",
     {"fenrik-copy": ("image/png", "self"), "viewer": "image/png"}, "fenrik-copy", "viewer"),
    ("no program takes png", {"viewer": "image/jpeg"}, None, None),
]


def write_entry(apps, app_id, wanted, work, probe):
    types, kind = wanted if isinstance(wanted, tuple) else (wanted, "script")
    if kind == "missing":
        program = os.path.join(work, "no-such-program")
    elif kind == "self":
        program = probe
    else:
        program = os.path.join(work, "bin", app_id)
        with open(program, "w") as f:
            f.write('#!/bin/sh\necho "$@" > "%s"\n' % os.path.join(work, "opened-by-" + app_id))
        os.chmod(program, 0o755)
    text = "[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\n" % (app_id, program)
    if types:
        text += "MimeType=%s;\n" % types
    with open(os.path.join(apps, app_id + ".desktop"), "w") as f:
        f.write(text)


def run_case(probe, case):
    name, entries, default, expected = case
    work = tempfile.mkdtemp(prefix="fenrik-open-")
    try:
        data, config = os.path.join(work, "data"), os.path.join(work, "config")
        apps = os.path.join(data, "applications")
        for d in (apps, config, os.path.join(work, "bin"), os.path.join(work, "home"),
                  os.path.join(work, "empty")):
            os.makedirs(d)
        os.symlink("/usr/share/mime", os.path.join(data, "mime"))
        for app_id, wanted in entries.items():
            write_entry(apps, app_id, wanted, work, probe)
        # As a package's installation does: the desktop finds programs by type in this index.
        subprocess.run(["update-desktop-database", apps], check=True)
        if default:
            with open(os.path.join(config, "mimeapps.list"), "w") as f:
                f.write("[Default Applications]\nimage/png=%s.desktop\n" % default)
        sheet = os.path.join(work, "test.png")
        with open(sheet, "wb") as f:
            f.write(PNG)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(XDG_DATA_DIRS=data, XDG_DATA_HOME=os.path.join(work, "empty"),
                   XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=os.path.join(work, "empty"),
                   HOME=os.path.join(work, "home"))
        r = subprocess.run([probe, sheet], env=env, capture_output=True, text=True, timeout=30)
        said = r.stdout.strip()
        if expected is None:
            if r.returncode != 1 or said != "none":
                return "%s: wanted none, got %d %r %s" % (name, r.returncode, said, r.stderr)
            return None
        if r.returncode != 0 or said != "opened":
            return "%s: wanted %s, got %d %r %s" % (name, expected, r.returncode, said, r.stderr)
        mark = os.path.join(work, "opened-by-" + expected)
        end = time.monotonic() + 10
        while not os.path.exists(mark) and time.monotonic() < end:
            time.sleep(0.05)
        if not os.path.exists(mark):
            others = [p for p in os.listdir(work) if p.startswith("opened-by-")]
            return "%s: %s was not started (started: %s)" % (name, expected, others)
        with open(mark) as f:
            got = f.read().strip()
        if got != sheet:
            return "%s: %s was given %r" % (name, expected, got)
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    probe = os.path.abspath(sys.argv[1])
    failures = [f for f in (run_case(probe, c) for c in CASES) if f]
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
