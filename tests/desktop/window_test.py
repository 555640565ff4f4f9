"""The window as an operator uses it: the real program on Xvfb with openbox, real clicks and keys.

Run one case: window_test.py FENRIK SYNTH_SHEET DESKTOP_HELPER Case.test_name
"""

import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Failure, wait_for  # noqa: E402

FENRIK = SYNTH = HELPER = None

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

    def start(self, files=(), env=None, test_scanner="", wait_main=True, out=None, **kw):
        """The program, with files given on its command line (they fill the list)."""
        self.app = desktop.Fenrik(self.desk, FENRIK, os.path.join(self.root, "run"),
                                  desktop.profile(out or self.out, self.sheets, **kw), files, env,
                                  test_scanner, wait_main)
        return self.app

    def make_sheet(self, path, size=SHEET_SIZE):
        subprocess.run([SYNTH, path, "--width", size[0], "--height", size[1], "--seed", "7"],
                       check=True, stdout=subprocess.DEVNULL)

    def many_sheets(self, count, size=SHEET_SIZE):
        """count list entries of one sheet: links named s0001.bmp, s0002.bmp, ..."""
        original = os.path.join(self.root, "sheet.bmp")
        self.make_sheet(original, size)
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

    def drag_files(self, paths, to):
        """paths dragged, as from a file manager, and dropped at the screen point `to`; whether
        the target took them ("copy") or refused them ("ignore")."""
        if getattr(self, "drag_source", None):
            self.drag_source.kill()  # the last drop is over: its files have been read
        source = self.drag_source = subprocess.Popen(
            [HELPER, "drag", "1100", "880"] + list(paths),
            env=dict(self.desk.env, QT_QPA_PLATFORM="xcb"), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        # It stays until the test ends: a target reads the files from it after the drop.
        self.addCleanup(lambda: (source.kill(), source.wait(), source.stdout.close()))
        window = self.desk.window("drag source", source.pid)
        x, y, w, h = self.desk.geometry(window)
        x, y = x + w // 2, y + h // 2
        self.desk.move(x, y)
        self.desk.run(["xdotool", "mousedown", "1"])
        # On its way over the screen, as a hand moves it, so that each window under it is asked
        # whether it takes the files.
        steps = 12
        for step in range(1, steps + 1):
            self.desk.move(x + (to[0] - x) * step // steps, y + (to[1] - y) * step // steps)
            time.sleep(0.03)
        self.desk.move(to[0] + 1, to[1])
        time.sleep(0.2)
        self.desk.run(["xdotool", "mouseup", "1"])
        ready, _, _ = select.select([source.stdout], [], [], desktop.PATIENCE)
        if not ready:
            raise Failure("the drag did not end")
        return source.stdout.readline().strip()

    def text_widths(self, texts):
        """How wide each text is in the font Qt's own dialogs take on this screen."""
        out = subprocess.run([HELPER, "measure"] + list(texts), check=True, capture_output=True,
                             text=True, env=dict(self.desk.env, QT_QPA_PLATFORM="xcb")).stdout
        return [int(n) for n in out.split()]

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

    def shot(self, name):
        """A screenshot for a person to look at, when FENRIK_SHOTS names a folder for it."""
        folder = os.environ.get("FENRIK_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.desk.screenshot(os.path.join(folder, name + ".png"))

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

    def test_dropped_files_are_added_as_the_picker_adds_them(self):
        from PIL import Image
        widths = {}
        for i in range(1, 13):
            widths[i] = 20 + 3 * i
            Image.new("RGB", (widths[i], 10), "white").save(
                os.path.join(self.sheets, "p%d.BMP" % i), "BMP")
        notes = os.path.join(self.sheets, "notes.txt")
        with open(notes, "w") as f:
            f.write("no sheet\n")
        a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(a11y.close)
        app = self.start(env=a11y.env)
        x, y, w, h = app.template.rect(1030)
        on_list = (x + w // 2, y + h // 2)
        # Out of order, a file that is no sheet among them.
        dropped = [os.path.join(self.sheets, "p%d.BMP" % i) for i in (10, 2, 12, 1, 11, 3)]
        self.assertEqual(self.drag_files(dropped[:3] + [notes] + dropped[3:], on_list), "copy")
        # What was left out is named once the drop is over.
        window = self.desk.window(desktop.BOX_TITLE, app.pid)
        texts = [c.name for c in wait_for("the box's controls", lambda: a11y.controls(
            app.pid, desktop.BOX_TITLE)) if c.role == "label" and c.name]
        self.assertEqual("\n".join(texts), "次のものは画像ﾌｧｲﾙではないため追加しませんでした\n" + notes)
        self.desk.key("Return")
        wait_for("the box to go", lambda: self.desk.gone(window))
        # Nothing but other files: refused.
        self.assertEqual(self.drag_files([notes, self.sheets], on_list), "ignore")
        # A second drop goes after the first, in its own order.
        rest = [os.path.join(self.sheets, "p%d.BMP" % i) for i in (9, 4, 8, 5, 7, 6)]
        self.assertEqual(self.drag_files(rest, on_list), "copy")
        app.click(1)
        outputs = wait_for("every sheet", lambda: len(self.outputs()) == 12 and self.outputs())
        self.assertEqual([png_width(os.path.join(self.out, o)) for o in outputs],
                         [widths[i] for i in (1, 2, 3, 10, 11, 12, 4, 5, 6, 7, 8, 9)])
        wait_for("the progress window to go", lambda: not self.desk.windows(
            desktop.PROGRESS_TITLE, app.pid))
        self.close_window()

    def test_the_picker_shows_every_column_whole(self):
        from PIL import Image
        for i in range(3):
            Image.new("RGB", (20, 10), "white").save(
                os.path.join(self.sheets, "p%d.bmp" % i), "BMP")
        a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(a11y.close)
        app = self.start(env=a11y.env)
        app.click(6)
        picker = self.picker()
        title = self.desk.name(picker)
        # The picker in its detail view, read as a screen reader reads it: every cell, name, size,
        # type and date, as wide as its text in the picker's font and the style's margins of two
        # pixels and one beside it, and within the view, which shows all the columns.
        margins = 6

        def whole():
            controls = a11y.controls(app.pid, title) or []
            cells = [c for c in controls if c.role == "tree item"]
            views = [c for c in controls if c.role == "tree"]
            if len(cells) != 3 * 4 or len(views) != 1:
                return None
            right = views[0].rect[0] + views[0].rect[2]
            needed = self.text_widths([c.name for c in cells])
            cut = [(c.name, c.rect[2], n) for c, n in zip(cells, needed)
                   if c.rect[2] < n + margins or c.rect[0] + c.rect[2] > right]
            whole.cut = cut
            return not cut
        try:
            wait_for("every column whole", whole, timeout=5)
        except Failure:
            self.shot("picker-columns")
            raise Failure("cut (text, cell width, text width): %s" % getattr(whole, "cut", None))
        self.shot("picker-columns")
        self.desk.key("Escape")
        wait_for("the picker to close", lambda: self.desk.gone(picker))
        self.close_window()

    def test_list_stays_as_it_is_while_a_batch_runs(self):
        # The window read as a screen reader reads it, so that each click below is seen to land.
        a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(a11y.close)
        app = self.start(self.many_sheets(1500), env=a11y.env)
        app.click(1)
        progress = app.progress_window()
        # クリア, ファイル指定, the scanner mode and ファイル指定 again, as an operator might: each
        # on its control, and nothing comes of it.
        for number in (8, 6, 1027, 1028, 6):
            app.click_on_control(number, a11y)
        # Nor does a drop on the list.
        x, y, w, h = app.template.rect(1030)
        self.assertEqual(self.drag_files([os.path.join(self.sheets, "s0001.bmp")],
                                         (x + w // 2, y + h // 2)), "ignore")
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
        clicked = time.monotonic()
        app.click(2)
        self.assertEqual(app.wait_exit(), 0, app.output())
        ended = time.monotonic() - clicked
        # A few tenths on two busy cores: the window's end waits for nothing that lasts.
        self.assertLess(ended, 1.2, "the program lingered after its window was closed")


    def test_closing_during_a_batch_asks_and_stops_it(self):
        # Sheets large enough that an optimised build is still busy with the list when the second
        # answer comes.
        count = 1500
        app = self.start(self.many_sheets(count, ("2400", "3300")))
        app.click(1)
        progress = app.progress_window()
        wait_for("the first sheet", lambda: len(self.outputs()) >= 1)
        # No: the batch goes on.
        self.desk.click_close_box(app.main)
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("n")
        wait_for("the question to go", lambda: self.desk.gone(box))
        seen = len(self.outputs())
        wait_for("more sheets", lambda: len(self.outputs()) >= seen + 3)
        self.assertFalse(self.desk.gone(progress))
        # Yes: stopped, and the program ends.
        self.desk.click_close_box(app.main)
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        self.assertEqual(app.wait_exit(), 0, app.output())
        self.assertLess(len(self.settle()), count)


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


class FeederStackTest(WindowTest):
    """A stack in the document feeder of SANE's test device, which is empty after ten sheets, read
    on one press of スキャン; the scan dialog read as a screen reader reads it."""

    FEEDER = "Automatic Document Feeder"
    SHEETS = 10  # in the test device's feeder

    def setUp(self):
        super().setUp()
        self.a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(self.a11y.close)

    def open_scan_dialog(self, resolution, mask=0, test_scanner=""):
        """The program on the scanner, the profile choosing the test device's feeder in colour;
        連続処理開始 pressed, the scan dialog up and ready."""
        scan = {"Device": "test:0", "Mode": "Color", "Depth": 8, "Resolution": resolution,
                "Source": self.FEEDER}
        app = self.start(env=self.a11y.env, from_files=0, mask=mask, scan=scan,
                         test_scanner=test_scanner)
        app.click(1)
        dialog = desktop.ScanDialog(app, self.a11y)
        controls = dialog.read()
        self.assertEqual([dialog.choice(controls, i) for i in (3, 4)],
                         [str(resolution), self.FEEDER])
        return dialog

    def no_box(self):
        boxes = self.desk.windows(desktop.BOX_TITLE, self.app.pid)
        if boxes:
            self.desk.screenshot(os.path.join(self.root, "box.png"))
            raise Failure("a message box came up")

    def watch(self, dialog, until, seen=None):
        """Reads the dialog until its status line satisfies until(); no box may come up
        meanwhile. Every status line read goes into seen."""
        def read():
            self.no_box()
            if self.desk.gone(dialog.window):
                raise Failure("the scan dialog went; its status line said %s" % seen)
            controls = self.a11y.controls(self.app.pid, desktop.SCAN_TITLE)
            if not controls:
                return None
            status = dialog.status(controls)
            if seen is not None and (not seen or seen[-1] != status):
                seen.append(status)
            return controls if until(status) else None
        return wait_for("the scan dialog's status line", read, timeout=60)

    def check_written(self, count, mask):
        """Sheets 0 .. count-1 written whole, with their masks if asked for, and nothing else (no
        temporary file either)."""
        from PIL import Image
        names = ["a%03d.png" % i for i in range(count)]
        if mask:
            names += ["a%03d_m.png" % i for i in range(count)]
        self.assertEqual(sorted(os.listdir(self.out)), sorted(names))
        sizes = set()
        for n in names:
            with Image.open(os.path.join(self.out, n)) as im:
                im.load()  # a cut file fails here
                sizes.add(im.size)
        self.assertEqual(len(sizes), 1, sizes)

    def close_after_stack(self, dialog):
        """At the end of a stack: 閉じる in place of Cancel and スキャン ready for another stack,
        the bar full; 閉じる ends the run without a question, and the program closes."""
        # Read again: a reading runs over several turns of the program's event loop, and the one
        # that saw the last status line may have read the buttons before the line changed.
        controls = dialog.read()
        self.assertIsNone(dialog.button(controls, "ｷｬﾝｾﾙ"))
        self.assertTrue(dialog.button(controls, "閉じる").enabled)
        self.assertTrue(dialog.button(controls, "スキャン").enabled)
        bar = dialog.bar(controls)
        self.assertEqual(bar.value, 100.0)
        dialog.click("閉じる")
        wait_for("the scan dialog to go", lambda: self.desk.gone(dialog.window))
        # The main window's buttons are back once the run is over.
        wait_for("the main window's buttons", lambda: next(
            (c.enabled for c in self.a11y.controls(self.app.pid, desktop.MAIN_TITLE) or []
             if c.role == "push button" and c.name == "連続処理開始"), False))
        self.no_box()
        self.close_window()

    def test_one_press_reads_the_whole_stack(self):
        for mask in (0, 1):
            with self.subTest(mask=mask):
                if self.app:
                    self.app.kill()  # a case before that failed
                for n in os.listdir(self.out):
                    os.remove(os.path.join(self.out, n))
                dialog = self.open_scan_dialog(75, mask)
                dialog.click("スキャン")
                controls = self.watch(dialog, lambda s: "を書き出しました" in s)
                self.assertEqual(dialog.status(controls), "%d枚を書き出しました" % self.SHEETS)
                self.check_written(self.SHEETS, mask)
                self.close_after_stack(dialog)

    # Each sheet is late at the device (each 64 KiB of it by 0.2 s): about two and a half seconds a
    # sheet at 150 dpi, so that the stop lands while a sheet is being read.
    SLOW = "read-delay true\nread-delay-duration 200000\n"

    def stop_by(self, way):
        dialog = self.open_scan_dialog(150, test_scanner=self.SLOW)
        dialog.click("スキャン")
        seen = []
        reading = lambda s: re.fullmatch(r"(\d+)枚目を読み込んでいます", s)
        # The first sheet written, the next one being read.
        self.watch(dialog, lambda s: reading(s) and int(reading(s).group(1)) >= 2 and
                   self.outputs(), seen)
        at = int(reading(seen[-1]).group(1))
        if way == "button":
            dialog.click("ｷｬﾝｾﾙ")
        elif way == "close box":
            self.desk.click_close_box(dialog.window)
        else:
            wait_for("the scan dialog to be active", lambda: self.desk.active() == dialog.window)
            self.desk.key("Escape")
        self.watch(dialog, lambda s: "を書き出しました" in s, seen)
        written = re.fullmatch(r"(\d+)枚を書き出しました", seen[-1])
        self.assertIsNotNone(written, seen)
        done = int(written.group(1))
        # The sheet being read when the stop came is read to its end and written; at most the
        # one after it had started meanwhile; no sheet after that.
        self.assertIn(done, (at, at + 1), seen)
        self.assertLess(done, self.SHEETS)
        self.check_written(done, 0)
        # What the status line said on the way: the sheets as they were read, the one it stops
        # after, then writing.
        allowed = ["%d枚目を読み込んでいます" % i for i in range(1, done + 1)] + [
            "%d枚目を読み終えたら止めます" % done, "書き出しています", seen[-1]]
        self.assertEqual([s for s in seen if s not in allowed], [], seen)
        self.close_after_stack(dialog)

    def test_a_second_stack_reads_with_cancel_on_its_button(self):
        dialog = self.open_scan_dialog(150, test_scanner=self.SLOW)
        reading = lambda s: re.fullmatch(r"\d+枚目を読み込んでいます", s)
        # The first stack stopped on its first sheet, which is written.
        dialog.click("スキャン")
        self.watch(dialog, reading)
        dialog.click("ｷｬﾝｾﾙ")
        self.watch(dialog, lambda s: s == "1枚を書き出しました")
        # The next press reads on: its button stops it, as the first one's did.
        dialog.click("スキャン")
        controls = self.watch(dialog, reading)
        self.shot("feeder-second-stack")
        self.assertIsNone(dialog.button(controls, "閉じる"), dialog.status(controls))
        self.assertTrue(dialog.button(controls, "ｷｬﾝｾﾙ").enabled)
        dialog.click("ｷｬﾝｾﾙ")
        self.watch(dialog, lambda s: s == "1枚を書き出しました")
        self.check_written(2, 0)
        self.close_after_stack(dialog)

    def test_stopped_by_cancel(self):
        self.stop_by("button")

    def test_stopped_by_escape(self):
        self.stop_by("escape")

    def test_stopped_by_the_close_box(self):
        self.stop_by("close box")


class FlatbedLoopTest(WindowTest):
    """The capture loop on the test device's flatbed: a dialog a sheet, read as a screen reader
    reads it."""

    def setUp(self):
        super().setUp()
        self.a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(self.a11y.close)

    def next_dialog(self, before):
        """The scan dialog that opens once `before` has gone."""
        app = self.app
        window = wait_for("the next scan dialog", lambda: next(
            (w for w in self.desk.windows(desktop.SCAN_TITLE, app.pid) if w != before.window),
            None))
        dialog = desktop.ScanDialog(app, self.a11y)
        self.assertEqual(dialog.window, window)
        return dialog

    def drag_title(self, window, dx, dy):
        fx, fy, fw, _ = self.desk.geometry(self.desk.frame_of(window))
        _, cy, _, _ = self.desk.geometry(window)
        x, y = fx + fw // 3, fy + (cy - fy) // 2
        self.desk.move(x, y)
        self.desk.run(["xdotool", "mousedown", "1"])
        for step in range(1, 6):
            self.desk.move(x + dx * step // 5, y + dy * step // 5)
        self.desk.run(["xdotool", "mouseup", "1"])

    def test_choices_are_kept_when_the_dialog_is_closed_without_a_scan(self):
        scan = {"Device": "test:0", "Mode": "Color", "Depth": 8, "Resolution": 75,
                "Source": "Flatbed"}
        app = self.start(env=self.a11y.env, from_files=0, scan=scan)
        app.click(1)
        dialog = desktop.ScanDialog(app, self.a11y)
        controls = dialog.read()
        self.assertEqual(dialog.choice(controls, 3), "75")
        box = sorted((c for c in controls if c.role == "combo box"), key=lambda c: c.rect[1])[3]
        x, y, w, h = box.rect
        self.desk.click_at(x + w // 2, y + h // 2)
        time.sleep(0.3)
        self.desk.key("Down")
        self.desk.key("Return")
        chosen = wait_for("another resolution", lambda: (
            dialog.choice(dialog.read(), 3) != "75" and dialog.choice(dialog.read(), 3)))
        dialog.click("ｷｬﾝｾﾙ")
        question = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        wait_for("the question to go", lambda: self.desk.gone(question))
        self.close_window()
        with open(os.path.join(self.root, "run", "config", "fenrik.ini"), encoding="utf-8") as f:
            self.assertIn("Resolution=%s\n" % chosen, f.read())

    def test_the_dialog_stays_in_place_and_says_what_was_written(self):
        scan = {"Device": "test:0", "Mode": "Color", "Depth": 8, "Resolution": 75,
                "Source": "Flatbed"}
        app = self.start(env=self.a11y.env, from_files=0, scan=scan)
        app.click(1)
        dialog = desktop.ScanDialog(app, self.a11y)
        dialog.read()
        place = self.desk.geometry(dialog.window)
        for sheet in (1, 2, 3):
            dialog.click("スキャン")
            dialog = self.next_dialog(dialog)
            self.assertEqual(self.desk.geometry(dialog.window), place, "sheet %d" % sheet)
            wanted = "%d枚目を書き出しました %s" % (sheet, os.path.join(self.out,
                                                             "a%03d.png" % (sheet - 1)))
            wait_for("the line for sheet %d" % sheet,
                     lambda: dialog.status(dialog.read()) == wanted)
            if sheet == 1:
                # Moved by the operator: the next dialogs open where it was put.
                self.drag_title(dialog.window, 120, 60)
                moved = wait_for("the dialog to move", lambda: (
                    self.desk.geometry(dialog.window)[:2] != place[:2] and
                    self.desk.geometry(dialog.window)))
                place = moved
        self.assertEqual(self.outputs(), ["a000.png", "a001.png", "a002.png"])
        dialog.click("ｷｬﾝｾﾙ")
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        wait_for("the question to go", lambda: self.desk.gone(box))
        self.close_window()


class KeyboardTest(WindowTest):
    """The main window by its keys alone (xdotool keys), read as a screen reader reads it."""

    def setUp(self):
        super().setUp()
        self.a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(self.a11y.close)

    def controls(self):
        return wait_for("the main window's controls",
                        lambda: self.a11y.controls(self.app.pid, desktop.MAIN_TITLE))

    def control(self, name):
        found = [c for c in self.controls() if c.name == name]
        if len(found) != 1:
            raise Failure("no one control %s" % name)
        return found[0]

    def focused(self):
        return next((c.name for c in self.controls() if c.focused), None)

    def tab_to(self, name, limit=40):
        for _ in range(limit):
            if self.focused() == name:
                return
            self.desk.key("Tab")
        raise Failure("Tab never reaches %s" % name)

    def wait_focus(self, name):
        wait_for("the focus on " + name, lambda: self.focused() == name)

    def test_the_input_radios_are_reached_by_arrow_keys(self):
        self.start(env=self.a11y.env, from_files=1)
        self.wait_focus("連続処理開始")
        self.tab_to("ファイル指定")
        # The radios stay out of the Tab order ...
        self.assertFalse(self.control("画像ファイルから入力").focused)
        # ... and are reached from the button beside them.
        self.desk.key("Left")
        self.wait_focus("画像ファイルから入力")
        self.desk.key("Up")
        self.wait_focus("スキャナー等から入力")
        wait_for("the scanner mode", lambda: self.control("スキャナー等から入力").checked and
                 self.control("入力機器選択").enabled and not self.control("ファイル指定").enabled)
        self.desk.key("Down")
        wait_for("the file mode", lambda: self.control("画像ファイルから入力").checked and
                 self.control("ファイル指定").enabled and not self.control("入力機器選択").enabled)
        # From the scanner's button too, in the scanner mode.
        self.desk.key("Up")
        self.wait_focus("スキャナー等から入力")
        self.tab_to("入力機器選択")
        self.desk.key("Left")
        self.wait_focus("スキャナー等から入力")
        self.close_window()

    def test_after_a_run_enter_starts_the_next_one(self):
        sheet = os.path.join(self.sheets, "s1.bmp")
        self.make_sheet(sheet, ("200", "300"))
        app = self.start([sheet], env=self.a11y.env)
        self.wait_focus("連続処理開始")
        for run in (1, 2, 3):
            # Enter, then Space: the same button both times.
            self.desk.key("Return" if run != 3 else "space")
            if run > 1:
                # a000.png is there: No to stopping goes on.
                box = self.desk.window(desktop.BOX_TITLE, app.pid)
                self.desk.key("n")
                wait_for("the question to go", lambda: self.desk.gone(box))
            wait_for("run %d to end" % run, lambda: (
                os.path.exists(os.path.join(self.out, "a000.png")) and
                not self.desk.windows(desktop.PROGRESS_TITLE, app.pid) and
                self.control("連続処理開始").enabled))
            self.wait_focus("連続処理開始")
            self.assertFalse(self.control("主線の多階調ﾏｽｸ生成").checked)
            # The scanner's button stays off in file input, as before the run.
            self.assertFalse(self.control("入力機器選択").enabled)
        self.close_window()


class PreviewKeysTest(KeyboardTest):
    """The preview's zoom and pan by keys."""

    PREVIEW_TITLE = "ﾌﾟﾚﾋﾞｭｰ - s1.bmp"

    def preview_labels(self):
        return [c.name for c in wait_for("the preview's controls", lambda: self.a11y.controls(
            self.app.pid, self.PREVIEW_TITLE)) if c.role == "label"]

    def zoom(self):
        found = [re.search(r"(\d+)%$", n) for n in self.preview_labels()]
        found = [int(m.group(1)) for m in found if m]
        return found[0] if len(found) == 1 else None

    def position(self):
        found = [re.match(r"x=(\d+) y=(\d+)", n) for n in self.preview_labels()]
        found = [(int(m.group(1)), int(m.group(2))) for m in found if m]
        return found[0] if found else None

    def open_preview(self, size=("800", "600")):
        sheet = os.path.join(self.sheets, "s1.bmp")
        self.make_sheet(sheet, size)
        app = self.start([sheet], env=self.a11y.env)
        # The list's entry chosen, then F5.
        x, y, w, _ = app.template.rect(1030)
        self.desk.click_at(x + w // 2, y + 6)
        self.desk.key("F5")
        preview = self.desk.window(self.PREVIEW_TITLE, app.pid)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        wait_for("the sheet shown", lambda: not any(
            "..." in n for n in self.preview_labels()) and self.zoom())
        return preview

    def under_view(self, preview, share=0.12):
        """The frame position the status line gives for the point `share` across the preview, at
        half its height (the mouse moved away and back, so that it is read afresh)."""
        px, py, pw, ph = self.desk.geometry(preview)
        x, y = px + int(pw * share), py + ph // 2
        self.desk.move(x + 1, y)
        self.desk.move(x, y)
        return self.position()

    def test_first_opened_beside_the_dialog(self):
        preview = self.open_preview()
        self.shot("preview-beside-dialog")
        px, py, pw, ph = self.desk.geometry(self.desk.frame_of(preview))
        mx, my, mw, mh = self.desk.geometry(self.desk.frame_of(self.app.main))
        # Beside the dialog where the screen has room, and never over its thresholds.
        tx, ty, tw, th = self.app.template.rect("thresholds")
        self.assertTrue(px + pw <= tx or tx + tw <= px or py + ph <= ty or ty + th <= py,
                        ((px, py, pw, ph), (tx, ty, tw, th)))
        self.assertTrue(px >= 0 and py >= 0 and px + pw <= 1280 and py + ph <= 1024,
                        (px, py, pw, ph))
        self.close_window()

    def test_the_view_comes_back_where_it_looked_and_panning_stops_at_the_sheet(self):
        preview = self.open_preview()
        self.desk.key("2")
        wait_for("200%", lambda: self.zoom() == 200)
        for key in ("Right",) * 3 + ("Down",) * 2:
            self.desk.key(key)
        looked = wait_for("the position", lambda: self.under_view(preview))
        self.close_window()
        with open(os.path.join(self.root, "run", "config", "fenrik.ini"), encoding="utf-8") as f:
            profile = f.read()
        self.app.kill()
        self.app = desktop.Fenrik(self.desk, FENRIK, os.path.join(self.root, "run"), profile,
                                  [os.path.join(self.sheets, "s1.bmp")], self.a11y.env)
        x, y, w, _ = self.app.template.rect(1030)
        self.desk.click_at(x + w // 2, y + 6)
        self.desk.key("F5")
        preview = self.desk.window(self.PREVIEW_TITLE, self.app.pid)
        wait_for("200%", lambda: self.zoom() == 200)
        again = wait_for("the position", lambda: self.under_view(preview))
        self.assertLessEqual(abs(again[0] - looked[0]) + abs(again[1] - looked[1]), 2,
                             (looked, again))
        # However far it is panned, the sheet stays in the views.
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        self.desk.key(*(["Right"] * 40 + ["Down"] * 12))
        end = wait_for("a position on the sheet", lambda: self.under_view(preview, 0.1))
        self.assertTrue(end[0] < 800 and end[1] < 600, end)
        self.close_window()

    def test_one_view_while_fitted_fits_again(self):
        preview = self.open_preview(("1600", "400"))
        both = self.zoom()
        combo = next(c for c in wait_for("the preview's controls", lambda: self.a11y.controls(
            self.app.pid, self.PREVIEW_TITLE)) if c.role == "combo box" and c.name == "左右に並べる")
        x, y, w, h = combo.rect
        self.desk.click_at(x + w // 2, y + h // 2)
        time.sleep(0.3)
        self.desk.key("Down")
        self.desk.key("Down")
        self.desk.key("Return")
        wait_for("one view, fitted", lambda: self.zoom() and self.zoom() > both * 1.5)
        self.close_window()

    def test_zoom_and_pan_by_keys(self):
        preview = self.open_preview()
        fit = self.zoom()
        for keys, zoom in (("1", 100), ("2", 200), ("minus", 160), ("plus", 200),
                           ("ctrl+minus", 160), ("ctrl+plus", 200), ("0", fit), ("1", 100)):
            self.desk.key(keys)
            wait_for("%s: %d%%" % (keys, zoom), lambda: self.zoom() == zoom)
        # The arrows move the sheet under a cursor that stays where it is.
        px, py, pw, ph = self.desk.geometry(preview)
        at = (px + pw // 8, py + ph // 2)  # the left view

        def under():
            self.desk.move(at[0] + 1, at[1])
            self.desk.move(at[0], at[1])
            return self.position()
        start = wait_for("the position under the cursor", under)
        for keys, moved in (("Right", lambda p: p[0] > start[0] and p[1] == start[1]),
                            ("Left", lambda p: p == start),
                            ("Down", lambda p: p[1] > start[1] and p[0] == start[0]),
                            ("Up", lambda p: p == start)):
            self.desk.key(keys)
            wait_for(keys, lambda: moved(under() or (-1, -1)))
        self.desk.key("Escape")
        wait_for("the preview to close", lambda: self.desk.gone(preview))
        self.close_window()


class PreviewPagesTest(KeyboardTest):
    """A file of several pages in the preview: which one is shown, and the keys that go through
    them."""

    PREVIEW_TITLE = "ﾌﾟﾚﾋﾞｭｰ - s1.tif"
    # Each page of its own colour, so that the pixel under the cursor tells the page drawn.
    COLOURS = ((200, 200, 200), (255, 0, 0), (0, 0, 255))

    def preview_labels(self):
        return [c.name for c in wait_for("the preview's controls", lambda: self.a11y.controls(
            self.app.pid, self.PREVIEW_TITLE)) if c.role == "label"]

    def page(self):
        found = [re.match(r"(\d+)ﾍﾟｰｼﾞ目 \(全(\d+)ﾍﾟｰｼﾞ\)", n) for n in self.preview_labels()]
        found = [(int(m.group(1)), int(m.group(2))) for m in found if m]
        return found[0] if found else None

    def colour(self, preview):
        """The scan's pixel the status line gives under a point of the left view."""
        px, py, pw, ph = self.desk.geometry(preview)
        x, y = px + pw // 8, py + ph // 2
        self.desk.run(["xdotool", "mousemove", "--sync", str(x + 1), str(y)])
        self.desk.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        for n in self.preview_labels():
            m = re.search(r"R=(\d+) G=(\d+) B=(\d+)", n)
            if m:
                return tuple(int(v) for v in m.groups())
        return None

    def test_the_page_shown_is_said_and_the_page_keys_go_through_the_pages(self):
        from PIL import Image
        sheet = os.path.join(self.sheets, "s1.tif")
        pages = [Image.new("RGB", (300, 200), c) for c in self.COLOURS]
        pages[0].save(sheet, "TIFF", save_all=True, append_images=pages[1:])
        app = self.start([sheet], env=self.a11y.env)
        x, y, w, _ = app.template.rect(1030)
        self.desk.click_at(x + w // 2, y + 6)
        self.desk.key("F5")
        preview = self.desk.window(self.PREVIEW_TITLE, app.pid)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        wait_for("page 1 of 3", lambda: self.page() == (1, 3) and
                 self.colour(preview) == self.COLOURS[0])
        self.shot("preview-page-1-of-3")
        # Past either end the keys stay on the last or the first page.
        for key, shown in (("Next", 2), ("Next", 3), ("Next", 3), ("Prior", 2), ("Home", 1),
                           ("Prior", 1), ("End", 3), ("Home", 1)):
            self.desk.key(key)
            wait_for("%s: page %d" % (key, shown), lambda: self.page() == (shown, 3) and
                     not any("..." in n for n in self.preview_labels()) and
                     self.colour(preview) == self.COLOURS[shown - 1])
        self.desk.key("Escape")
        wait_for("the preview to close", lambda: self.desk.gone(preview))
        self.close_window()


class PreviewBesideScanTest(WindowTest):
    """The preview beside the scanner loop's dialog: the sheet just scanned is looked at, zoomed
    and its thresholds set while the next dialog waits for the next sheet."""

    SCAN = {"Device": "test:0", "Mode": "Color", "Depth": 8, "Resolution": 75,
            "Source": "Flatbed"}
    SCANNED_TITLE = "ﾌﾟﾚﾋﾞｭｰ - ｽｷｬﾅｰ入力"

    def setUp(self):
        super().setUp()
        self.a11y = desktop.Accessibility(self.desk, self.root)
        self.addCleanup(self.a11y.close)

    def preview_controls(self):
        return wait_for("the preview's controls", lambda: self.a11y.controls(
            self.app.pid, self.SCANNED_TITLE))

    def zoom(self):
        found = [re.search(r"(\d+)%$", c.name) for c in self.preview_controls()
                 if c.role == "label"]
        found = [int(m.group(1)) for m in found if m]
        return found[0] if len(found) == 1 else None

    def thresholds(self):
        """The main window's three thresholds, red, green, blue."""
        spins = [c for c in self.a11y.controls(self.app.pid, desktop.MAIN_TITLE) or []
                 if c.role == "spin box" and c.value is not None]
        if not spins:
            return None
        # The start number's box, then the three in a row at the bottom.
        row = sorted((c for c in spins if c.rect[1] == max(s.rect[1] for s in spins)),
                     key=lambda c: c.rect[0])
        return tuple(int(c.value) for c in row) if len(row) == 3 else None

    def next_dialog(self, before):
        window = wait_for("the next scan dialog", lambda: next(
            (w for w in self.desk.windows(desktop.SCAN_TITLE, self.app.pid)
             if w != before.window), None))
        dialog = desktop.ScanDialog(self.app, self.a11y)
        self.assertEqual(dialog.window, window)
        return dialog

    def test_the_last_sheet_is_zoomed_and_its_thresholds_set_while_the_dialog_waits(self):
        app = self.start(env=self.a11y.env, from_files=0, scan=self.SCAN)
        self.desk.key("F5")
        preview = self.desk.window("ﾌﾟﾚﾋﾞｭｰ", app.pid)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        wait_for("the thresholds as the profile has them",
                 lambda: self.thresholds() == (200, 200, 200))
        app.click(1)
        dialog = desktop.ScanDialog(app, self.a11y)
        dialog.read()
        dialog.click("スキャン")
        dialog = self.next_dialog(dialog)
        wait_for("the sheet scanned in the preview", lambda: (
            self.desk.name(preview) == self.SCANNED_TITLE and self.zoom() and not any(
                "..." in c.name for c in self.preview_controls() if c.role == "label")))
        # The preview takes a click and keys while the dialog is open, and the dialog stays.
        px, py, pw, ph = self.desk.geometry(preview)
        self.desk.click_at(px + pw // 8, py + ph // 2)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        self.desk.key("2")
        wait_for("200%", lambda: self.zoom() == 200)
        # The red threshold set on the histogram, to 0 (no pixel is a main line then): the main
        # window's box follows, and it is what the next sheet is made with (and what the profile
        # keeps).
        histogram = max((c for c in self.preview_controls() if c.role == "filler" and
                         c.name != self.SCANNED_TITLE), key=lambda c: c.rect[0])
        hx, hy, hw, hh = histogram.rect
        plot_left, plot_width = hx + 6 + 22, hw - 6 - 22 - 6  # its margins and channel names
        self.assertGreater(plot_width, 100, histogram)
        self.desk.click_at(plot_left, hy + 6 + (hh - 12 - 16) // 6)
        wait_for("red at 0", lambda: self.thresholds() == (0, 200, 200))
        self.shot("preview-beside-scan-dialog")
        self.assertFalse(self.desk.gone(dialog.window))
        dialog.click("スキャン")
        dialog = self.next_dialog(dialog)
        wait_for("the second sheet", lambda: "a001.png" in self.settle())
        from PIL import Image, ImageChops
        with Image.open(os.path.join(self.out, "a000.png")) as first, \
                Image.open(os.path.join(self.out, "a001.png")) as second:
            # The same scan, the second made with the threshold set in the preview.
            self.assertEqual(first.size, second.size)
            self.assertIsNotNone(ImageChops.difference(first.convert("RGB"),
                                                       second.convert("RGB")).getbbox())
        dialog.click("ｷｬﾝｾﾙ")
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        wait_for("the question to go", lambda: self.desk.gone(box))
        self.close_window()
        with open(os.path.join(self.root, "run", "config", "fenrik.ini"), encoding="utf-8") as f:
            self.assertIn("Red=0\n", f.read())


    def test_f5_in_the_dialog_opens_the_preview_on_the_sheet_just_scanned(self):
        app = self.start(env=self.a11y.env, from_files=0, scan=self.SCAN)
        # Opened once and closed: closed, it holds no sheet until the loop brings one.
        self.desk.key("F5")
        preview = self.desk.window("ﾌﾟﾚﾋﾞｭｰ", app.pid)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        self.desk.key("Escape")
        wait_for("the preview to close", lambda: self.desk.gone(preview))
        app.click(1)
        dialog = desktop.ScanDialog(app, self.a11y)
        dialog.read()
        dialog.click("スキャン")
        dialog = self.next_dialog(dialog)
        # By keys from here on: F5 in the dialog, the zoom, Escape, and the dialog goes on.
        wait_for("the scan dialog to be active", lambda: self.desk.active() == dialog.window)
        self.desk.key("F5")
        preview = self.desk.window(self.SCANNED_TITLE, app.pid)
        wait_for("the preview to be active", lambda: self.desk.active() == preview)
        wait_for("the sheet shown", lambda: self.zoom() and not any(
            "..." in c.name for c in self.preview_controls() if c.role == "label"))
        self.desk.key("1")
        wait_for("100%", lambda: self.zoom() == 100)
        self.shot("preview-opened-from-the-scan-dialog")
        self.desk.key("Escape")
        wait_for("the preview to close", lambda: self.desk.gone(preview))
        self.assertFalse(self.desk.gone(dialog.window))
        wait_for("the scan dialog to be active", lambda: self.desk.active() == dialog.window)
        self.desk.key("Escape")
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        wait_for("the question to go", lambda: self.desk.gone(box))
        self.assertEqual(self.outputs(), ["a000.png"])
        self.close_window()

    def readout(self, preview):
        """What the status line says of the scan's pixel under the middle of the left view
        (the mouse moved there afresh), as (x, y, r, g, b), or None."""
        px, py, pw, ph = self.desk.geometry(preview)
        x, y = px + pw // 5, py + ph // 2
        self.desk.run(["xdotool", "mousemove", "--sync", str(x + 1), str(y)])
        self.desk.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        for c in self.preview_controls():
            m = re.match(r"x=(\d+) y=(\d+)  R=(\d+) G=(\d+) B=(\d+)", c.name)
            if c.role == "label" and m:
                return tuple(int(v) for v in m.groups())
        return None

    def test_f5_shows_the_sheet_just_scanned_though_the_preview_was_never_opened(self):
        app = self.start(env=self.a11y.env, from_files=0, scan=self.SCAN)
        # By keys alone: 連続処理開始, スキャン, then F5 in the next dialog, twice.
        wait_for("the main window to be active", lambda: self.desk.active() == app.main)
        self.desk.key("Return")
        dialog = desktop.ScanDialog(app, self.a11y)

        def ready():
            scan = dialog.button(self.a11y.controls(app.pid, desktop.SCAN_TITLE) or [], "スキャン")
            return self.desk.active() == dialog.window and scan and scan.enabled
        wait_for("スキャン to be ready", ready)
        self.desk.key("Return")
        dialog = self.next_dialog(dialog)
        for opening in (1, 2):
            wait_for("the scan dialog to be active", lambda: self.desk.active() == dialog.window)
            self.desk.key("F5")
            preview = wait_for("the preview", lambda: next(
                (w for w in self.desk.windows(None, app.pid) if w not in (app.main, dialog.window)
                 and self.desk.name(w).startswith("ﾌﾟﾚﾋﾞｭｰ")), None))
            wait_for("the preview to be active", lambda: self.desk.active() == preview)
            wait_for("opening %d: the preview on the scanner's sheet" % opening,
                     lambda: self.desk.name(preview) == self.SCANNED_TITLE)
            # The test device's sheet at 75 dpi: its pixels under the cursor.
            x, y, *_ = wait_for("opening %d: a pixel of the sheet read out" % opening,
                                lambda: self.readout(preview))
            self.assertTrue(x < 400 and y < 400, (x, y))
            self.desk.key("Escape")
            wait_for("the preview to close", lambda: self.desk.gone(preview))
        self.assertFalse(self.desk.gone(dialog.window))
        wait_for("the scan dialog to be active", lambda: self.desk.active() == dialog.window)
        self.desk.key("Escape")
        box = self.desk.window(desktop.BOX_TITLE, app.pid)
        self.desk.key("y")
        wait_for("the question to go", lambda: self.desk.gone(box))
        self.assertEqual(self.outputs(), ["a000.png"])
        self.close_window()


class BoxesTest(KeyboardTest):
    """Boxes that name what they are about and say what can be done."""

    def box(self):
        """The box that came up, and its text."""
        window = self.desk.window(desktop.BOX_TITLE, self.app.pid)
        controls = wait_for("the box's controls", lambda: self.a11y.controls(
            self.app.pid, desktop.BOX_TITLE))
        texts = [c.name for c in controls if c.role == "label" and c.name]
        return window, "\n".join(texts)

    def answer(self, window, key):
        self.desk.key(key)
        wait_for("the box to go", lambda: self.desk.gone(window))

    NO_SCANNER = ("スキャナー機器は現在使用出来ません\nスキャナーの電源が入っているか、"
                  "ケーブルがつながっているかを確かめてから、「入力機器選択」を押して下さい")

    def test_no_scanner_says_what_to_check_and_is_looked_for_again(self):
        app = self.start(env=self.a11y.env, from_files=0, test_scanner=None, wait_main=False)
        box, text = self.box()
        self.shot("no-scanner-start")
        self.assertEqual(text, self.NO_SCANNER)
        self.answer(box, "Return")
        app.wait_main()
        self.assertTrue(self.control("画像ファイルから入力").checked)
        self.assertFalse(self.control("スキャナー等から入力").enabled)
        # Still none: said again.
        app.click(3)
        box, text = self.box()
        self.assertEqual(text, self.NO_SCANNER)
        self.answer(box, "Return")
        # Switched on: found, and the scanner input chosen before is back.
        app.switch_scanner_on()
        app.click(3)
        devices = self.desk.window("入力機器選択", app.pid)
        self.desk.key("Escape")
        wait_for("the device list to go", lambda: self.desk.gone(devices))
        wait_for("the scanner input", lambda: self.control("スキャナー等から入力").checked and
                 self.control("スキャナー等から入力").enabled)
        self.close_window()

    def test_no_box_for_a_missing_scanner_when_files_are_used(self):
        sheet = os.path.join(self.sheets, "s1.bmp")
        self.make_sheet(sheet, ("50", "50"))
        for from_files, files in ((1, []), (0, [sheet])):
            with self.subTest(from_files=from_files, files=files):
                app = self.start(files, env=self.a11y.env, from_files=from_files,
                                 test_scanner=None)
                wait_for("the file input", lambda: self.control("画像ファイルから入力").checked)
                self.assertEqual(self.desk.windows(desktop.BOX_TITLE, app.pid), [])
                self.close_window()
                # The choice in the profile is the user's, not the one forced on the window.
                with open(os.path.join(self.root, "run", "config", "fenrik.ini"),
                          encoding="utf-8") as f:
                    self.assertIn("Twain=%d" % from_files, f.read())

    def test_an_empty_list_is_told_before_the_first_file_is_asked_about(self):
        open(os.path.join(self.out, "a000.png"), "wb").close()
        app = self.start(env=self.a11y.env, from_files=1)
        app.click(1)
        box, text = self.box()
        self.assertEqual(text, "入力ﾌｧｲﾙを指定して下さい")
        self.answer(box, "Return")
        self.assertEqual(self.desk.windows(desktop.BOX_TITLE, app.pid), [])
        self.wait_focus("ファイル指定")
        self.close_window()

    def test_a_missing_output_folder_is_named_and_made_on_yes(self):
        sheet = os.path.join(self.sheets, "s1.bmp")
        self.make_sheet(sheet, ("50", "50"))
        folder = os.path.join(self.out, "new", "deeper")
        app = self.start([sheet], env=self.a11y.env, out=folder)
        want = ("ﾌｧｲﾙ出力先ﾌｫﾙﾀﾞｰが存在しません\nﾌｫﾙﾀﾞｰ=%s/\n作成しますか" % folder)
        for key in ("n", "y"):
            app.click(1)
            box, text = self.box()
            self.assertEqual(text, want)
            self.answer(box, key)
            if key == "y":
                # Made once the box has gone, as the window goes on from its answer.
                wait_for("the folder", lambda: os.path.isdir(folder))
            else:
                self.assertFalse(os.path.isdir(folder))
        wait_for("the sheet", lambda: os.path.exists(os.path.join(folder, "a000.png")))
        wait_for("the run to end", lambda: self.control("連続処理開始").enabled)
        # The next run asks about the file it would replace, by its name.
        app.click(1)
        box, text = self.box()
        self.assertEqual(text, "同じ名のファイルがあります。\nﾌｧｲﾙ=%s\n処理を中止しますか" %
                         os.path.join(folder, "a000.png"))
        self.answer(box, "y")
        self.close_window()

    def test_a_sheet_cut_short_is_told_with_its_reason_before_the_question(self):
        sheet = os.path.join(self.sheets, "cut.bmp")
        self.make_sheet(sheet, ("50", "50"))
        with open(sheet, "rb") as f:
            offset = int.from_bytes(f.read(14)[10:14], "little")
        rows = os.path.getsize(sheet) - offset
        os.truncate(sheet, os.path.getsize(sheet) - 10)
        app = self.start([sheet], env=self.a11y.env)
        app.click(1)
        box, text = self.box()
        self.shot("cut-sheet")
        self.assertEqual(text, "ファイル読み込みに失敗しました\n[%s]\n"
                         "ﾌｧｲﾙが途中で切れています: 画素に%dﾊﾞｲﾄ必要で残りは%dﾊﾞｲﾄです\n続けますか"
                         % (sheet, rows, rows - 10))
        self.answer(box, "y")
        wait_for("the run to end", lambda: self.control("連続処理開始").enabled)
        self.assertEqual(self.outputs(), [])
        self.close_window()


def png_width(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(path + " is no PNG file")
    return int.from_bytes(head[16:20], "big")


def main():
    global FENRIK, SYNTH, HELPER
    FENRIK, SYNTH, HELPER = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
