#!/usr/bin/env python3
"""The layer check on small trees: what it must catch, and what it must let through."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

EDGES = """
platform        ->
common          -> platform
core/low        -> common platform
core/high       -> common platform core/low
                   core/other/one.h
core/other      ->
app/**          -> core/**
tests/**        -> *
"""


class Tree:
    """The files in a scratch folder that lives as long as the test."""

    def __init__(self, test, files):
        scratch = tempfile.TemporaryDirectory()
        test.addCleanup(scratch.cleanup)
        self.root = scratch.name
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)

    def check(self, to_be_removed=""):
        return check_layers.check(self.root, EDGES, to_be_removed)


BASE = {
    "platform/clock.h": "#pragma once\n",
    "common/messages.h": '#include "platform/clock.h"\n',
    "core/low/link.h": '#include "common/messages.h"\n#include <vector>\n',
    "core/other/one.h": "",
    "core/other/two.h": "",
    "core/high/view.cpp": '#include "core/low/link.h"\n#include "view.h"\n',
    "core/high/view.h": '#include "core/other/one.h"\n',
    "app/panels/main.cpp": '#include "core/high/view.h"\n#include "ui_main.h"\n',
    "tests/test_view.cpp": '#include "app/panels/main.cpp"\n',
}


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_to_its_edges_passes(self):
        # Same folder, allowed folders, a single allowed header, subfolders under /**, and
        # includes that are nobody's file here (system and generated headers).
        self.assertEqual(Tree(self, BASE).check(), [])

    def test_each_include_against_the_edges_is_named_with_its_file_and_line(self):
        cases = [
            # (file, text, the include the report names)
            ("platform/port.cpp", '\n#include "common/messages.h"\n', "platform/port.cpp:2"),
            ("common/crc.cpp", '#include "core/low/link.h"\n', "common/crc.cpp:1"),
            ("core/low/frame.cpp", '#include <core/high/view.h>\n', "core/low/frame.cpp:1"),
            # Only the one header of core/other is allowed, not its folder.
            ("core/high/x.cpp", '#include "core/other/two.h"\n', "core/high/x.cpp:1"),
            # Resolved from the including file's folder.
            ("core/low/y.cpp", '#  include "../high/view.h"\n', "core/low/y.cpp:1"),
        ]
        for path, text, where in cases:
            with self.subTest(path=path):
                files = dict(BASE)
                files[path] = text
                problems = Tree(self, files).check()
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(where + ": includes "), problems[0])

    def test_a_folder_without_a_line_fails(self):
        files = dict(BASE)
        files["core/new/feature.cpp"] = '#include "common/messages.h"\n'
        problems = Tree(self, files).check()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("the folder core/new has no line", problems[0])

    def test_an_exception_holds_only_while_it_is_needed(self):
        files = dict(BASE)
        files["core/low/z.cpp"] = '#include "core/high/view.h"\n'
        self.assertEqual(Tree(self, files).check("core/low -> core/high/view.h\n"), [])
        problems = Tree(self, BASE).check("core/low -> core/high/view.h\n")
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("no longer included", problems[0])

    def test_a_name_in_the_table_that_is_not_in_the_tree_fails(self):
        files = dict(BASE)
        del files["core/other/one.h"]
        files["core/high/view.h"] = ""
        problems = Tree(self, files).check()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("there is no core/other/one.h", problems[0])


if __name__ == "__main__":
    unittest.main()
