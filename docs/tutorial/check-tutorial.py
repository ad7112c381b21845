#!/usr/bin/env python3
"""Runs every script of the tutorial and checks what it writes.

    python3 docs/tutorial/check-tutorial.py LUMO_CHECK

Each script (step1.py ... step5.py, ghosts.py) writes its production into a
folder of its own under a temporary folder; `LUMO_CHECK FOLDER --json
--frames 0` must then find no error and no warning (it loads both
documents, compiles every pass and draws the loading screen once, but draws
no frame of the demo). Exit code 0 when every step passes, 1 otherwise.
ctest runs it as "authoring-tutorial".
"""

import json
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SCRIPTS = ["step1.py", "step2.py", "step3.py", "step4.py", "step5.py", "ghosts.py"]


def check(script, program, root):
    folder = root / script[:-3]
    subprocess.run([sys.executable, str(HERE / script), str(folder)], check=True)
    run = subprocess.run([program, str(folder), "--json", "--frames", "0"], stdout=subprocess.PIPE,
                         universal_newlines=True)
    report = json.loads(run.stdout)
    findings = report["findings"]
    for finding in findings:
        print("%s: %s: %s" % (script, finding["level"], finding["message"]), file=sys.stderr)
    if run.returncode != 0 or findings:
        print("%s: lumo-check exit code %d, %d findings" % (script, run.returncode, len(findings)),
              file=sys.stderr)
        return False
    return True


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check-tutorial.py LUMO_CHECK")
    with tempfile.TemporaryDirectory(prefix="lumo-tutorial-") as root:
        results = [check(script, sys.argv[1], pathlib.Path(root)) for script in SCRIPTS]
    print("%d of %d tutorial scripts write productions lumo-check accepts" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
