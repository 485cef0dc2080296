#!/usr/bin/env python3
"""The function size check itself: it must find each function whole, by
its braces alone, and fail on one over the limit that the kept list does
not excuse.

Each case writes a scratch tree (a src/ folder and, where it matters,
scripts/function-size-kept.txt) and runs scripts/check-function-size on it;
the ctest function_size_check runs it on this tree.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "check-function-size")


def body(lines, filler="  x += 1;\n"):
    """A function body of `lines` lines in all, its head and closing brace
    counted."""
    return filler * (lines - 2)


def run(root, *args):
    r = subprocess.run([sys.executable, CHECK, *args, root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class Measuring(unittest.TestCase):
    """What the scanner takes for a function, and how long it finds it."""

    def measured(self, source):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"src/m/a.cc": source})
            status, out = run(root, "--over", "0")
            self.assertEqual(status, 0, out)
            return {line.split()[2]: int(line.split()[0]) for line in out.splitlines()}

    def test_functions_are_found_whole_and_named_as_written(self):
        cases = [
            # Braces inside literals, comments and preprocessor lines.
            ("int f() {\n  const char* s = \"}}\";\n  char c = '}';\n  // }\n  /* { */\n#define X }\n  return 1;\n}\n",
             {"f": 8}),
            ('auto g() {\n  return R"x(}" ))" })x";\n}\nint h() { return 1\'000; }\n', {"g": 3, "h": 1}),
            # A constructor whose initialisers hold braces; members named with
            # their class; a lambda inside a function is part of it.
            ("namespace q {\nstruct S::Impl {\n  Impl(int a) : a_{a}, b_(a) {\n    f([] {\n    });\n  }\n"
             "  int m() const noexcept { return 0; }\n  int a_{0};\n  std::function<void()> cb_{};\n};\n}\n",
             {"S::Impl::Impl": 4, "S::Impl::m": 1}),
            # Templates, trailing return types, operators; initialisers and
            # enums are not functions.
            ("template <class T>\nauto T2::get() const -> int {\n  return 1;\n}\n"
             "bool operator==(const A&, const A&) {\n  return true;\n}\n"
             "const int kTable[] = {\n  1,\n  2,\n};\nenum class E { a, b };\n",
             {"T2::get": 4, "operator==": 3}),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(self.measured(source), expected)


class Checking(unittest.TestCase):
    """What fails and what is excused."""

    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return run(root)

    def test_the_limit_and_the_kept_list(self):
        long_fn = "void too_long() {\n" + body(121) + "}\n"
        at_limit = "void at_limit() {\n" + body(120) + "}\n"
        kept = "scripts/function-size-kept.txt"
        cases = [
            ("at the limit", {"src/m/a.cc": at_limit}, 0, "none over 120"),
            ("one line over", {"src/m/a.cc": long_fn}, 1, "src/m/a.cc:1: too_long is 121 lines, over 120"),
            ("in a header", {"src/m/a.h": "inline " + long_fn}, 1, "too_long is 121 lines"),
            ("kept with its reason", {"src/m/a.cc": long_fn, kept: "src/m/a.cc  too_long  waits for its split\n"},
             0, "but the 1 kept"),
            ("kept without a reason", {"src/m/a.cc": long_fn, kept: "src/m/a.cc  too_long\n"}, 1,
             "needs its path, its name and why"),
            ("kept under another path", {"src/m/a.cc": long_fn, kept: "src/m/b.cc  too_long  why\n"}, 1,
             "too_long is 121 lines"),
            ("kept but since split", {"src/m/a.cc": at_limit, kept: "# why\nsrc/m/a.cc  too_long  why\n"}, 0,
             "no longer over 120 lines"),
        ]
        for name, files, status, said in cases:
            with self.subTest(name):
                got, out = self.check(files)
                self.assertEqual(got, status, out)
                self.assertIn(said, out)


if __name__ == "__main__":
    unittest.main()
