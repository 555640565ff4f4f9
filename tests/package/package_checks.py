"""Checks of what Fenrik puts on a desktop: the desktop entry, the AppStream metainfo, the man
pages, an install into a temporary prefix run from there, and the Debian package.

Every check fails on a warning as well as on an error: the validators exit 0 on warnings."""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

CUES = ["konnitiwa.wav", "haitt.wav", "un.wav", "tugi.wav", "ee.wav", "aya.wav", "iya.wav",
        "dame.wav"]
ICON_SIZES = [16, 32, 48, 64, 128, 256]
APP_ID = "org.fenrik.fenrik"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def check_desktop(args):
    r = run(["desktop-file-validate", args.file])
    if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
        fail("desktop-file-validate:\n" + r.stdout + r.stderr)


def check_metainfo(args):
    r = run(["appstreamcli", "validate", "--no-net", "--explain", args.file])
    issues = [l for l in r.stdout.splitlines() if re.match(r"[EW]: ", l)]
    if r.returncode != 0 or issues:
        fail("appstreamcli validate:\n" + r.stdout + r.stderr)


def render_man(page):
    # Lines long enough that no option is hyphenated or broken; ASCII so that \- is '-'.
    r = run(["groff", "-man", "-Tascii", "-rLL=4000n", "-P-c", "-P-b", "-P-u", "-P-o", page])
    if r.returncode != 0:
        fail("groff could not render " + page + ":\n" + r.stderr)
    return r.stdout


def help_options(batch):
    r = run([batch, "--help"])
    if r.returncode != 0:
        fail("fenrik-batch --help exited " + str(r.returncode))
    options = set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", r.stdout))
    if len(options) < 2:
        fail("no options found in --help:\n" + r.stdout)
    return options


def check_man(args):
    for page in args.pages:
        r = run(["groff", "-man", "-ww", "-z", page])
        if r.returncode != 0 or r.stderr.strip() or r.stdout.strip():
            fail("groff -man -ww -z " + page + ":\n" + r.stdout + r.stderr)
    if args.batch:
        text = render_man(args.pages[0])
        missing = sorted(o for o in help_options(args.batch)
                         if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", text))
        if missing:
            fail(args.pages[0] + " does not name " + ", ".join(missing))


def install(build, dest, prefix="/usr"):
    env = dict(os.environ, DESTDIR=str(dest))
    r = run(["cmake", "--install", build, "--prefix", prefix], env=env)
    if r.returncode != 0:
        fail("cmake --install:\n" + r.stdout + r.stderr)
    return Path(str(dest) + prefix)


def installed_files(root):
    return sorted("/" + str(p.relative_to(root)) for p in Path(root).rglob("*")
                  if p.is_file() or p.is_symlink())


def make_sheet(path):
    from PIL import Image, ImageDraw
    sheet = Image.new("RGB", (64, 48), (255, 255, 255))
    draw = ImageDraw.Draw(sheet)
    draw.line([(4, 40), (30, 6), (60, 30)], fill=(40, 40, 40), width=3)
    draw.line([(4, 44), (60, 44)], fill=(230, 30, 30), width=2)
    sheet.save(path, format="BMP")


def check_window_cues(fenrik, work, data):
    """Starts the window offscreen in a folder without cues; it must play the greeting from the
    installed data folder."""
    sane = work / "sane"
    sane.mkdir()
    (sane / "dll.conf").write_text("test\n")  # a device at once, no network probe, no box
    cwd = work / "start"
    cwd.mkdir()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SANE_CONFIG_DIR=str(sane),
               XDG_CONFIG_HOME=str(work / "config"), HOME=str(work),
               QT_LOGGING_RULES="fenrik.cues.debug=true")
    env.pop("DISPLAY", None)
    data = data.resolve()  # the program names the folder it found with links resolved
    proc = subprocess.Popen([str(fenrik)], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    wanted = {"data folder: " + str(data), "cue konnitiwa.wav: " + str(data / "konnitiwa.wav")}
    seen = []
    deadline = time.monotonic() + 60
    try:
        while wanted and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stderr], [], [], 1)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            line = proc.stderr.readline()
            if not line:
                break
            seen.append(line.rstrip())
            wanted.discard(line.split("fenrik.cues: ", 1)[-1].rstrip())
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if wanted:
        fail("the installed window did not find its cues; missing " + ", ".join(sorted(wanted))
             + "\nits output:\n" + "\n".join(seen))


def check_install(args):
    work = Path(tempfile.mkdtemp(prefix="fenrik-install-"))
    try:
        usr = install(args.build, work / "dest")
        files = set(installed_files(usr))
        expected = {"/bin/fenrik", "/bin/fenrik-batch", "/share/man/man1/fenrik.1",
                    "/share/man/man1/fenrik-batch.1",
                    "/share/applications/" + APP_ID + ".desktop",
                    "/share/metainfo/" + APP_ID + ".metainfo.xml",
                    "/share/icons/hicolor/scalable/apps/" + APP_ID + ".svg"}
        expected |= {"/share/fenrik/" + c for c in CUES}
        expected |= {"/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES}
        if not expected <= files:
            fail("not installed: " + ", ".join(sorted(expected - files)))
        from PIL import Image
        for s in ICON_SIZES:
            with Image.open(usr / ("share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID))) as im:
                if im.size != (s, s):
                    fail("the %d px icon is %s" % (s, im.size))
        r = run(["appstreamcli", "validate-tree", "--no-net", str(usr)])
        if r.returncode != 0 or any(re.match(r"[EW]: ", l) for l in r.stdout.splitlines()):
            fail("appstreamcli validate-tree:\n" + r.stdout + r.stderr)

        batch = usr / "bin/fenrik-batch"
        r = run([str(batch), "--version"])
        if r.returncode != 0 or r.stdout.strip() != "fenrik-batch " + args.version:
            fail("fenrik-batch --version gave %d: %r" % (r.returncode, r.stdout))

        sheets = work / "sheets"
        sheets.mkdir()
        make_sheet(sheets / "cut.bmp")
        profile = work / "empty.ini"
        profile.write_text("")
        out = work / "out"
        out.mkdir()
        r = run([str(batch), "--profile", str(profile), "-o", str(out), "-t", "5", "--mask", "-q",
                 str(sheets / "cut.bmp")])
        if r.returncode != 0:
            fail("the installed fenrik-batch failed on a sheet:\n" + r.stderr)
        written = sorted(p.name for p in out.iterdir())
        if written != ["a000.png", "a000_m.png"]:
            fail("the installed fenrik-batch wrote " + str(written))
        with Image.open(out / "a000.png") as im:
            if im.size != (64, 48) or im.mode != "P":
                fail("the output is %s %s" % (im.mode, im.size))

        check_window_cues(usr / "bin/fenrik", work, usr / "share/fenrik")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def needed_libraries(binary):
    r = run(["objdump", "-p", str(binary)])
    return re.findall(r"NEEDED\s+(\S+)", r.stdout)


def check_package(args):
    work = Path(tempfile.mkdtemp(prefix="fenrik-package-"))
    try:
        r = run(["cpack", "--config", str(Path(args.build) / "CPackConfig.cmake"), "-B",
                 str(work / "pkg")])
        if r.returncode != 0:
            fail("cpack:\n" + r.stdout + r.stderr)
        debs = list((work / "pkg").glob("*.deb"))
        if len(debs) != 1:
            fail("cpack made " + str(debs))
        deb = debs[0]

        r = run(["dpkg-deb", "-c", str(deb)])
        listed = set()
        for line in r.stdout.splitlines():
            name = line.split()[5]
            if not line.startswith("d"):
                listed.add(name[1:] if name.startswith("./") else name)
        usr = install(args.build, work / "dest")
        put = {"/usr" + f for f in installed_files(usr)}
        if put != listed:
            fail("the package differs from the install: only installed %s, only packaged %s"
                 % (sorted(put - listed), sorted(listed - put)))

        depends = run(["dpkg-deb", "-f", str(deb), "Depends"]).stdout.strip()
        wanted = {"libpng": r"\blibpng", "Qt": r"\blibqt6widgets6\b"}
        needed = needed_libraries(usr / "bin/fenrik") + needed_libraries(usr / "bin/fenrik-batch")
        if any(n.startswith("libtiff") for n in needed):
            wanted["libtiff"] = r"\blibtiff"
        missing = [k for k, pattern in wanted.items() if not re.search(pattern, depends)]
        if missing:
            fail("Depends names no " + ", ".join(missing) + ": " + depends)
        # Read off the binaries: each with its version, as dpkg-shlibdeps writes them.
        if not re.search(r"libc6 \(>= [0-9.]+\)", depends):
            fail("Depends were not computed from the binaries: " + depends)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="check", required=True)
    p = sub.add_parser("desktop")
    p.add_argument("file")
    p.set_defaults(run=check_desktop)
    p = sub.add_parser("metainfo")
    p.add_argument("file")
    p.set_defaults(run=check_metainfo)
    p = sub.add_parser("man")
    p.add_argument("pages", nargs="+")
    p.add_argument("--batch", help="fenrik-batch, whose --help options the first page must name")
    p.set_defaults(run=check_man)
    p = sub.add_parser("install")
    p.add_argument("build")
    p.add_argument("--version", required=True)
    p.set_defaults(run=check_install)
    p = sub.add_parser("package")
    p.add_argument("build")
    p.set_defaults(run=check_package)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
