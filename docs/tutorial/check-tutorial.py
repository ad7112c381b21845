#!/usr/bin/env python3
"""Runs every script of the tutorial and checks what it writes.

    python3 docs/tutorial/check-tutorial.py LUMO_CHECK

Each script (step1.py ... step5.py, ghosts.py) writes its production into a
folder of its own under a temporary folder; `LUMO_CHECK FOLDER --json
--frames 0` must then find no error and no warning (it loads both
documents, compiles every pass and draws the loading screen once, but draws
no frame of the demo). The guide's excerpts must also be true to them:
every line of a Python block of docs/AUTHORING.md is a line of a script
(indentation aside), and every node line of a JSON block is a line the
scripts write (a line cut short with "…" matches by its beginning). Exit
code 0 when all holds, 1 otherwise. ctest runs it as "authoring-tutorial".
"""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SCRIPTS = ["step1.py", "step2.py", "step3.py", "step4.py", "step5.py", "ghosts.py"]


GUIDE = HERE.parent / "AUTHORING.md"


def checker_environment():
    """The environment for lumo-check. In a sanitizer build its exit-time
    leak check is off, as for every program the test suite starts: once
    llvmpipe has compiled shaders, its threads leave allocations the checker
    reports from a module it can no longer name. The engine code a run goes
    through is leak-checked in-process by the unit tests."""
    environment = dict(os.environ)
    options = environment.get("ASAN_OPTIONS")
    environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
    return environment


def check(script, program, root):
    folder = root / script[:-3]
    subprocess.run([sys.executable, str(HERE / script), str(folder)], check=True)
    run = subprocess.run([program, str(folder), "--json", "--frames", "0"], stdout=subprocess.PIPE,
                         universal_newlines=True, env=checker_environment())
    report = json.loads(run.stdout)
    findings = report["findings"]
    for finding in findings:
        print("%s: %s: %s" % (script, finding["level"], finding["message"]), file=sys.stderr)
    if run.returncode != 0 or findings:
        print("%s: lumo-check exit code %d, %d findings" % (script, run.returncode, len(findings)),
              file=sys.stderr)
        return False
    return True


def excerpts_hold(root):
    """Whether the guide's code and document excerpts are in the scripts and
    in what they wrote into root."""
    guide = GUIDE.read_text(encoding="utf-8")
    code = {line.strip() for script in HERE.glob("*.py") for line in script.read_text().splitlines()}
    written = {line.strip().rstrip(",") for path in root.glob("*/demo.lumo")
               for line in path.read_text().splitlines()}
    wrong = []
    for block in re.findall(r"```python\n(.*?)```", guide, re.S):
        wrong += [line for line in block.splitlines()
                  if line.strip() and line.strip() not in code and line.strip() + "  # noqa: E402" not in code]
    for block in re.findall(r"```json\n(.*?)```", guide, re.S):
        for line in block.splitlines():
            line = line.strip().rstrip(",")
            if not line.startswith('{"node"'):
                continue
            if "…" in line:
                head = line.split("…")[0]
                if not any(text.startswith(head) for text in written):
                    wrong.append(line)
            elif line not in written:
                wrong.append(line)
    for line in wrong:
        print("docs/AUTHORING.md: not in the tutorial's scripts or documents: " + line, file=sys.stderr)
    return not wrong


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check-tutorial.py LUMO_CHECK")
    with tempfile.TemporaryDirectory(prefix="lumo-tutorial-") as root:
        results = [check(script, sys.argv[1], pathlib.Path(root)) for script in SCRIPTS]
        excerpts = excerpts_hold(pathlib.Path(root))
    print("%d of %d tutorial scripts write productions lumo-check accepts; the guide's excerpts %s" % (
        sum(results), len(results), "hold" if excerpts else "do not hold"))
    return 0 if all(results) and excerpts else 1


if __name__ == "__main__":
    sys.exit(main())
