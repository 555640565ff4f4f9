"""Every CTest test has a name a person can read and type, the same in every build of a commit:
`ctest -R`, CTest's scheduling (it orders by the last run's times, kept by name) and flake
histories all key on it. GoogleTest prints a parameter it has no PrintTo for as its raw bytes
("32-byte object <03-00 ...>"), addresses among them, and CMake used to put that into the name.

    check_test_names.py CTEST BUILD_DIR   the build's tests, as CTest lists them
    check_test_names.py --self-test       the check catches each kind of name it is for
"""

import json
import re
import subprocess
import sys

FAULTS = [
    (re.compile(r"-byte object"), "a parameter's bytes"),
    (re.compile(r"(?<![0-9A-Za-z])[0-9A-F]{2}(?:-[0-9A-F]{2})+(?![0-9A-Za-z])"), "raw hex bytes"),
    (re.compile(r"GetParam\(\)|TypeParam ="), "a parameter printed into the name"),
]


def faults(names):
    """(name, why) for every name that breaks the rule, and every name given twice."""
    found = []
    seen = set()
    for name in names:
        for pattern, why in FAULTS:
            if pattern.search(name):
                found.append((name, why))
        if name in seen:
            found.append((name, "given twice"))
        seen.add(name)
    return found


def ctest_names(ctest, build):
    r = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("ctest could not list the tests:\n" + r.stderr)
    return [t["name"] for t in json.loads(r.stdout)["tests"]]


def self_test():
    bad = [
        "AllTypes/FenrikBatchTypeTest.EveryOutputTypeGivesItsFiles/32-byte object <03-00 00-00>",
        "Kinds/OpenRegularFileOdd.IsRefusedWithoutBlocking/fifo  # GetParam() = (fifo, sheet)",
        "Rows/X.Y/<E0-79 0B-5A D9-55>",
        "Twice.Named",
        "Twice.Named",
    ]
    good = [
        "AllTypes/FenrikBatchTypeTest.EveryOutputTypeGivesItsFiles/type_1",
        "Signals/StopSignalsTest.FirstAsksSecondEndsAndLeavesNoTemporaryFile/INT",
        "Rows/FenrikBatchRefusalTest.RefusesWithAMessageAndWritesNothing/3_thresholds_1_2_SHEET",
        "desktop.CancelTest.test_cancel_button",
        "MaskGreyLevel.RoundsEveryStepInDoubleForEveryDarkColour",
        "Examples/FormatOutputNameTest.FormsTheNumberedName/1_out_a1234_bmp",
        "Depths/PngWriterDepths.IndependentReadersSeeTheDibTopRowFirst/8_bit_3x2_clrUsed_0",
    ]
    caught = {name for name, _ in faults(bad)}
    missed = [n for n in bad if n not in caught]
    wrong = faults(good)
    for n in missed:
        print("not caught:", n)
    for n, why in wrong:
        print("caught wrongly (%s): %s" % (why, n))
    return 1 if missed or wrong else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        sys.exit(__doc__)
    names = ctest_names(argv[1], argv[2])
    if not names:
        sys.exit("no tests listed in " + argv[2])
    found = faults(names)
    for name, why in found:
        print("%s: %s" % (why, name))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
