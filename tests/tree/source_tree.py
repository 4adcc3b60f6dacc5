"""The C and C++ files of the source tree, for the checks that read them all."""

import os
import subprocess

CPP_SUFFIXES = (".h", ".hpp", ".hh", ".c", ".cc", ".cpp", ".cxx", ".inc")


def _listed_by_git(root):
    """The files of a git checkout at `root`, tracked or new, without the ignored ones (build
    folders); None outside a checkout."""
    try:
        run = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            capture_output=True,
            text=True,
        )
    except OSError:
        return None
    if run.returncode != 0:
        return None
    return sorted(p for p in run.stdout.split("\0") if p and os.path.isfile(os.path.join(root, p)))


def _walked(root):
    for folder, dirs, files in os.walk(root):
        # Build trees and hidden folders hold no sources of ours.
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".")
            and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
        )
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def source_files(root, suffixes=CPP_SUFFIXES):
    """Paths relative to `root` ('/'-separated, sorted) of the files whose names end in
    `suffixes` (templates such as x.cpp.in count as their stem): in a git checkout the files git
    knows or would take, elsewhere (a source archive) every file outside build trees."""
    listed = _listed_by_git(root)
    for path in listed if listed is not None else _walked(root):
        name = path.rsplit("/", 1)[-1]
        stem = name[:-3] if name.endswith(".in") else name
        if stem.endswith(suffixes):
            yield path


def tree_root():
    """The tree these scripts belong to."""
    return os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
