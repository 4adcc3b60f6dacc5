#!/usr/bin/env python3
"""Every C++ file of the tree as .clang-format lays it out.

    check_format.py CLANG_FORMAT [ROOT]

Lists every file that differs from what clang-format makes of it. Files named in
unformatted.txt (beside this script) are known to differ until the whole tree is formatted
once; any other file that differs fails the check, and so does a listed file that no longer
differs (its line goes). Without a working clang-format the check fails.
"""

import os
import re
import subprocess
import sys

from source_tree import source_files, tree_root

SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unformatted.txt")
# clang-format --dry-run names each place as "FILE:LINE:COL: ... [-Wclang-format-violations]".
VIOLATION = re.compile(r"^(.+?):\d+:\d+: (?:warning|error): .*\[-Wclang-format-violations\]")


def known_unformatted():
    with open(KNOWN, encoding="utf-8") as f:
        return {
            line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")
        }


def differing(clang_format, root, files):
    """The files clang-format would change (a few clang-formats at once, each over a share)."""
    jobs = max(1, min(4, os.cpu_count() or 1))
    shares = [files[i::jobs] for i in range(jobs)]
    runs = [
        subprocess.Popen(
            [clang_format, "--dry-run", "--style=file"] + share,
            cwd=root,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        for share in shares
        if share
    ]
    found = set()
    for run in runs:
        _, err = run.communicate()
        if run.returncode != 0 and "clang-format-violations" not in err:
            raise RuntimeError(f"{clang_format} failed: {err.strip()}")
        for line in err.splitlines():
            m = VIOLATION.match(line)
            if m:
                path = os.path.relpath(os.path.join(root, m.group(1)), root)
                found.add(path.replace(os.sep, "/"))
    return found


def main(argv):
    if len(argv) < 2:
        print("usage: check_format.py CLANG_FORMAT [ROOT]", file=sys.stderr)
        return 2
    clang_format = argv[1]
    root = os.path.abspath(argv[2]) if len(argv) > 2 else tree_root()
    files = list(source_files(root, SUFFIXES))
    try:
        version = subprocess.run([clang_format, "--version"], capture_output=True, text=True)
        if version.returncode != 0:
            raise OSError(version.stderr.strip())
        differ = differing(clang_format, root, files)
    except (OSError, RuntimeError) as e:
        print(f"format check: clang-format cannot run: {e}", file=sys.stderr)
        return 1
    known = known_unformatted()
    problems = []
    for path in sorted(differ - known):
        problems.append(f"{path}: differs from .clang-format (clang-format -i {path})")
    for path in sorted(known - differ):
        where = "is formatted now" if path in files else "is no file of the tree"
        problems.append(f"{path}: {where}; take it off tests/tree/unformatted.txt")
    waiting = sorted(differ & known)
    if waiting:
        print(f"{len(waiting)} file(s) wait for the tree's reformat (unformatted.txt):")
        for path in waiting:
            print(f"  {path}")
    for p in problems:
        print(p)
    if problems:
        print(f"format check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"format check: {len(files) - len(waiting)} of {len(files)} files as .clang-format says "
          f"({version.stdout.strip()})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
