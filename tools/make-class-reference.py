#!/usr/bin/env python3
"""Writes the slot tables of docs/AUTHORING.md from the player's class table.

    tools/make-class-reference.py [--lumo-check PROGRAM | --classes FILE] [--check] [--doc FILE]

The class table is `lumo-check --classes --json` run in the source folder
(so that the "Solid Material" reads the engine's stubs), or a file holding
that output (default: authoring/classes.json). The guide holds one block per
class,

    <!-- slots "Camera" -->
    ...
    <!-- end slots -->

and one block `<!-- value kinds -->` ... `<!-- end value kinds -->`. Only the
text between the markers is written: each block becomes a table of the
class's slots in the player's order with their kind, single or multi,
default, whether a ghost can expose them and their meaning, all as the table
gives them (a slot's meaning is written beside its declaration in the C++
source), followed by the members a node object of the class has besides its
slots, when it has any (the names its document field reader registers).
This script keeps no table of its own. Everything outside the markers is
left as it is.

With --lumo-check it also writes the program's table to authoring/classes.json
(which the authoring module reads for its classes, slots and members), byte
for byte.

It refuses (exit code 1, naming what is wrong) when a registered class has no
block, a block names no registered class, or a slot has no meaning in the
table: a change to a node class then makes the guide say so. --check writes
nothing and fails when a file differs from what it would write (ctest runs it
so, as "authoring-guide").
Python 3 standard library only.
"""

import argparse
import difflib
import json
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOC = ROOT / "docs" / "AUTHORING.md"

CLASSES = ROOT / "authoring" / "classes.json"


def lumo_check_output(program):
    """`lumo-check --classes --json` of the program, run in the source folder."""
    return subprocess.run([str(program), str(ROOT), "--classes", "--json"], check=True,
                          stdout=subprocess.PIPE).stdout


def format_number(value):
    if isinstance(value, bool):
        return str(value).lower()
    if isinstance(value, int) or float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def format_default(slot):
    value = slot["default"]
    if value is None:
        return "—"
    if isinstance(value, str):
        return '`"%s"`' % value if value else '`""`'
    if isinstance(value, dict):
        return "(%s)" % ", ".join(format_number(value[k]) for k in "xyzw" if k in value)
    return format_number(value)


def format_kind(slot, all_classes):
    if slot["kind"] != "node":
        return slot["kind"]
    accepts = slot["accepts"]
    if set(accepts) == all_classes:
        return "any node"
    return " or ".join('"%s"' % name for name in accepts)


def members_line(entry):
    """The members of the class's node objects besides the slots, or ""."""
    members = entry.get("members", [])
    if not members:
        return ""
    return "Members besides the slots: %s.\n" % ", ".join('`"%s"`' % member for member in members)


def slot_table(entry, all_classes, problems):
    name = entry["name"]
    slots = entry["slots"]
    for slot in slots:
        if not slot.get("meaning"):
            problems.append('"%s": slot "%s" has no meaning (give its declaration a SlotFlags meaning)' % (
                name, slot["name"]))
    members = members_line(entry)
    tail = "\n" + members if members else ""
    if not slots:
        return "No slots.\n" + tail
    lines = ["| slot | kind | single/multi | default | ghost | meaning |", "|---|---|---|---|---|---|"]
    for slot in slots:
        lines.append("| \"%s\" | %s | %s | %s | %s | %s |" % (
            slot["name"], format_kind(slot, all_classes), "multi" if slot["multi"] else "single",
            format_default(slot), "can expose" if slot["ghost"] else "—", slot.get("meaning", "")))
    return "\n".join(lines) + "\n" + tail


def kinds_table(table):
    lines = ["| value kind | made by |", "|---|---|"]
    for kind, names in table["kinds"].items():
        lines.append("| %s | %s |" % (kind, ", ".join('"%s"' % n for n in names) if names else
                                      "no class: only a slot's own default"))
    return "\n".join(lines) + "\n"


BLOCK = re.compile(r'(<!-- slots "([^"]+)" -->\n)(.*?)(<!-- end slots -->)', re.S)
KINDS = re.compile(r"(<!-- value kinds -->\n)(.*?)(<!-- end value kinds -->)", re.S)


def rewrite(text, table):
    """The guide's text with every block written afresh, and the problems found."""
    problems = []
    entries = {entry["name"]: entry for entry in table["classes"]}
    all_classes = set(entries) - {"ghost"}
    seen = []

    def block(match):
        name = match.group(2)
        seen.append(name)
        if name not in entries:
            problems.append('docs: a block names "%s", which is no registered class' % name)
            return match.group(0)
        return match.group(1) + slot_table(entries[name], all_classes, problems) + match.group(4)

    text = BLOCK.sub(block, text)
    for name in entries:
        if seen.count(name) != 1:
            problems.append('docs: class "%s" has %d slot blocks, not 1' % (name, seen.count(name)))
    text, count = KINDS.subn(lambda m: m.group(1) + kinds_table(table) + m.group(3), text)
    if count != 1:
        problems.append("docs: %d value-kind blocks, not 1" % count)
    return text, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--lumo-check", help="the lumo-check program to read the class table from")
    source.add_argument("--classes", default=str(CLASSES),
                        help="a file holding `lumo-check --classes --json` (default: authoring/classes.json)")
    parser.add_argument("--doc", default=str(DOC), help="the guide (default: docs/AUTHORING.md)")
    parser.add_argument("--check", action="store_true", help="write nothing; fail when the guide (or classes.json) differs")
    args = parser.parse_args()

    stale = False
    if args.lumo_check:
        output = lumo_check_output(args.lumo_check)
        table = json.loads(output.decode("utf-8"))
        if not CLASSES.exists() or CLASSES.read_bytes() != output:
            if args.check:
                print("make-class-reference: %s is not current; run tools/make-class-reference.py "
                      "--lumo-check PROGRAM" % CLASSES, file=sys.stderr)
                stale = True
            else:
                CLASSES.write_bytes(output)
    else:
        with open(args.classes, encoding="utf-8") as stream:
            table = json.load(stream)
    path = pathlib.Path(args.doc)
    old = path.read_text(encoding="utf-8")
    new, problems = rewrite(old, table)
    for problem in problems:
        print("make-class-reference: " + problem, file=sys.stderr)
    if problems:
        return 1
    if args.check:
        if new != old:
            sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       "docs/AUTHORING.md", "generated"))
            print("make-class-reference: %s is not current; run tools/make-class-reference.py" % args.doc,
                  file=sys.stderr)
            return 1
        return 1 if stale else 0
    if new != old:
        path.write_text(new, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
