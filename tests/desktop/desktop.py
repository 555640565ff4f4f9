"""The real `fenrik` window on a real X server (Xvfb) with a window manager (openbox), driven by
real input (xdotool, through the XTEST extension, delivered by the server and the manager as a
person's mouse and keys are).

Controls are found by their template numbers: each template's rectangles in dialog units, turned
into pixels with the base units that the window's own size gives, and placed from the window's
position on the screen. So a click lands where a person would click, and a template control
that the window puts elsewhere is missed, as a person would miss it.
"""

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
}
PROGRESS_SIZE = (247, 91)
PROGRESS = {2: (97, 70, 50, 14)}  # ｷｬﾝｾﾙ

MAIN_TITLE = "Fenrik"
PROGRESS_TITLE = "只今処理中です..★."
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

    def click_at(self, x, y):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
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

    def __init__(self, desktop, exe, root, profile, args=(), extra_env=None):
        self.desktop = desktop
        self.root = root
        for sub in ("config", "home", "runtime", "sane"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        os.chmod(os.path.join(root, "runtime"), 0o700)
        with open(os.path.join(root, "sane", "dll.conf"), "w") as f:
            f.write("test\n")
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
        try:
            self.main = desktop.window(MAIN_TITLE, self.pid)
        except Failure as e:
            raise Failure("%s; the program said:\n%s" % (e, self.output()))
        self.template = Template(desktop, self.main, MAIN_SIZE, MAIN)

    def click(self, number):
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


def profile(output_folder, working_folder, name="a???.png", out_type=5, from_files=1):
    return ("[Output]\nFolder=%s\nName=%s\nStartNo=0\nSamename=0\nOuttype=%d\n"
            "[Input]\nTwain=%d\nFolder=%s\n[Process]\nMask=0\n"
            % (output_folder, name, out_type, from_files, working_folder))


def temp_root(prefix):
    return tempfile.mkdtemp(prefix=prefix)
