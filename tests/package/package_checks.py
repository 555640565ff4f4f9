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
    r = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--explain", args.file])
    issues = [l for l in r.stdout.splitlines() if re.match(r"[EWIP]: ", l)]
    if r.returncode != 0 or issues:
        fail("appstreamcli validate --pedantic:\n" + r.stdout + r.stderr)
    # The release is this build's, so that a software centre tells one build from the next.
    text = Path(args.file).read_text(encoding="utf-8")
    if args.version and not re.search(r'<release version="%s" date="\d{4}-\d\d-\d\d"'
                                      % re.escape(args.version), text):
        fail("no release for %s in %s" % (args.version, args.file))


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


# Each linter of man pages, as a distribution runs them: any word from one is a fault.
MAN_LINTERS = [
    ("groff", lambda page: ["groff", "-man", "-ww", "-z", page]),
    ("mandoc", lambda page: ["mandoc", "-Tlint", "-W", "style", page]),
    ("man", lambda page: ["man", "--warnings", "-l", "-Tutf8", "-Z", page]),
]


ROFF_ESCAPES = {r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\e": "\\", r"\&": ""}
# Tokens after which a new command starts.
COMMAND_SEPARATORS = {"|", "||", "&&", ";", "&", "(", ")", "|&"}


def example_commands(page):
    """The commands of each .EX block of a man page as a shell would read them, lines ending in a
    backslash or a pipe joined to the next. A block of data (JSON) is none; in a block that shows
    a session, only the lines after its "$ " prompt."""
    blocks, block = [], None
    for line in Path(page).read_text(encoding="utf-8").splitlines():
        if line.startswith(".EX"):
            block = []
        elif line.startswith(".EE"):
            blocks.append(block)
            block = None
        elif block is not None:
            for escape, plain in ROFF_ESCAPES.items():
                line = line.replace(escape, plain)
            block.append(line)
    commands = []
    for lines in blocks:
        if not lines or lines[0].lstrip().startswith(("{", '"')):
            continue
        session = any(l.startswith("$ ") for l in lines)
        current = None
        for line in lines:
            if current is None:
                if session and not line.startswith("$ "):
                    continue
                current = line[2:] if session else line
            else:
                current += "\n" + line
            if not re.search(r"(\\|\|)\s*$", current):
                commands.append(current)
                current = None
        if current is not None:
            commands.append(current)
    return commands


def check_examples(page):
    """Each example is a whole command a user can copy: the shell reads it, and every command in
    it names a program (a line the page broke off would start with an option or a word)."""
    import shlex
    for command in example_commands(page):
        r = run(["bash", "-n"], input=command)
        if r.returncode != 0:
            fail(page + ": the example does not parse:\n" + command + "\n" + r.stderr)
        lexer = shlex.shlex(command.replace("\\\n", " "), posix=True, punctuation_chars=True)
        lexer.whitespace_split = True
        starts = True
        for token in lexer:
            if token in COMMAND_SEPARATORS:
                starts = True
                continue
            if starts and not re.match(r"^\w+=", token):
                if token != "fenrik-batch" and token != "fenrik" and not shutil.which(token):
                    fail(page + ": an example has a line that is no command (%r):\n%s"
                         % (token, command))
                starts = False


def check_man(args):
    for page in args.pages:
        check_examples(page)
        for name, command in MAN_LINTERS:
            r = run(command(page), env=dict(os.environ, MANWIDTH="80"))
            said = r.stderr.strip() if name == "man" else (r.stdout + r.stderr).strip()
            if r.returncode != 0 or said:
                fail(" ".join(command(page)) + ":\n" + r.stdout + r.stderr)
        # What apropos and whatis index: one "name - summary" line.
        r = run(["lexgrog", page])
        if r.returncode != 0 or not re.match(r'^\S+: "\S+ - \S.*"$', r.stdout.strip()):
            fail("lexgrog " + page + ":\n" + r.stdout + r.stderr)
        dated = re.match(r'^\.TH \S+ 1 (\d{4}-\d\d-\d\d) "fenrik (\S+)"',
                         Path(page).read_text(encoding="utf-8"))
        if not dated or (args.version and dated.group(2) != args.version):
            fail(page + "'s .TH has no date or names another version than " + str(args.version))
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
        expected = {"/bin/fenrik", "/bin/fenrik-batch", "/share/man/man1/fenrik.1.gz",
                    "/share/man/man1/fenrik-batch.1.gz",
                    "/share/bash-completion/completions/fenrik-batch",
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
        if r.returncode != 0 or r.stdout.splitlines()[0] != "fenrik-batch " + args.version:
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


def make_packages(build, work):
    """cpack's packages of the build, by package name."""
    r = run(["cpack", "--config", str(Path(build) / "CPackConfig.cmake"), "-B", str(work / "pkg")])
    if r.returncode != 0:
        fail("cpack:\n" + r.stdout + r.stderr)
    debs = {run(["dpkg-deb", "-f", str(d), "Package"]).stdout.strip(): d
            for d in (work / "pkg").glob("*.deb")}
    if sorted(debs) != ["fenrik", "fenrik-batch"]:
        fail("cpack made " + str(sorted(debs)))
    return debs


def packaged_files(deb):
    listed = set()
    for line in run(["dpkg-deb", "-c", str(deb)]).stdout.splitlines():
        name = line.split()[5]
        if not line.startswith("d"):
            listed.add(name[1:] if name.startswith("./") else name)
    return listed


def field(deb, name):
    return run(["dpkg-deb", "-f", str(deb), name]).stdout.strip()


def check_package(args):
    work = Path(tempfile.mkdtemp(prefix="fenrik-package-"))
    try:
        debs = make_packages(args.build, work)
        batch, window = debs["fenrik-batch"], debs["fenrik"]
        in_batch, in_window = packaged_files(batch), packaged_files(window)
        usr = install(args.build, work / "dest")
        put = {"/usr" + f for f in installed_files(usr)}
        docs = {"/usr/share/doc/%s/%s" % (p, f) for p in debs
                for f in ("copyright", "changelog.Debian.gz")}
        if in_batch & in_window:
            fail("in both packages: " + str(sorted(in_batch & in_window)))
        if put | docs != in_batch | in_window:
            fail("the packages differ from the install: only installed %s, only packaged %s"
                 % (sorted(put - in_batch - in_window), sorted((in_batch | in_window) - put - docs)))
        # The tool's package is what a render node installs: the tool, its page, nothing of Qt.
        tool = {f for f in in_batch if not f.startswith("/usr/share/doc/")}
        if tool != {"/usr/bin/fenrik-batch", "/usr/share/man/man1/fenrik-batch.1.gz",
                    "/usr/share/bash-completion/completions/fenrik-batch"}:
            fail("fenrik-batch holds " + str(sorted(tool)))

        version = args.version + "-" + args.revision
        for deb in debs.values():
            if field(deb, "Version") != version:
                fail("%s is version %s, not %s" % (deb.name, field(deb, "Version"), version))
            maintainer = field(deb, "Maintainer")
            if not re.match(r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$", maintainer) or \
                    re.search(r"@localhost\b", maintainer):
                fail("no real Maintainer: " + maintainer)
        batch_needs = field(batch, "Depends")
        window_needs = field(window, "Depends")
        wanted = [(batch_needs, "libpng", r"\blibpng"), (window_needs, "Qt", r"\blibqt6widgets6\b"),
                  (window_needs, "fenrik-batch of this build",
                   r"\bfenrik-batch \(= %s\)" % re.escape(version))]
        if any(n.startswith("libtiff") for n in needed_libraries(usr / "bin/fenrik-batch")):
            wanted.append((batch_needs, "libtiff", r"\blibtiff"))
        missing = [what for depends, what, pattern in wanted if not re.search(pattern, depends)]
        if missing:
            fail("Depends name no %s: fenrik-batch %r, fenrik %r"
                 % (", ".join(missing), batch_needs, window_needs))
        if re.search(r"qt6|gstreamer|fonts-", batch_needs):
            fail("fenrik-batch pulls in the window's libraries: " + batch_needs)
        # Read off the binaries: each with its version, as dpkg-shlibdeps writes them.
        for depends in (batch_needs, window_needs):
            if not re.search(r"libc6 \(>= [0-9.]+\)", depends):
                fail("Depends were not computed from the binaries: " + depends)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Tags below warning that a distribution's own tools would not leave: dh_strip takes these
# sections out of every binary.
LINTIAN_INFO_FAULTS = ("binary-has-unneeded-section",)


def check_lintian(args):
    """Both packages as the distribution's archive checks them: no error and no warning, and none
    of the informational tags its packaging tools would have mended."""
    work = Path(tempfile.mkdtemp(prefix="fenrik-lintian-"))
    try:
        debs = make_packages(args.build, work)
        r = run(["lintian", "-IE", "--pedantic", "--color", "never"] + [str(d) for d in debs.values()])
        print(r.stdout)
        tags = [l for l in r.stdout.splitlines() if re.match(r"[EW]: ", l)
                or any(" " + tag + " " in l + " " for tag in LINTIAN_INFO_FAULTS)]
        if tags or r.returncode not in (0, 1) or "E:" in r.stderr:
            fail("lintian:\n" + r.stdout + r.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def c_runtime_marks_cet():
    """Whether the C runtime's start file carries the IBT/SHSTK mark: a program is marked only
    when every object linked into it is, so without it no program here can have control-flow
    protection (Debian 12's glibc is built so: /usr/bin/ls lacks it as well)."""
    start = run(["gcc", "-print-file-name=Scrt1.o"]).stdout.strip()
    return "IBT, SHSTK" in run(["readelf", "-n", start]).stdout


def check_hardening(args):
    options = [] if c_runtime_marks_cet() else ["--nocfprotection"]
    if options:
        print("the C runtime has no control-flow protection mark: hardening-check --nocfprotection")
    r = run(["hardening-check"] + options + args.programs)
    print(r.stdout)
    if r.returncode != 0:
        fail("hardening-check:\n" + r.stdout + r.stderr)


# Program, option, the first line it must print: without a display (no DISPLAY, no platform
# plugin chosen), where the window could not be made.
def info_options(version):
    return [
        ("fenrik", "--version", "fenrik " + version),
        ("fenrik", "--help", "Usage: fenrik [FILE...]"),
        ("fenrik", "-h", "Usage: fenrik [FILE...]"),
        ("fenrik-batch", "--version", "fenrik-batch " + version),
        ("fenrik-batch", "--help", "Usage: fenrik-batch [options] FILE..."),
    ]


def check_info_options(args):
    programs = {"fenrik": args.window, "fenrik-batch": args.batch}
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    problems = []
    for program, option, first in info_options(args.version):
        r = run([programs[program], option], env=env, timeout=30)
        lines = r.stdout.splitlines()
        if r.returncode != 0 or not lines or lines[0] != first:
            problems.append("%s %s: exit %d, %r %s" % (program, option, r.returncode,
                                                       r.stdout[:200], r.stderr[:200]))
        elif option == "--version" and (len(lines) != 2 or "licen" not in lines[1].lower()
                                        and "rights reserved" not in lines[1]):
            problems.append("%s --version gives no licence line: %r" % (program, r.stdout))
    if problems:
        fail("\n".join(problems))


def check_version_script(args):
    """The version of a tree with git names its commit; a tree without git builds as the
    project's version alone."""
    script = Path(args.source) / "cmake" / "Version.cmake"
    work = Path(tempfile.mkdtemp(prefix="fenrik-version-"))
    try:
        (work / "CMakeLists.txt").write_text("# an unpacked source archive\n")
        cases = [(str(work), r"^%s \d{4}-\d\d-\d\d$" % re.escape(args.base))]
        top = run(["git", "-C", args.source, "rev-parse", "--show-toplevel"]).stdout.strip()
        if top and Path(top).resolve() == Path(args.source).resolve():
            cases.append((args.source, r"^%s\+git\d{8}\.\d{6}\.[0-9a-f]{7,} \d{4}-\d\d-\d\d$"
                          % re.escape(args.base)))
        for source, pattern in cases:
            r = run(["cmake", "-DFENRIK_SOURCE_DIR=" + source, "-DFENRIK_BASE_VERSION=" + args.base,
                     "-P", str(script)])
            if r.returncode != 0 or not re.match(pattern, r.stdout.strip()):
                fail("the version of %s is %r %s" % (source, r.stdout, r.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Other programs that take image files, as a desktop with an image viewer has them.
VIEWER = """[Desktop Entry]
Type=Application
Name=Image Viewer
Exec=true %U
MimeType=image/bmp;image/png;image/tiff;image/jpeg;
"""
IMAGE_TYPES = ["image/png", "image/jpeg", "image/tiff", "image/bmp"]


def check_desktop_default(args):
    """With no mimeapps.list, the desktop opens images with the viewer, never with Fenrik: both
    the freedesktop tool (xdg-mime) and GIO (what GNOME's and most file managers use) ask."""
    work = Path(tempfile.mkdtemp(prefix="fenrik-default-"))
    try:
        data, empty = work / "data", work / "empty"
        apps = data / "applications"
        apps.mkdir(parents=True)
        empty.mkdir()
        (data / "mime").symlink_to("/usr/share/mime")
        shutil.copy(args.desktop, apps)
        # An id that sorts after Fenrik's: the order a desktop falls back on when no one chose.
        (apps / "org.gnome.eog.desktop").write_text(VIEWER)
        r = run(["update-desktop-database", str(apps)])
        if r.returncode != 0:
            fail("update-desktop-database:\n" + r.stderr)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(XDG_DATA_DIRS=str(data), XDG_DATA_HOME=str(empty), XDG_CONFIG_HOME=str(empty),
                   XDG_CONFIG_DIRS=str(empty), HOME=str(empty))
        problems = []
        for mime in IMAGE_TYPES:
            r = run(["xdg-mime", "query", "default", mime], env=env)
            if r.stdout.strip() != "org.gnome.eog.desktop":
                problems.append("xdg-mime: %s opens with %r" % (mime, r.stdout.strip()))
            r = run(["gio", "mime", mime], env=env)
            first = r.stdout.splitlines()[0] if r.stdout else ""
            if not first.endswith(": org.gnome.eog.desktop"):
                problems.append("gio: %s: %r" % (mime, first))
        if problems:
            fail("\n".join(problems))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_uninstall(args):
    """An install into a prefix that already holds things, twice, then the uninstall target: the
    prefix is as it was, folders that were there before included, even empty ones; the installed
    programs are stripped."""
    work = Path(tempfile.mkdtemp(prefix="fenrik-uninstall-"))
    try:
        prefix = work / "prefix"
        for d in ("bin", "share/man/man1", "share/applications", "share/icons/hicolor/48x48"):
            (prefix / d).mkdir(parents=True)
        (prefix / "bin" / "other-tool").write_text("#!/bin/sh\n")
        (prefix / "share/applications/other.desktop").write_text(VIEWER)

        def tree():
            return sorted(str(p.relative_to(prefix)) + ("/" if p.is_dir() else "")
                          for p in prefix.rglob("*"))

        before = tree()
        for _ in range(2):
            r = run(["cmake", "--install", args.build, "--prefix", str(prefix), "--strip"])
            if r.returncode != 0:
                fail("cmake --install --strip:\n" + r.stdout + r.stderr)
        for program in ("bin/fenrik-batch", "bin/fenrik"):
            sections = run(["objdump", "-h", str(prefix / program)]).stdout
            if ".debug_info" in sections or ".symtab" in run(["readelf", "-S", str(prefix / program)]).stdout:
                fail(program + " was installed unstripped")
        r = run(["cmake", "--build", args.build, "--target", "uninstall"])
        if r.returncode != 0:
            fail("uninstall:\n" + r.stdout + r.stderr)
        after = tree()
        if after != before:
            fail("after the uninstall, left: %s; gone: %s"
                 % (sorted(set(after) - set(before)), sorted(set(before) - set(after))))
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
    p.add_argument("--version", help="the build's version, which must have a release")
    p.set_defaults(run=check_metainfo)
    p = sub.add_parser("man")
    p.add_argument("pages", nargs="+")
    p.add_argument("--batch", help="fenrik-batch, whose --help options the first page must name")
    p.add_argument("--version", help="the build's version, which .TH must name")
    p.set_defaults(run=check_man)
    p = sub.add_parser("install")
    p.add_argument("build")
    p.add_argument("--version", required=True)
    p.set_defaults(run=check_install)
    p = sub.add_parser("package")
    p.add_argument("build")
    p.add_argument("--version", required=True)
    p.add_argument("--revision", required=True)
    p.set_defaults(run=check_package)
    p = sub.add_parser("lintian")
    p.add_argument("build")
    p.set_defaults(run=check_lintian)
    p = sub.add_parser("hardening")
    p.add_argument("programs", nargs="+")
    p.set_defaults(run=check_hardening)
    p = sub.add_parser("info-options")
    p.add_argument("--window", required=True)
    p.add_argument("--batch", required=True)
    p.add_argument("--version", required=True)
    p.set_defaults(run=check_info_options)
    p = sub.add_parser("version-script")
    p.add_argument("source")
    p.add_argument("--base", required=True)
    p.set_defaults(run=check_version_script)
    p = sub.add_parser("desktop-default")
    p.add_argument("desktop")
    p.set_defaults(run=check_desktop_default)
    p = sub.add_parser("uninstall")
    p.add_argument("build")
    p.set_defaults(run=check_uninstall)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
