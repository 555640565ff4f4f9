"""Every text of the window has its English: lupdate, run over the sources into a copy of the
committed translation, must find nothing new and nothing unfinished."""

import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    lupdate, source_root, ts = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / ts.name
        shutil.copy(ts, copy)
        r = subprocess.run([lupdate, "-no-obsolete", "-locations", "none", "-I", str(source_root),
                            str(source_root / "app"), "-ts", str(copy)],
                           capture_output=True, text=True)
        if r.returncode != 0 or "Qualifying with unknown" in r.stderr:
            print("lupdate failed:\n" + r.stdout + r.stderr)
            return 1
        problems = []
        count = 0
        for context in ET.parse(copy).getroot().iter("context"):
            name = context.findtext("name")
            for m in context.iter("message"):
                count += 1
                source = m.findtext("source") or ""
                t = m.find("translation")
                english = (t.text or "") if t is not None else ""
                if t is None or t.get("type") in ("unfinished", "vanished", "obsolete") or not english:
                    problems.append("%s: no English for %r" % (name, source))
                    continue
                # Fields, accelerators and line breaks survive translation.
                for what, pattern in (("fields", r"%\d+"), ("accelerators", r"&(?!&)"),
                                      ("lines", r"\n")):
                    if len(re.findall(pattern, source)) != len(re.findall(pattern, english)):
                        problems.append("%s: %r and %r differ in %s" % (name, source, english, what))
        if count == 0:
            problems.append("lupdate found no text at all")
        if problems:
            print("\n".join(problems))
            return 1
        print("%d texts, each with its English" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
