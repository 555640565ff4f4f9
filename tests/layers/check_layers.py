#!/usr/bin/env python3
"""Fails when a source file includes across the layers the wrong way.

Layers, arrows down only: app -> batch -> lineart and output -> imaging -> common; lineart is image
work on imaging alone, output saves files, and batch uses both. cli stands beside app (batch and
below, and scan for its scanning); scan stands beside imaging (imaging and common; used by app and
cli); registration (the peg holes) stands beside lineart (imaging and common; used by lineart
and above). A layer includes only layers its library links (its CMakeLists.txt), and no
header in another layer's detail/ folder: those are the layer's own. Qt headers only in app/ and
the window's tests; SANE headers only in scan/ and its tests. tools/, bench/ and tests/ may include
anything below app; tests/app may include app. Project headers are named from the repository's
root ("imaging/dib.h"). The platform's scanner interface is not named outside the window's own
tests, but for the profile key that stored files carry.

Usage: check_layers.py ROOT    (or --self-test)
"""
import os
import re
import sys
import tempfile

# Each layer and the layers right below it; a layer may include these and all they may include.
BELOW = {
    "common": set(),
    "imaging": {"common"},
    "scan": {"imaging"},
    "output": {"imaging"},
    "registration": {"imaging"},
    "lineart": {"imaging", "registration"},
    "batch": {"lineart", "output"},
    "cli": {"batch", "scan"},
    "app": {"batch", "scan"},
}
BELOW_APP = {"common", "imaging", "scan", "output", "registration", "lineart", "batch", "cli", "tools"}
TOP = set(BELOW) | {"tools", "bench", "tests"}
# The window's benchmarks time the real window (the capture loop's with the tests' scripted scan
# dialog, the preview's); CMake builds them only with the window.
WINDOW_FILES = {
    "bench/bench_capture.cpp",
    "bench/bench_preview.cpp",
    "bench/support/window_bench.cpp",
    "bench/support/window_bench.h",
    "tests/desktop/desktop_helper.cpp",  # the desktop tests' own Qt program
}
# The feeder's benchmark scans from the tests' private SANE configuration.
SUPPORT_FILES = {"bench/bench_feeder.cpp"}
# The window's plain C++ part, built without the window (no Qt in it): the thread tests reach it.
WINDOW_PLAIN = {"app/latest_task.h"}
# Where the platform's scanner interface may be named: the window's own behaviour tests.
PLATFORM_NAME_FREE = ("tests/app/", "tests/desktop/")

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT = re.compile(r"^(Q[A-Z]\w*|Qt[A-Z]\w*/.*|Qt[A-Z]\w*)$")
PLATFORM_NAME = re.compile("twain", re.IGNORECASE)
# The profile's [Input] key: a stored file's name, kept as it is.
PROFILE_KEY = re.compile(r'"Twain"|\bTwain=|\\nTwain=')
CMAKE_CALL = re.compile(r"\b(fenrik_layer|target_link_libraries)\s*\(([^)]*)\)", re.S)


def reach(graph, layer):
    """The layers `layer` reaches through `graph`, itself excluded."""
    seen, todo = set(), list(graph.get(layer, ()))
    while todo:
        below = todo.pop()
        if below not in seen:
            seen.add(below)
            todo += graph.get(below, ())
    return seen


def links(root):
    """{layer: layers its library links directly}, read from each layer's CMakeLists.txt: the
    fenrik_layer() call that makes fenrik_<layer>, and target_link_libraries() on it."""
    graph = {}
    for layer in BELOW:
        path = os.path.join(root, layer, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        graph[layer] = set()
        with open(path, encoding="utf-8", errors="replace") as f:
            text = re.sub(r"#.*", "", f.read())
        for _, args in CMAKE_CALL.findall(text):
            words = args.split()
            if not words or words[0] != "fenrik_" + layer:
                continue
            for w in words[1:]:
                if w.startswith("fenrik_") and w[len("fenrik_"):] in BELOW:
                    graph[layer].add(w[len("fenrik_"):])
    return graph


def place(rel):
    """The folder rules that hold for a file: (its layer or area, window code?, scanner code?)."""
    parts = rel.split("/")
    top = parts[0]
    if top == "tests":
        sub = parts[1] if len(parts) > 2 else ""
        return "tests", sub == "app" or rel in WINDOW_FILES, sub == "scan"
    return top, top == "app" or rel in WINDOW_FILES, top == "scan"


def allowed(rel, target, name):
    """May the file `rel` include the project header `name`, whose top folder is `target`?"""
    top, window, _ = place(rel)
    if top in BELOW:
        return target == top or target in reach(BELOW, top)
    if window:
        return True
    if rel in SUPPORT_FILES and target == "tests":
        return True
    if top == "tests":
        # Tests of the layers share tests/support; only the window's tests reach into tests/app.
        if target == "tests" or name in WINDOW_PLAIN:
            return True
        return target in BELOW_APP
    return target in BELOW_APP or target == top


def check_file(root, rel, linked):
    problems = []
    top, window, scanner = place(rel)
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{rel}:{number}: "
            if kind == "<":
                if QT.match(name) and (not window or rel in WINDOW_PLAIN):
                    problems.append(where + f"Qt header <{name}> outside the window")
                elif name.startswith("sane/") and not scanner:
                    problems.append(where + f"SANE header <{name}> outside scan/")
                continue
            target = name.split("/")[0]
            if "/" not in name or target not in TOP:
                problems.append(where + f'"{name}" is not named from the root (e.g. "imaging/dib.h")')
            elif target == "tests" and top == "tests" and name.startswith("tests/app/") and not window:
                problems.append(where + f'"{name}": only the window\'s tests include tests/app/')
            elif (target == "tests" and top != "tests" and rel not in WINDOW_FILES and
                  not (rel in SUPPORT_FILES and name.startswith("tests/support/"))):
                problems.append(where + f'"{name}": only tests include tests/')
            elif not allowed(rel, target, name):
                problems.append(where + f'"{name}": {top}/ may not include {target}/')
            elif top in BELOW and target != top and target not in linked.get(top, set()):
                problems.append(where + f'"{name}": fenrik_{top} does not link fenrik_{target} '
                                f'({top}/CMakeLists.txt)')
            elif (top in BELOW or top == "tools") and target != top and "/detail/" in name:
                problems.append(where + f'"{name}" is internal to {target}/')
    return problems


def check_links(root, direct):
    """A layer's library links nothing its layer rules do not allow."""
    problems = []
    for layer, below in sorted(direct.items()):
        for other in sorted(below - reach(BELOW, layer)):
            problems.append(f"{layer}/CMakeLists.txt: fenrik_{layer} links fenrik_{other}, "
                            f"which {layer}/ may not use")
    for layer in sorted(BELOW):
        if os.path.isdir(os.path.join(root, layer)) and layer not in direct:
            problems.append(f"{layer}/: no CMakeLists.txt builds its library")
    return problems


def text_files(root):
    """Every file of the tree that is text (no NUL byte), but the test data and build folders."""
    for top in sorted(os.listdir(root)):
        full = os.path.join(root, top)
        if top.startswith(".git") or top.startswith("build"):
            continue
        if not os.path.isdir(full):
            yield top
            continue
        for folder, dirs, files in os.walk(full):
            dirs[:] = sorted(d for d in dirs if not (folder == full and top == "tests" and d == "data"))
            for name in sorted(files):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check_platform_name(root):
    problems = []
    me = os.path.relpath(os.path.abspath(__file__), os.path.abspath(root)).replace(os.sep, "/")
    for rel in text_files(root):
        # This file names the word it looks for.
        if rel.startswith(PLATFORM_NAME_FREE) or rel == me:
            continue
        with open(os.path.join(root, rel), "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue
        for number, line in enumerate(data.decode("utf-8", "replace").splitlines(), 1):
            if PLATFORM_NAME.search(PROFILE_KEY.sub("", line)):
                problems.append(f"{rel}:{number}: names the platform's scanner interface; "
                                "say what it is here (the scanner, a sheet file)")
    return problems


def sources(root):
    for top in sorted(os.listdir(root)):
        full = os.path.join(root, top)
        if not os.path.isdir(full) or top.startswith(".") or top.startswith("build"):
            continue
        for folder, dirs, files in os.walk(full):
            dirs[:] = sorted(d for d in dirs if not (folder == full and top == "tests" and d == "data"))
            for name in sorted(files):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    direct = links(root)
    linked = {layer: reach(direct, layer) for layer in direct}
    problems = check_links(root, direct)
    seen = 0
    for rel in sources(root):
        seen += 1
        if rel.split("/")[0] not in TOP:
            problems.append(f"{rel}: a folder with no layer rule; add it to {os.path.basename(__file__)}")
            continue
        problems += check_file(root, rel, linked)
    if seen == 0:
        problems.append(f"no sources found under {root}")
    problems += check_platform_name(root)
    return problems


def self_test():
    """Small trees with one fault each: the check must name every one and pass the good tree."""
    good = {
        "common/CMakeLists.txt": "fenrik_layer(fenrik_common common Threads::Threads)\n",
        "imaging/CMakeLists.txt": "fenrik_layer(fenrik_imaging imaging fenrik_common PkgConfig::PNG)\n",
        "scan/CMakeLists.txt": "fenrik_layer(fenrik_scan scan fenrik_imaging)\n",
        "output/CMakeLists.txt": "fenrik_layer(fenrik_output output fenrik_imaging)\n",
        "registration/CMakeLists.txt": "fenrik_layer(fenrik_registration registration fenrik_imaging)\n",
        "lineart/CMakeLists.txt": "fenrik_layer(fenrik_lineart lineart fenrik_imaging fenrik_registration)\n",
        "batch/CMakeLists.txt": "fenrik_layer(fenrik_batch batch fenrik_lineart fenrik_output)\n",
        "cli/CMakeLists.txt": ("add_library(fenrik_cli STATIC x.cpp)\n"
                               "target_link_libraries(fenrik_cli PUBLIC fenrik_batch)\n"
                               "# fenrik_app is not linked\n"
                               "target_link_libraries(fenrik_cli\n  PUBLIC fenrik_scan)\n"),
        "app/CMakeLists.txt": ("add_library(fenrik_app_tasks STATIC latest_task.cpp)\n"
                               "target_link_libraries(fenrik_app_tasks PUBLIC fenrik_common)\n"
                               "target_link_libraries(fenrik_app PUBLIC fenrik_batch fenrik_scan)\n"),
        "common/text.h": "#include <string>\n",
        "imaging/dib.h": '#include "common/text.h"\n',
        "imaging/detail/bmp_layout.h": '#include "imaging/dib.h"\n',
        "imaging/bmp_reader.cpp": '#include "imaging/detail/bmp_layout.h"\n',
        "lineart/classify.cpp": '#include "imaging/output_type.h"\n#include "imaging/dib.h"\n',
        "output/save_image.cpp": '#include "imaging/dib.h"\n',
        "scan/sane_session.cpp": '#include <sane/sane.h>\n#include "imaging/dib.h"\n',
        "batch/naming.cpp": '#include "lineart/x.h"\n#include "output/y.h"\n#include "common/z.h"\n',
        "batch/settings.cpp": 'int k = GetInt("Input", "Twain", 0);  // the profile key\n',
        "registration/find.cpp": '#include "imaging/dib.h"\n#include "common/text.h"\n',
        "lineart/render.cpp": '#include "registration/find.h"\n',
        "cli/main.cpp": '#include "batch/naming.h"\n#include "scan/sane_session.h"\n',
        "app/main.cpp": '#include <QDialog>\n#include "scan/x.h"\n#include "batch/y.h"\n',
        "app/latest_task.h": "#include <thread>\n",
        "tests/app/a_test.cpp": ('#include <QTest>\n#include "app/main.h"\n#include "tests/app/h.h"\n'
                                 "TEST(T, TwainOneOpensInFileInput) {}\n"),
        "tests/desktop/window_test.py": "TWAIN = 1\n",
        "tests/scan/s_test.cpp": '#include <sane/saneopts.h>\n#include "tests/support/t.h"\n',
        "tests/batch/b_test.cpp": ('#include "cli/options.h"\n#include "tools/sheet_synth.h"\n'
                                   'const char* p = "[Input]\\nTwain=1\\n";\n'),
        "tests/imaging/r_test.cpp": '#include "imaging/detail/bmp_layout.h"\n',
        "tests/threads/t_test.cpp": '#include "app/latest_task.h"\n#include "lineart/detail/m.h"\n',
        "bench/bench_capture.cpp": '#include "app/main.h"\n#include "tests/app/h.h"\n',
        "bench/bench_lineart.cpp": '#include "lineart/detail/thin.h"\n',
        "tests/data/ignored.h": '#include "app/x.h"\n',
        "tests/data/ignored.txt": "TWAIN\n",
        "README.md": "The scanner over SANE.\n",
    }
    faults = {
        "imaging/up.cpp": '#include "output/save_image.h"\n',
        # Image work saves no file: lineart does not reach output.
        "lineart/save.cpp": '#include "output/save_image.h"\n',
        "output/scan.cpp": '#include "scan/sane_reader.h"\n',
        "registration/up.cpp": '#include "lineart/render_sheet.h"\n',
        "registration/side.cpp": '#include "output/png_writer.h"\n',
        "registration/qt.cpp": "#include <QImage>\n",
        "output/reg.cpp": '#include "registration/find_holes.h"\n',
        "batch/qt.cpp": "#include <QString>\n",
        "lineart/qt.cpp": "#include <QtCore/QObject>\n",
        "imaging/sane.cpp": "#include <sane/sane.h>\n",
        "tests/imaging/sane_test.cpp": "#include <sane/sane.h>\n",
        "cli/app.cpp": '#include "app/main_dialog.h"\n',
        "tests/batch/app_test.cpp": '#include "app/main_dialog.h"\n',
        "tests/lineart/helper.cpp": '#include "tests/app/h.h"\n',
        "bench/bench_job.cpp": '#include "app/main.h"\n',
        "tools/qt.cpp": "#include <QImage>\n",
        "common/relative.cpp": '#include "text.h"\n',
        "batch/test_helper.cpp": '#include "tests/support/t.h"\n',
        "extra/new.cpp": "int x;\n",
        # Internal headers stay inside their layer.
        "output/detail.cpp": '#include "imaging/detail/bmp_layout.h"\n',
        "tools/detail.cpp": '#include "imaging/detail/bmp_layout.h"\n',
        "app/detail.cpp": '#include "lineart/detail/thin.h"\n',
        # The window's plain part stays plain.
        "app/latest_task.h": "#include <QThread>\n",
        # A layer includes only what its library links, and links nothing above it.
        "batch/CMakeLists.txt": "fenrik_layer(fenrik_batch batch fenrik_imaging)\n",
        "scan/CMakeLists.txt": "fenrik_layer(fenrik_scan scan fenrik_imaging fenrik_output)\n",
        "lineart/CMakeLists.txt": "add_library(fenrik_lineart STATIC x.cpp)\n",
        "cli/CMakeLists.txt": "target_link_libraries(fenrik_cli PUBLIC fenrik_batch)\n",
        # The platform's name, in code, texts or comments outside the window's tests.
        "app/services.cpp": "int TWAIN_IsAvailable();\n",
        "common/texts.cpp": '{kId, "TWAIN機器は現在使用出来ません", "No scanner"},\n',
        "scan/options.h": "// Pixel-type masks of Twain acquisitions.\n",
        "tests/scan/s2_test.cpp": "int twainAvailable = 1;\n",
        "app/translations/fenrik_en.ts": "<source>TWAIN</source>\n",
        "README.md": "The window over twain.\n",
    }
    failures = []
    with tempfile.TemporaryDirectory() as d:
        def write(files):
            for rel, text in files.items():
                os.makedirs(os.path.join(d, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(d, rel), "w", encoding="utf-8") as f:
                    f.write(text)
        write(good)
        if check(d):
            failures.append("good tree refused: " + "; ".join(check(d)))
        for rel, text in faults.items():
            write({rel: text})
            # A build file's fault shows at the sources of its layer.
            where = rel.split("/")[0] + "/" if rel.endswith("CMakeLists.txt") else rel + ":"
            if not any(p.startswith(where) for p in check(d)):
                failures.append(f"not caught: {rel}: {text.strip()}")
            # Faults in a file of the good tree: the good one is put back.
            if rel in good:
                write({rel: good[rel]})
            else:
                os.remove(os.path.join(d, rel))
    for f in failures:
        print("self-test:", f)
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
