#!/usr/bin/env python3
"""The include edges between the folders of the tree, and the check that holds them.

Every #include that names a file of ours must stay in its own folder or go to a folder (or a
single header) that the folder's line below names. Anything else fails the check with the
file and line of the include, so an upward include is caught when it is written, not when the
layers have already grown together.

    check_layers.py [ROOT]     checks the tree at ROOT (default: the tree this file is in)

A new folder gets one line here: a C++ file in a folder without a line fails the check.
"""

import os
import re
import sys

from source_tree import source_files, tree_root

# FOLDER -> what its files may include besides their own folder. A name is a folder (its
# files, not its subfolders), FOLDER/** (the folder and everything below it), a single header,
# or * (anything). A line starting with blanks continues the line above. The line of a
# FOLDER/** entry also covers the subfolders that have no line of their own.
EDGES = """
# The operating system behind small interfaces; it includes nothing of ours.
platform                    ->
platform/qt                 -> platform
platform/fakes              -> platform
# Code both programs link.
common                      -> platform
# Publishing to an MQTT broker, for both programs.
fleet                       -> platform
# The simulated devices are peers of the programs, not mirrors: nothing of kamsa/ or burnix/.
sim                         -> common platform

# Kamsa's core: each subsystem folder uses only the folders below it. kamsa/ itself holds the
# panel ids every subsystem may name.
kamsa                       ->
kamsa/bus                   -> common platform kamsa
kamsa/production            -> common platform fleet kamsa kamsa/bus
kamsa/inspector             -> common platform kamsa kamsa/bus kamsa/production
kamsa/debugger              -> common platform kamsa
kamsa/debugger/measurement  -> common platform kamsa kamsa/bus kamsa/debugger
kamsa/analyzer              -> common platform kamsa
                               kamsa/debugger/measurement/measurement_format.h
kamsa/calibrator            -> common platform kamsa kamsa/bus kamsa/production kamsa/debugger
# The shell and the command line hold the whole program.
kamsa/shell                 -> common platform kamsa/**
kamsa/cli                   -> common platform platform/qt fleet kamsa/**

# Burnix's core. The consoles take their kind from the hand-over header, hand their port over
# to the flash programmer and show its clock.
burnix/flash                -> common platform fleet
burnix/consoles             -> common platform burnix/flash/boot_link.h burnix/flash/pc_time.h
                               burnix/flash/console_handover.h
burnix/bzflash              -> common platform platform/qt burnix/flash

# The panels render the core of their program.
ui/widgets                  -> common platform platform/qt
ui/kamsa/**                 -> common platform platform/qt ui/widgets kamsa/**
ui/burnix/**                -> common platform platform/qt ui/widgets burnix/**

tests/**                    -> *
bench/**                    -> *
fuzz/**                     -> *
"""

# Includes that break the edges above and are on their way out. The check fails once one of
# them is no longer made, so that its line goes with it.
TO_BE_REMOVED = """
"""

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def parse_table(text):
    """{folder: [names it may include]} from lines 'FOLDER -> NAME NAME ...'."""
    table = {}
    last = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line:
            continue
        if line[0].isspace():
            if last is None:
                raise ValueError(f"table line {number}: continues no line")
            table[last].extend(line.split())
            continue
        if "->" not in line:
            raise ValueError(f"table line {number}: no '->' in '{raw.strip()}'")
        left, right = line.split("->", 1)
        last = left.strip()
        if last in table:
            raise ValueError(f"table line {number}: {last} has a line already")
        table[last] = right.split()
    return table


def unit_of(folder, table):
    """The table entry that covers `folder`: its own line, else the nearest FOLDER/** above."""
    if folder in table:
        return folder
    probe = folder
    while True:
        if probe + "/**" in table:
            return probe + "/**"
        if "/" not in probe:
            return None
        probe = probe.rsplit("/", 1)[0]


def allows(names, target, target_unit):
    for name in names:
        if name == "*" or name == target or name == target_unit:
            return True
        if name.endswith("/**"):
            base = name[:-3]
            if target == base or target.startswith(base + "/"):
                return True
    return False


def resolve(root, including, written, quoted):
    """The file of ours an include names (relative to the tree), or None for anyone else's."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), written))
    candidates.append(written)
    for candidate in candidates:
        path = os.path.normpath(candidate).replace(os.sep, "/")
        if not path.startswith("../") and os.path.isfile(os.path.join(root, path)):
            return path
    return None


def check(root, edges=EDGES, to_be_removed=TO_BE_REMOVED):
    """Every problem of the tree at `root`, one line each."""
    table = parse_table(edges)
    exceptions = parse_table(to_be_removed)
    problems = []
    folders_reported = set()
    exceptions_used = set()
    for path in source_files(root):
        folder = path.rsplit("/", 1)[0] if "/" in path else "."
        unit = unit_of(folder, table)
        if unit is None:
            if folder not in folders_reported:
                folders_reported.add(folder)
                problems.append(
                    f"{path}: the folder {folder} has no line in the layer table "
                    f"(tests/tree/check_layers.py): say what it may include"
                )
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(root, path, m.group(2), m.group(1) == '"')
            if target is None:
                continue
            target_folder = target.rsplit("/", 1)[0] if "/" in target else "."
            target_unit = unit_of(target_folder, table)
            if target_unit == unit or allows(table[unit], target, target_unit):
                continue
            if allows(exceptions.get(unit, []), target, target_unit):
                exceptions_used.add((unit, target))
                continue
            may = " ".join(table[unit]) or "nothing of ours"
            problems.append(
                f"{path}:{number}: includes {target}, but {unit} may include only: {may}"
            )
    for unit, names in list(table.items()) + list(exceptions.items()):
        for name in names:
            base = name[:-3] if name.endswith("/**") else name
            if name != "*" and not os.path.exists(os.path.join(root, base)):
                problems.append(f"{unit} -> {name}: there is no {base} in the tree")
    for unit, names in exceptions.items():
        for name in names:
            if not any(u == unit and allows([name], t, None) for u, t in exceptions_used):
                problems.append(
                    f"{unit} -> {name}: no longer included; remove it from TO_BE_REMOVED"
                )
    return problems


def main(argv):
    root = os.path.abspath(argv[1]) if len(argv) > 1 else tree_root()
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("layer check: every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
