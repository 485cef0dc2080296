#!/usr/bin/env python3
"""The layer check itself: it must fail on an edge the table does not name.

Each case writes a scratch tree (a docs/architecture.md and a few src/
folders) or copies this tree and adds one edge, then runs
scripts/check-layers on it. Run by scripts/test beside the check.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "check-layers")

TABLE = """\
# Architecture

## Layers

| module | uses |
|---|---|
{rows}

## Lock order
"""

# A three-floor tree that keeps to its table: top uses mid and low, mid
# uses low, each by an include and a link.
BASE_ROWS = ["| low | |", "| mid | low |", "| top | low mid |"]
BASE_FILES = {
    "src/low/low.h": "#pragma once\n",
    "src/low/CMakeLists.txt": "qv_library(qv_low SOURCES low.cc)\n",
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "src/mid/CMakeLists.txt": "qv_library(qv_mid SOURCES mid.cc DEPS qv_low)\n",
    "src/top/top.cc": '#include "mid/mid.h"\n#include <vector>\n#include "low/low.h"\n',
    "src/top/CMakeLists.txt": textwrap.dedent("""\
        # The top (a comment naming qv_nothing is not a dependency).
        set(qv_top_deps qv_mid)
        string(FIND "${x}" ")q\\"" clash)
        qv_library(qv_top
          SOURCES top.cc
          DEPS ${qv_top_deps} qv_low Threads::Threads)
        add_executable(top_tool tool.cc)
        target_link_libraries(top_tool PRIVATE qv_top)
        """),
}


def run_check(root):
    r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def write_tree(root, rows, files):
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    with open(os.path.join(root, "docs", "architecture.md"), "w") as f:
        f.write(TABLE.format(rows="\n".join(rows)))
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


class ScratchTree(unittest.TestCase):
    def test_cases(self):
        cases = [
            dict(name="the tree as its table says", rows=BASE_ROWS, files={},
                 fails=False, says="3 edges"),
            dict(name="an include the table does not name",
                 rows=BASE_ROWS,
                 files={"src/low/extra.cc": '#include "mid/mid.h"\n'},
                 fails=True, says='src/low/extra.cc includes "mid/mid.h": low may not use mid'),
            dict(name="an include one folder down, angle-bracketed",
                 rows=["| low | |", "| mid | |", "| top | low mid |"],
                 files={"src/mid/sub/deep.h": "#  include <low/low.h>  // why\n"},
                 fails=True, says="mid may not use low"),
            dict(name="a link dependency the table does not name",
                 rows=["| low | |", "| mid | low |", "| top | mid |"],
                 files={"src/top/top.cc": '#include "mid/mid.h"\n'},
                 fails=True, says="src/top/CMakeLists.txt: qv_top links qv_low: top may not use low"),
            dict(name="a link through a variable and target_link_libraries",
                 rows=["| low | |", "| mid | low |", "| top | low |"],
                 files={"src/top/top.cc": '#include "low/low.h"\n',
                        "src/top/CMakeLists.txt":
                            "set(deps qv_mid)\nqv_library(qv_top SOURCES top.cc)\n"
                            "target_link_libraries(qv_top PUBLIC ${deps})\n"},
                 fails=True, says="qv_top links qv_mid: top may not use mid"),
            dict(name="a second library of a module linking upward",
                 rows=BASE_ROWS,
                 files={"src/low/extra.cmake": "qv_library(qv_low_extra SOURCES e.cc DEPS qv_low qv_top)\n"},
                 fails=True, says="qv_low_extra links qv_top: low may not use top"),
            dict(name="a row naming a module below it, which would close a cycle",
                 rows=["| low | mid |", "| mid | low |", "| top | low mid |"],
                 files={}, fails=True, says="low names mid, which is not on a row above it"),
            dict(name="a folder without a row",
                 rows=BASE_ROWS, files={"src/new/new.h": "#pragma once\n"},
                 fails=True, says="src/new is not in the layer table"),
            dict(name="a row without a folder",
                 rows=BASE_ROWS + ["| gone | low |"], files={},
                 fails=True, says="names gone, which is not a folder of src/"),
            dict(name="a link dependency the check cannot read",
                 rows=BASE_ROWS,
                 files={"src/mid/CMakeLists.txt": "qv_library(qv_mid SOURCES mid.cc DEPS qv_low ${elsewhere})\n"},
                 fails=True, says="cannot read the link dependency ${elsewhere}"),
            dict(name="a link to a library no module declares",
                 rows=BASE_ROWS,
                 files={"src/mid/CMakeLists.txt": "qv_library(qv_mid SOURCES mid.cc DEPS qv_low qv_nowhere)\n"},
                 fails=True, says="qv_mid links qv_nowhere, which no module declares"),
            dict(name="the engine's header included by storage",
                 rows=BASE_ROWS + ["| db | |"],
                 files={"src/db/sqlite.h": "#pragma once\n#include <sqlite3.h>\n"},
                 fails=False, says="3 edges"),
            dict(name="the engine's header included outside storage",
                 rows=BASE_ROWS + ["| db | |"],
                 files={"src/db/sqlite.h": "#pragma once\n#include <sqlite3.h>\n",
                        "src/mid/hooks.cc": '#include "low/low.h"\n#include "sqlite3.h"\n'},
                 fails=True, says='src/mid/hooks.cc includes "sqlite3.h": only src/db may include it'),
            dict(name="a declared edge nothing uses is named, not failed",
                 rows=["| low | |", "| mid | low |", "| top | low mid |", "| side | low mid |"],
                 files={"src/side/side.h": '#include "low/low.h"\n'},
                 fails=False, says="side may use mid, but nothing does"),
        ]
        for case in cases:
            with self.subTest(case["name"]), tempfile.TemporaryDirectory() as root:
                files = dict(BASE_FILES)
                files.update(case["files"])
                write_tree(root, case["rows"], files)
                status, out = run_check(root)
                self.assertEqual(status != 0, case["fails"], out)
                self.assertIn(case["says"], out)


class ThisTree(unittest.TestCase):
    """This project's own table against a copy of its src/ with one new edge."""

    def copy(self, root):
        shutil.copytree(os.path.join(ROOT, "src"), os.path.join(root, "src"))
        shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(root, "docs"))

    def test_passes_as_it_is(self):
        with tempfile.TemporaryDirectory() as root:
            self.copy(root)
            status, out = run_check(root)
            self.assertEqual(status, 0, out)

    def test_a_new_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            self.copy(root)
            with open(os.path.join(root, "src", "money", "money.cc"), "a") as f:
                f.write('#include "db/database.h"\n')
            status, out = run_check(root)
            self.assertNotEqual(status, 0, out)
            self.assertIn('src/money/money.cc includes "db/database.h": money may not use db', out)

    def test_the_engine_header_outside_storage_fails(self):
        with tempfile.TemporaryDirectory() as root:
            self.copy(root)
            with open(os.path.join(root, "src", "app", "dispatcher.cc"), "a") as f:
                f.write("#include <sqlite3.h>\n")
            status, out = run_check(root)
            self.assertNotEqual(status, 0, out)
            self.assertIn('src/app/dispatcher.cc includes "sqlite3.h": only src/db may include it', out)

    def test_a_new_link_fails(self):
        with tempfile.TemporaryDirectory() as root:
            self.copy(root)
            with open(os.path.join(root, "src", "docview", "CMakeLists.txt"), "a") as f:
                f.write("target_link_libraries(qv_docview PUBLIC qv_db)\n")
            status, out = run_check(root)
            self.assertNotEqual(status, 0, out)
            self.assertIn("qv_docview links qv_db: docview may not use db", out)


if __name__ == "__main__":
    unittest.main()
