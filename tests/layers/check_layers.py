#!/usr/bin/env python3
"""Fails when a source file includes across the layers the wrong way.

Layers, arrows down only: app -> batch -> lineart -> output -> imaging -> common. cli stands beside
app (batch and below, and scan for its scanning); scan stands beside imaging (imaging and common;
used by app and cli); registration (the peg holes) stands beside output (imaging and common; used
by lineart and above). Qt headers only in app/ and the window's tests; SANE headers only in scan/ and
its tests. tools/, bench/ and tests/ may include anything below app; tests/app may include app.
Project headers are named from the repository's root ("imaging/dib.h").

Usage: check_layers.py ROOT    (or --self-test)
"""
import os
import re
import sys
import tempfile

CORE = {
    "common": set(),
    "imaging": {"common"},
    "scan": {"imaging", "common"},
    "output": {"imaging", "common"},
    "registration": {"imaging", "common"},
    "lineart": {"output", "registration", "imaging", "common"},
    "batch": {"lineart", "output", "registration", "imaging", "common"},
    "cli": {"batch", "lineart", "output", "registration", "imaging", "common", "scan"},
    "app": {"batch", "lineart", "output", "registration", "imaging", "common", "scan"},
}
BELOW_APP = {"common", "imaging", "scan", "output", "registration", "lineart", "batch", "cli", "tools"}
TOP = set(CORE) | {"tools", "bench", "tests"}
# The window's benchmarks time the real window (the capture loop's with the tests' scripted scan
# dialog, the preview's); CMake builds them only with the window.
WINDOW_FILES = {
    "bench/bench_capture.cpp",
    "bench/bench_preview.cpp",
    "bench/support/window_bench.cpp",
    "bench/support/window_bench.h",
}
# The feeder's benchmark scans from the tests' private SANE configuration.
SUPPORT_FILES = {"bench/bench_feeder.cpp"}

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT = re.compile(r"^(Q[A-Z]\w*|Qt[A-Z]\w*/.*|Qt[A-Z]\w*)$")


def place(rel):
    """The folder rules that hold for a file: (its layer or area, window code?, scanner code?)."""
    parts = rel.split("/")
    top = parts[0]
    if top == "tests":
        sub = parts[1] if len(parts) > 2 else ""
        return "tests", sub == "app", sub == "scan"
    return top, top == "app" or rel in WINDOW_FILES, top == "scan"


def allowed(rel, target):
    """May the file `rel` include the project header whose top folder is `target`?"""
    top, window, _ = place(rel)
    if top in CORE:
        return target == top or target in CORE[top]
    if window:
        return True
    if rel in SUPPORT_FILES and target == "tests":
        return True
    if top == "tests":
        # Tests of the layers share tests/support; only the window's tests reach into tests/app.
        if target == "tests":
            return True
        return target in BELOW_APP
    return target in BELOW_APP or target == top


def check_file(root, rel):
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
                if QT.match(name) and not window:
                    problems.append(where + f"Qt header <{name}> below app/")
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
            elif not allowed(rel, target):
                problems.append(where + f'"{name}": {top}/ may not include {target}/')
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
    problems = []
    seen = 0
    for rel in sources(root):
        seen += 1
        if rel.split("/")[0] not in TOP:
            problems.append(f"{rel}: a folder with no layer rule; add it to {os.path.basename(__file__)}")
            continue
        problems += check_file(root, rel)
    if seen == 0:
        problems.append(f"no sources found under {root}")
    return problems


def self_test():
    """Small trees with one fault each: the check must name every one and pass the good tree."""
    good = {
        "common/text.h": "#include <string>\n",
        "imaging/dib.h": '#include "common/text.h"\n',
        "scan/sane_session.cpp": '#include <sane/sane.h>\n#include "imaging/dib.h"\n',
        "batch/naming.cpp": '#include "lineart/x.h"\n#include "output/y.h"\n',
        "registration/find.cpp": '#include "imaging/dib.h"\n#include "common/text.h"\n',
        "lineart/render.cpp": '#include "registration/find.h"\n',
        "cli/main.cpp": '#include "batch/naming.h"\n#include "scan/sane_session.h"\n',
        "app/main.cpp": '#include <QDialog>\n#include "scan/x.h"\n#include "batch/y.h"\n',
        "tests/app/a_test.cpp": '#include <QTest>\n#include "app/main.h"\n#include "tests/app/h.h"\n',
        "tests/scan/s_test.cpp": '#include <sane/saneopts.h>\n#include "tests/support/t.h"\n',
        "tests/batch/b_test.cpp": '#include "cli/options.h"\n#include "tools/sheet_synth.h"\n',
        "bench/bench_capture.cpp": '#include "app/main.h"\n#include "tests/app/h.h"\n',
        "tests/data/ignored.h": '#include "app/x.h"\n',
    }
    faults = {
        "imaging/up.cpp": '#include "output/png_writer.h"\n',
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
    }
    failures = []
    with tempfile.TemporaryDirectory() as d:
        def write(files):
            for rel, text in files.items():
                os.makedirs(os.path.join(d, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(d, rel), "w") as f:
                    f.write(text)
        write(good)
        if check(d):
            failures.append("good tree refused: " + "; ".join(check(d)))
        for rel, text in faults.items():
            write({rel: text})
            if not any(p.startswith(rel + ":") for p in check(d)):
                failures.append(f"not caught: {rel}: {text.strip()}")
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
