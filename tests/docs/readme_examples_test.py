#!/usr/bin/env python3
"""Checks that readme_examples.py fails whenever a README and what its
commands print part ways, on small READMEs of plain shell commands and on
the project's README with one shown line changed.

    readme_examples_test.py README SOURCE_DIR BIN_DIR...
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "readme_examples.py")
sys.path.insert(0, HERE)
import readme_examples  # noqa: E402

README, SOURCE, BIN_DIRS = None, None, []


def check(readme_text, files=None, bin_dirs=()):
    """Runs the checker on a README in a source tree of its own; returns
    (exit status, what it printed, the tree's file names afterwards)."""
    with tempfile.TemporaryDirectory() as source:
        for name, content in (files or {}).items():
            with open(os.path.join(source, name), "w") as file:
                file.write(content)
        readme = os.path.join(source, "README.md")
        with open(readme, "w") as file:
            file.write(readme_text)
        result = subprocess.run([sys.executable, CHECKER, readme, source, *bin_dirs],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr, sorted(os.listdir(source))


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def block(*lines, info=""):
    return "Text before.\n\n```" + info + "\n" + "\n".join(lines) + "\n```\n\nText after.\n"


ASK = "printf 'Save (y/n)? '; read a; echo \"got $a\""

# (name, README, expected exit status, texts its report must hold)
CASES = [
    ("output as shown", block("$ printf 'a\\nb\\n'", "a", "b"), 0, ["1 commands run, 0 not"]),
    ("a line changed", block("$ printf 'a\\nb\\n'", "a", "c"), 1,
     ["README.md:4: $ printf", "-c\n", "+b\n", "1 commands run, 1 not"]),
    ("a line missing", block("$ printf 'a\\nb\\n'", "a"), 1, ["+b\n"]),
    ("a line too many", block("$ printf 'a\\n'", "a", "b"), 1, ["-b\n"]),
    ("output where none is shown", block("$ echo hi"), 1, ["+hi\n"]),
    ("no line break at the end", block("$ printf a", "a"), 1, ["no line break at the end"]),
    ("standard error is output", block("$ echo oops >&2", "oops"), 0, []),
    ("standard error not shown", block("$ echo oops >&2"), 1, ["+oops\n"]),
    ("streams in the order written",
     block("$ echo one; echo two >&2; echo three", "one", "two", "three"), 0, []),
    ("a failing command", block("$ false"), 1, ["exited with status 1", "exit status $?"]),
    ("a failure shown with its status",
     block("$ false; echo \"exit status $?\"", "exit status 1"), 0, []),
    ("commands share a directory, in order",
     block("$ printf x > f", "$ cat f; echo", "x"), 0, ["2 commands run, 0 not"]),
    ("examples of every block run",
     block("$ printf x > f") + block("$ cat f; echo", "x"), 0, ["2 commands run, 0 not"]),
    ("the answer typed goes to standard input", block("$ " + ASK, "Save (y/n)? y", "got y"), 0,
     []),
    ("the answer shown is the one typed", block("$ " + ASK, "Save (y/n)? y", "got n"), 1,
     ["-Save (y/n)? got n\n", "+Save (y/n)? got y\n", "typed on standard input: 'y';"]),
    ("a blank answer is an empty line", block("$ " + ASK, "Save (y/n)? ", "got "), 0, []),
    ("a question without its answer", block("$ " + ASK, "Save (y/n)?", "got "), 1, []),
    ("several answers, in order",
     block("$ printf 'Enter filename: '; read a; printf '(y/n)? '; read b; echo \"$a $b\"",
           "Enter filename: x.bin", "(y/n)? n", "x.bin n"), 0, []),
    ("a command in a listing",
     block("$ echo hi", "hi") + block("ls", "$ echo hi", info="sh"), 1,
     ["line 13: a command in a block that is not an example", "1 commands outside"]),
    ("no example at all", "# Title\n\nNo code here.\n", 1, ["no example found"]),
    ("a listing is not run", block("$ true") + block("false", "exit 3", info="sh"), 0, []),
    ("the locale is C", block("$ echo \"$LC_ALL\"", "C"), 0, []),
]


class Checker(unittest.TestCase):
    def test_cases(self):
        for name, text, status, texts in CASES:
            with self.subTest(name):
                returned, report, _ = check(text)
                self.assertEqual(returned, status, report)
                for expected in texts:
                    self.assertIn(expected, report)

    def test_tree_files_are_there_and_the_tree_is_left_alone(self):
        text = block("$ cat data.txt", "from the tree", "$ echo new > data.txt && echo > made")
        status, report, names = check(text, {"data.txt": "from the tree\n"})
        self.assertEqual(status, 0, report)
        self.assertEqual(names, ["README.md", "data.txt"])

    def test_bin_dirs_come_first_on_path(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            for tool in ("tool", "ls"):
                path = os.path.join(bin_dir, tool)
                with open(path, "w") as file:
                    file.write(f"#!/bin/sh\necho {tool} from the build\n")
                os.chmod(path, 0o755)
            status, report, _ = check(block("$ tool", "tool from the build", "$ ls",
                                            "ls from the build"), bin_dirs=[bin_dir])
        self.assertEqual(status, 0, report)


class ProjectReadme(unittest.TestCase):
    """The project's README with one shown line changed, run with the tools."""

    def run_changed(self, change):
        text = read(README)
        changed = change(text)
        self.assertNotEqual(changed, text)
        with tempfile.TemporaryDirectory() as scratch:
            readme = os.path.join(scratch, "README.md")
            with open(readme, "w", encoding="utf-8") as file:
                file.write(changed)
            result = subprocess.run([sys.executable, CHECKER, readme, SOURCE, *BIN_DIRS],
                                    capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr

    def test_a_changed_output_line_fails(self):
        examples, _ = readme_examples.parse_examples(read(README))
        plain = [e for e in examples
                 if e.shown and not any(readme_examples.QUESTION.match(s) for s in e.shown)]
        self.assertTrue(plain, "the README has no example with output")
        target = plain[0]
        line = target.shown[-1]

        def change(text):
            lines = text.split("\n")
            number = target.line + len(target.shown) - 1
            self.assertEqual(lines[number], line)
            lines[number] = line + " changed"
            return "\n".join(lines)

        status, report = self.run_changed(change)
        self.assertEqual(status, 1, report)
        self.assertIn(f"README.md:{target.line}: $ {target.command}", report)
        self.assertIn(f"-{line} changed\n", report)
        self.assertIn(f"+{line}\n", report)

    def test_a_changed_answer_fails(self):
        examples, _ = readme_examples.parse_examples(read(README))
        answered = [(e, i) for e in examples for i, shown in enumerate(e.shown)
                    if (m := readme_examples.QUESTION.match(shown)) and m.group(2) == "y"]
        self.assertTrue(answered, "the README has no question answered y")
        target, index = answered[0]

        def change(text):
            lines = text.split("\n")
            number = target.line + index
            self.assertEqual(lines[number], target.shown[index])
            lines[number] = lines[number][:-1] + "n"
            return "\n".join(lines)

        status, report = self.run_changed(change)
        self.assertEqual(status, 1, report)
        self.assertIn(f"README.md:{target.line}: $ {target.command}", report)


if __name__ == "__main__":
    README, SOURCE, BIN_DIRS = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
