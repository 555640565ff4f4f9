"""The real `fenrik` window on a real X server (Xvfb) with a window manager (openbox), driven by
real input (xdotool, through the XTEST extension, delivered by the server and the manager as a
person's mouse and keys are).

Controls are found by their template numbers: each template's rectangles in dialog units, turned
into pixels with the base units that the window's own size gives, and placed from the window's
position on the screen. So a click lands where a person would click, and a template control
that the window puts elsewhere is missed, as a person would miss it.

Windows without a template (the scan dialog) are read as a screen reader reads them, over AT-SPI:
each control's role, text, place on the screen and whether it is enabled. A click goes to the
middle of the place the control says it is drawn, and a text is what a person would see there.
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

# Dialog template 102 (the main window) and 130 (the progress window): size and the controls the
# tests press, in dialog units (left, top, width, height).
MAIN_SIZE = (279, 316)
MAIN = {
    1: (162, 281, 50, 26),  # 連続処理開始
    3: (90, 17, 50, 14),  # 入力機器選択
    2: (222, 281, 50, 26),  # 閉じる
    4: (111, 281, 50, 26),  # テスト
    5: (215, 99, 50, 14),  # フォルダ参照
    6: (90, 40, 50, 14),  # ファイル指定
    7: (90, 56, 50, 14),  # 削除
    8: (30, 57, 50, 14),  # クリア
    1017: (14, 251, 26, 15),  # 主線 (colour picker)
    1027: (13, 19, 76, 10),  # スキャナー等から入力
    1028: (13, 43, 74, 10),  # 画像ファイルから入力
    1030: (142, 13, 130, 64),  # the file list
    "thresholds": (128, 221, 144, 53),  # the group box of the three thresholds
}
# What a screen reader calls the controls above that a test clicks to see nothing happen: such a
# click must be seen to land on its control, or a control moved away would pass unnoticed.
MAIN_CAPTIONS = {
    6: "ファイル指定",
    8: "クリア",
    1027: "スキャナー等から入力",
    1028: "画像ファイルから入力",
}
PROGRESS_SIZE = (247, 91)
PROGRESS = {2: (97, 70, 50, 14)}  # ｷｬﾝｾﾙ

MAIN_TITLE = "Fenrik"
PROGRESS_TITLE = "只今処理中です..★."
SCAN_TITLE = "スキャン"
BOX_TITLE = "fenrik"  # every message box

# How long a step may take on a loaded machine before the test gives up on it.
PATIENCE = 20.0


class Failure(AssertionError):
    pass


def mul_div(v, num, den):
    return (v * num + den // 2) // den


def wait_for(what, test, timeout=PATIENCE, step=0.02):
    """Polls test() until it gives a true value, which is returned; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


class Desktop:
    """Xvfb on a free display, openbox managing it."""

    def __init__(self, workdir, size=(1280, 1024)):
        for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"):
            if not shutil.which(tool):
                raise Failure(tool + " is missing: scripts/install-deps installs it")
        self.workdir = workdir
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        # xdotool matches and prints window names in the locale's character set: one UTF-8 locale,
        # whatever the caller's, under which the program speaks its default language, Japanese.
        self.env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES")}
        self.env.update(DISPLAY=self.display, LC_ALL="C.UTF-8")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen",
                 lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                     ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def close(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def run(self, args, check=True):
        r = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    # --- windows ---------------------------------------------------------------------------

    def windows(self, name=None, pid=None):
        """Ids of the viewable windows whose name matches name (a whole-name match)."""
        args = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            args += ["--pid", str(pid)]
        args += ["--name", "^%s$" % re.escape(name) if name is not None else "."]
        found = [int(w) for w in self.run(args, check=False).split()]
        # xdotool matches names regardless of case: "fenrik" (the boxes) would find "Fenrik".
        return [w for w in found if name is None or self.name(w) == name]

    def window(self, name, pid=None, timeout=PATIENCE):
        """The one viewable window of that name, once there is one."""
        return wait_for("window " + name, lambda: (self.windows(name, pid) or [None])[0], timeout)

    def gone(self, window):
        info = self.run(["xwininfo", "-id", str(window)], check=False)
        return "IsViewable" not in info

    def name(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).strip()

    def geometry(self, window):
        """The client area's left, top, width and height on the screen."""
        info = self.run(["xwininfo", "-id", str(window)])
        field = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def stacking(self):
        """Managed windows, bottom first, as the window manager stacks them."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def transient_for(self, window):
        out = self.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], check=False)
        m = re.search(r"0x[0-9a-f]+", out)
        return int(m.group(0), 16) if m else None

    def active(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def frame_of(self, window):
        """The window manager's frame around a client window (the client's top ancestor)."""
        current = window
        while True:
            out = self.run(["xwininfo", "-children", "-id", str(current)])
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
            if "(the root window)" in out.split("Parent window id:")[1].splitlines()[0]:
                return current
            current = parent

    def click_close_box(self, window):
        """The × at the right end of the window manager's title bar (openbox's layout NLIMC)."""
        frame = self.frame_of(window)
        fx, fy, fw, _ = self.geometry(frame)
        _, cy, _, _ = self.geometry(window)
        self.click_at(fx + fw - 11, fy + (cy - fy) // 2)

    # --- input -----------------------------------------------------------------------------

    def move(self, x, y):
        """The pointer to (x, y), once it is there. xdotool's --sync waits some fifteen seconds
        for a move that never comes when the pointer is there already."""
        out = self.run(["xdotool", "getmouselocation", "--shell"])
        at = dict(line.split("=", 1) for line in out.split())
        if (int(at["X"]), int(at["Y"])) != (x, y):
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click_at(self, x, y):
        self.move(x, y)
        self.run(["xdotool", "click", "1"])

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "2", text])

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])


class Template:
    """Where a dialog template's controls are on the screen, for one shown window."""

    def __init__(self, desktop, window, size_du, controls):
        self.desktop, self.window, self.controls = desktop, window, controls
        x, y, w, h = desktop.geometry(window)
        self.origin = (x, y)
        # Base units from the window's own size: the one pair that maps the template's size onto
        # it, as the dialog manager maps it.
        self.units = (round(w * 4 / size_du[0]), round(h * 8 / size_du[1]))
        if (mul_div(size_du[0], self.units[0], 4), mul_div(size_du[1], self.units[1], 8)) != (w, h):
            raise Failure("window %d is %dx%d, no template size at base units %s" %
                          (window, w, h, self.units))

    def rect(self, number):
        x, y, w, h = self.controls[number]
        bx, by = self.units
        return (self.origin[0] + mul_div(x, bx, 4), self.origin[1] + mul_div(y, by, 8),
                mul_div(w, bx, 4), mul_div(h, by, 8))

    def click(self, number):
        x, y, w, h = self.rect(number)
        self.desktop.click_at(x + w // 2, y + h // 2)


class Fenrik:
    """One run of the program in a folder of its own: profile, working folder, SANE's test
    device, a home of its own."""

    def __init__(self, desktop, exe, root, profile, args=(), extra_env=None, test_scanner="",
                 wait_main=True):
        """test_scanner: the test device's options, or None for no scanner at all. wait_main:
        whether to wait for the main window (a box at the opening comes before it)."""
        self.desktop = desktop
        self.root = root
        for sub in ("config", "home", "runtime", "sane"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        os.chmod(os.path.join(root, "runtime"), 0o700)
        with open(os.path.join(root, "sane", "dll.conf"), "w") as f:
            f.write("test\n" if test_scanner is not None else "")
        # One virtual test scanner, its options as the test wants them when it is opened.
        with open(os.path.join(root, "sane", "test.conf"), "w") as f:
            f.write("number_of_devices 1\n" + (test_scanner or ""))
        with open(os.path.join(root, "config", "fenrik.ini"), "w", encoding="utf-8") as f:
            f.write(profile)
        env = dict(desktop.env)
        for k in ("QT_QPA_PLATFORM", "SESSION_MANAGER"):
            env.pop(k, None)
        env.update(QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(root, "config"),
                   HOME=os.path.join(root, "home"), XDG_RUNTIME_DIR=os.path.join(root, "runtime"),
                   SANE_CONFIG_DIR=os.path.join(root, "sane"))
        env.update(extra_env or {})
        self.log = open(os.path.join(root, "fenrik.log"), "wb")
        self.proc = subprocess.Popen([exe] + list(args), cwd=root, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        self.main = self.template = None
        if wait_main:
            self.wait_main()

    def switch_scanner_on(self):
        """The test device becomes there, for the next time SANE is started."""
        with open(os.path.join(self.root, "sane", "dll.conf"), "w") as f:
            f.write("test\n")

    def wait_main(self):
        try:
            self.main = self.desktop.window(MAIN_TITLE, self.pid)
        except Failure as e:
            raise Failure("%s; the program said:\n%s" % (e, self.output()))
        self.template = Template(self.desktop, self.main, MAIN_SIZE, MAIN)

    def click(self, number):
        self.template.click(number)

    def click_on_control(self, number, accessibility):
        """Clicks control `number` as click() does, once the window says, over AT-SPI, that its
        control of that caption is drawn where the template puts it (each edge within a pixel of
        rounding): so the click lands on that control."""
        caption = MAIN_CAPTIONS[number]
        controls = wait_for("the main window's controls",
                            lambda: accessibility.controls(self.pid, MAIN_TITLE))
        found = [c for c in controls if c.name == caption]
        if len(found) != 1:
            raise Failure("no one control %s in the main window: %s" % (caption, found))
        want = self.template.rect(number)
        drawn = found[0].rect
        if any(abs(a - b) > 1 for a, b in zip(drawn, want)):
            raise Failure("%s (%d) is drawn at %s, the template puts it at %s" %
                          (caption, number, drawn, want))
        x, y = want[0] + want[2] // 2, want[1] + want[3] // 2
        if not (drawn[0] <= x < drawn[0] + drawn[2] and drawn[1] <= y < drawn[1] + drawn[3]):
            raise Failure("a click at %s misses %s, drawn at %s" % ((x, y), caption, drawn))
        self.template.click(number)

    def progress_window(self, timeout=PATIENCE):
        return self.desktop.window(PROGRESS_TITLE, self.pid, timeout)

    def progress_template(self, window):
        return Template(self.desktop, window, PROGRESS_SIZE, PROGRESS)

    def other_windows(self):
        """Viewable windows of the program other than the main and the progress window."""
        return [w for w in self.desktop.windows(pid=self.pid)
                if w != self.main and self.desktop.name(w) not in (PROGRESS_TITLE,)]

    def wait_exit(self, timeout=PATIENCE):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("fenrik did not end")

    def output(self):
        self.log.flush()
        with open(os.path.join(self.root, "fenrik.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.log.close()


def profile(output_folder, working_folder, name="a???.png", out_type=5, from_files=1, mask=0,
            scan=None):
    """The profile; scan: the [Scan] section's values (Device, Mode, Depth, Resolution, Source)."""
    text = ("[Output]\nFolder=%s\nName=%s\nStartNo=0\nSamename=0\nOuttype=%d\n"
            "[Input]\nTwain=%d\nFolder=%s\n[Process]\nMask=%d\n"
            % (output_folder, name, out_type, from_files, working_folder, mask))
    if scan:
        text += "[Scan]\n" + "".join("%s=%s\n" % kv for kv in scan.items())
    return text


def temp_root(prefix):
    return tempfile.mkdtemp(prefix=prefix)


# --- what a screen reader reads --------------------------------------------------------------

Control = collections.namedtuple("Control", "role name rect enabled value focused checked")

ACCESSIBLE = "org.a11y.atspi.Accessible"
ROOT_PATH = "/org/a11y/atspi/accessible/root"
# In the first word of an AT-SPI state set.
STATE_CHECKED = 1 << 4
STATE_ENABLED = 1 << 8
STATE_FOCUSED = 1 << 12


class Accessibility:
    """A D-Bus session bus of the test's own, on which the programs started with `env` show their
    windows to assistive technology (AT-SPI): its bus launcher and registry come up on demand and
    go with the bus."""

    def __init__(self, desktop, root):
        try:
            import dbus
            import dbus.bus
        except ImportError:
            raise Failure("python3-dbus is missing: scripts/install-deps installs it")
        for tool in ("dbus-daemon", "/usr/libexec/at-spi-bus-launcher"):
            if not shutil.which(tool):
                raise Failure(tool + " is missing: scripts/install-deps installs it")
        self.dbus = dbus
        home = os.path.join(root, "bus")
        os.makedirs(home, mode=0o700, exist_ok=True)
        # The launcher puts the accessibility bus's socket in the runtime folder: one of our own.
        env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=home)
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.daemon.stdout.readline().strip()
        if not address:
            self.daemon.kill()
            self.daemon.wait()
            raise Failure("dbus-daemon did not start")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        self.session = dbus.bus.BusConnection(address)
        self.bus = None
        self.names = {}  # program's pid -> its name on the accessibility bus

    def close(self):
        for bus in (self.bus, self.session):
            if bus is not None:
                bus.close()
        if self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait(5)
        self.daemon.stdout.close()

    def _call(self, name, path, interface, method, *args):
        proxy = self.bus.get_object(name, path, introspect=False)
        return getattr(proxy, method)(*args, dbus_interface=interface, timeout=PATIENCE)

    def _property(self, name, path, interface, prop):
        return self._call(name, path, "org.freedesktop.DBus.Properties", "Get", interface, prop)

    def _program(self, pid):
        """The program's name on the accessibility bus, once it shows its windows there."""
        if pid in self.names:
            return self.names[pid]
        if self.bus is None:
            address = self.session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
                dbus_interface="org.a11y.Bus", timeout=PATIENCE)
            self.bus = self.dbus.bus.BusConnection(str(address))
        for name in self.bus.list_names():
            if name.startswith(":") and self._call(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", name) == pid:
                self._call(name, ROOT_PATH, ACCESSIBLE, "GetChildren")  # its windows are there
                self.names[pid] = str(name)
                return self.names[pid]
        return None

    def _control(self, name, path):
        role = str(self._call(name, path, ACCESSIBLE, "GetRoleName"))
        text = str(self._property(name, path, ACCESSIBLE, "Name"))
        rect = tuple(int(v) for v in self._call(
            name, path, "org.a11y.atspi.Component", "GetExtents", self.dbus.UInt32(0)))
        states = self._call(name, path, ACCESSIBLE, "GetState")
        value = None
        if role in ("progress bar", "spin box"):
            value = float(self._property(name, path, "org.a11y.atspi.Value", "CurrentValue"))
        word = int(states[0])
        return Control(role, text, rect, bool(word & STATE_ENABLED), value,
                       bool(word & STATE_FOCUSED), bool(word & STATE_CHECKED))

    def _walk(self, name, path, into):
        control = self._control(name, path)
        into.append(control)
        if control.role == "combo box":
            return  # its list's items are not on the screen
        for child_name, child_path in self._call(name, path, ACCESSIBLE, "GetChildren"):
            self._walk(str(child_name), str(child_path), into)

    def controls(self, pid, title):
        """The controls of the program's top-level window of that title, the window first; None
        while there is no such window (or it changed while it was read: read again)."""
        try:
            name = self._program(pid)
            if name is None:
                return None
            for child_name, child_path in self._call(name, ROOT_PATH, ACCESSIBLE, "GetChildren"):
                if str(self._property(child_name, child_path, ACCESSIBLE, "Name")) == title:
                    found = []
                    self._walk(str(child_name), str(child_path), found)
                    return found
        except self.dbus.exceptions.DBusException:
            return None
        return None


class ScanDialog:
    """The scan dialog as an operator sees it: its status line, its bar, its buttons by their
    captions."""

    def __init__(self, app, accessibility):
        self.app, self.a11y = app, accessibility
        self.window = app.desktop.window(SCAN_TITLE, app.pid)

    def read(self, timeout=PATIENCE):
        return wait_for("the scan dialog's controls",
                        lambda: self.a11y.controls(self.app.pid, SCAN_TITLE), timeout)

    @staticmethod
    def status(controls):
        """The status line: the text that spans the dialog above the bar."""
        bar = ScanDialog.bar(controls)
        lines = [c for c in controls if c.role == "label" and c.rect[0] == bar.rect[0]
                 and c.rect[2] == bar.rect[2] and c.rect[1] < bar.rect[1]]
        if len(lines) != 1:
            raise Failure("no one status line above the bar: %s" % (controls,))
        return lines[0].name

    @staticmethod
    def bar(controls):
        bars = [c for c in controls if c.role == "progress bar"]
        if len(bars) != 1:
            raise Failure("no one progress bar: %s" % (controls,))
        return bars[0]

    @staticmethod
    def button(controls, caption):
        """The push button of that caption, or None."""
        found = [c for c in controls if c.role == "push button" and c.name == caption]
        return found[0] if found else None

    @staticmethod
    def choice(controls, index):
        """The text shown in the dialog's index-th list (device, mode, depth, resolution,
        source), top down."""
        boxes = sorted((c for c in controls if c.role == "combo box"), key=lambda c: c.rect[1])
        return boxes[index].name

    def click(self, caption):
        """Clicks the enabled button of that caption, once there is one."""
        def enabled():
            b = self.button(self.a11y.controls(self.app.pid, SCAN_TITLE) or [], caption)
            return b if b and b.enabled else None

        x, y, w, h = wait_for("an enabled button " + caption, enabled).rect
        self.app.desktop.click_at(x + w // 2, y + h // 2)
