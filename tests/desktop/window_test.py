"""The window as an operator uses it: the real program on Xvfb with openbox, real clicks and keys.

Run one case: window_test.py FENRIK SYNTH_SHEET Case.test_name
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Failure, wait_for  # noqa: E402

FENRIK = SYNTH = None

# A sheet takes a few hundredths of a second (a few tenths under the sanitizers on a busy machine):
# a batch of many is still running when the test acts, and one sheet in hand ends well within the
# second a cancel may take.
SHEET_SIZE = ("1000", "1400")


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.root = desktop.temp_root("fenrik-x-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.sheets = os.path.join(self.root, "sheets")
        self.out = os.path.join(self.root, "out")
        os.makedirs(self.sheets)
        os.makedirs(self.out)
        self.desk = desktop.Desktop(self.root)
        self.addCleanup(self.desk.close)
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()

    def start(self, files=(), env=None, **kw):
        """The program, with files given on its command line (they fill the list)."""
        self.app = desktop.Fenrik(self.desk, FENRIK, os.path.join(self.root, "run"),
                                  desktop.profile(self.out, self.sheets, **kw), files, env)
        return self.app

    def make_sheet(self, path, size=SHEET_SIZE):
        subprocess.run([SYNTH, path, "--width", size[0], "--height", size[1], "--seed", "7"],
                       check=True, stdout=subprocess.DEVNULL)

    def many_sheets(self, count):
        """count list entries of one sheet: links named s0001.bmp, s0002.bmp, ..."""
        original = os.path.join(self.root, "sheet.bmp")
        self.make_sheet(original)
        paths = [os.path.join(self.sheets, "s%04d.bmp" % i) for i in range(1, count + 1)]
        for p in paths:
            os.symlink(original, p)
        return paths

    def outputs(self):
        return sorted(n for n in os.listdir(self.out) if not n.startswith("."))

    def picker(self):
        """The file picker the program opened."""
        return wait_for("the file picker", lambda: (self.app.other_windows() or [None])[0])

    def add_files(self, names=None):
        """ファイル指定, then in the picker every file of the folder, or the names typed."""
        self.app.click(6)
        picker = self.picker()
        if names is None:
            # The folder's files as the picker lists them: from the name field back into the list,
            # everything selected, opened.
            self.desk.key("shift+Tab")
            time.sleep(0.3)  # the picker lists the folder on a thread of its own
            self.desk.key("ctrl+a")
        else:
            self.desk.type(" ".join('"%s"' % n for n in names))
        self.desk.key("Return")
        wait_for("the picker to close", lambda: self.desk.gone(picker))

    def settle(self, quiet=1.0, timeout=desktop.PATIENCE):
        """The outputs once no new one has appeared for `quiet` seconds."""
        last, since = self.outputs(), time.monotonic()
        end = since + timeout
        while time.monotonic() < end:
            time.sleep(0.05)
            now = self.outputs()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        raise Failure("outputs still growing")

    def close_window(self):
        """閉じる, and the program ends."""
        self.app.click(2)
        self.assertEqual(self.app.wait_exit(), 0, self.app.output())


class CancelTest(WindowTest):
    """Cancel stops a running file batch: no sheet starts after it, the window goes at once."""

    COUNT = 1500

    def cancel_by(self, way):
        app = self.start(self.many_sheets(self.COUNT))
        app.click(1)
        progress = app.progress_window()
        wait_for("the first sheet", lambda: len(self.outputs()) >= 1)
        before = len(self.outputs())
        clicked = time.monotonic()
        if way == "button":
            app.progress_template(progress).click(2)
        elif way == "close box":
            self.desk.click_close_box(progress)
        else:
            self.desk.key("Escape")
        wait_for("the progress window to go", lambda: self.desk.gone(progress))
        self.assertLess(time.monotonic() - clicked, 1.0, "the progress window lingered")
        done = len(self.settle())
        # Sheets already being worked on may end; none starts after the cancel.
        self.assertLessEqual(done - before, (os.cpu_count() or 1) + 1)
        self.assertLess(done, self.COUNT)
        # The batch is over: the window takes clicks again and closes.
        self.close_window()

    def test_cancel_button(self):
        self.cancel_by("button")

    def test_close_box(self):
        self.cancel_by("close box")

    def test_escape(self):
        self.cancel_by("escape")


class ProgressWindowTest(WindowTest):
    """The progress window is a window of the main window: on top of it, active, whole on the
    screen, and it stays so while the batch runs, even when the main window is clicked."""

    def test_on_top_of_the_main_window_while_the_batch_runs(self):
        count = 30
        app = self.start(self.many_sheets(count))
        app.click(1)
        progress = app.progress_window()
        self.assertEqual(self.desk.transient_for(progress), app.main)
        wait_for("the progress window to be active", lambda: self.desk.active() == progress)
        x, y, w, h = self.desk.geometry(progress)
        self.assertTrue(x >= 0 and y >= 0 and x + w <= 1280 and y + h <= 1024, (x, y, w, h))

        # The main window's title clicked: it may become active, the progress window stays above.
        mx, my, mw, _ = self.desk.geometry(self.desk.frame_of(app.main))
        self.desk.click_at(mx + mw // 3, my + 5)
        checks = 0
        while True:
            stack = self.desk.stacking()
            if progress not in stack:
                break  # the batch has ended and its window gone
            self.assertGreater(stack.index(progress), stack.index(app.main),
                               "the progress window went beneath the main window")
            checks += 1
            time.sleep(0.05)
        wait_for("the progress window to go", lambda: self.desk.gone(progress))
        self.assertGreater(checks, 0)
        self.assertEqual(len(self.settle()), count)
        self.close_window()


class FileListTest(WindowTest):
    def test_picker_adds_files_in_natural_order(self):
        # p1 ... p12, each of its own width, typed into the picker out of order.
        from PIL import Image
        widths = {}
        for i in range(1, 13):
            widths[i] = 20 + 3 * i
            Image.new("RGB", (widths[i], 10), "white").save(
                os.path.join(self.sheets, "p%d.bmp" % i), "BMP")
        app = self.start()
        self.add_files(["p%d.bmp" % i for i in (10, 2, 12, 1, 11, 3, 9, 4, 8, 5, 7, 6)])
        app.click(1)
        outputs = wait_for("every sheet", lambda: len(self.outputs()) == 12 and self.outputs())
        self.assertEqual([png_width(os.path.join(self.out, o)) for o in outputs],
                         [widths[i] for i in range(1, 13)])
        wait_for("the progress window to go", lambda: not self.desk.windows(
            desktop.PROGRESS_TITLE, app.pid))
        self.close_window()

    def test_list_stays_as_it_is_while_a_batch_runs(self):
        app = self.start(self.many_sheets(1500))
        app.click(1)
        progress = app.progress_window()
        # クリア, ファイル指定, the scanner mode and ファイル指定 again, as an operator might.
        for number in (8, 6, 1027, 1028, 6):
            app.click(number)
        # No picker comes up, and the batch goes on meanwhile.
        seen = len(self.outputs())
        wait_for("more sheets", lambda: len(self.outputs()) >= seen + 3)
        self.assertEqual(app.other_windows(), [])
        app.progress_template(progress).click(2)
        wait_for("the progress window to go", lambda: self.desk.gone(progress))

        # The list is whole: a new batch asks about the first file, which is there (No goes on),
        # and runs.
        app.click(1)
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("Escape")
        wait_for("the question to go", lambda: self.desk.gone(box))
        progress = app.progress_window()
        app.progress_template(progress).click(2)
        wait_for("the progress window to go", lambda: self.desk.gone(progress))
        # Its buttons are back once the batch is over.
        app.click(6)
        picker = self.picker()
        self.desk.key("Escape")
        wait_for("the picker to close", lambda: self.desk.gone(picker))
        self.close_window()


class ClosingTest(WindowTest):
    def test_program_ends_as_its_window_goes(self):
        # Right after a batch: its closing cue still playing, its sheets all written.
        self.make_sheet(os.path.join(self.sheets, "s1.bmp"), ("400", "600"))
        # AddressSanitizer's leak check at the end is the sanitizer's time, not the program's; every
        # other test checks for leaks.
        asan = os.environ.get("ASAN_OPTIONS")
        env = {"ASAN_OPTIONS": asan + ":detect_leaks=0"} if asan else None
        app = self.start([os.path.join(self.sheets, "s1.bmp")], env)
        app.click(1)
        progress = app.progress_window()
        wait_for("the batch to end", lambda: self.desk.gone(progress))
        app.click(2)
        wait_for("the window to go", lambda: self.desk.gone(app.main), step=0.005)
        gone = time.monotonic()
        self.assertEqual(app.wait_exit(), 0, app.output())
        self.assertLess(time.monotonic() - gone, 1.0, "the program lingered")


class BatchGoesOnTest(WindowTest):
    def test_a_picker_opened_meanwhile_does_not_stop_the_batch(self):
        app = self.start(self.many_sheets(1500))
        app.click(1)
        progress = app.progress_window()
        app.click(1017)  # 主線: the colour picker
        picker = self.picker()
        seen = len(self.outputs())
        wait_for("more sheets while the picker is open", lambda: len(self.outputs()) >= seen + 3)
        self.desk.key("Escape")
        wait_for("the picker to close", lambda: self.desk.gone(picker))
        app.progress_template(progress).click(2)
        wait_for("the progress window to go", lambda: self.desk.gone(progress))
        self.close_window()


def png_width(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(path + " is no PNG file")
    return int.from_bytes(head[16:20], "big")


def main():
    global FENRIK, SYNTH
    FENRIK, SYNTH = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
