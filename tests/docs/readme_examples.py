#!/usr/bin/env python3
"""Runs every example of the README and compares what it prints with what
the README shows, so that the README stays true.

    readme_examples.py README SOURCE_DIR [BIN_DIR...]

An example block is a fenced code block whose first line starts with "$ ".
Each "$ " line is a command; the lines after it, up to the next "$ " line or
the end of the block, are its output. Other fenced blocks are listings that
are not run, and a "$ " line inside one is an error, so that nothing in the
README looks like an example without being one.

Every command runs with `sh -c`, in the order the README shows them, all in
one scratch copy of the source tree's tracked files (a fresh clone), with
each BIN_DIR first on PATH and LC_ALL=C. Its standard output and standard
error go to one pipe, as a terminal shows them interleaved, and must be the
shown output byte for byte. It must exit with status 0: a command shown
failing ends with `; echo "exit status $?"`, which makes its status part of
its output.

A line that holds one of quarnel's questions followed by text is a question
and the answer typed to it, as a terminal echoes them: the answer and its
line break go to the command's standard input, and only the question is
expected on standard output. Every question of an example is answered.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROMPT = "$ "
FENCE = "```"
# The questions quarnel asks, each ending where the typed answer begins.
QUESTION = re.compile(
    r'^(.*?(?:\(y/n\)\? |Enter filename: |\(please include the "\.dat"\): ))(.*)$')


class Example:
    def __init__(self, line, command):
        self.line = line  # the README line of the command, from 1
        self.command = command
        self.shown = []  # the lines shown after it


def parse_blocks(text):
    """Yields (first line number, lines) for each fenced block of the text."""
    lines = text.split("\n")
    index = 0
    while index < len(lines):
        if not lines[index].startswith(FENCE):
            index += 1
            continue
        start = index + 1
        end = start
        while end < len(lines) and lines[end] != FENCE:
            end += 1
        yield start + 1, lines[start:end]
        index = end + 1


def parse_examples(text):
    """Returns (examples, errors) of a README's text."""
    examples = []
    errors = []
    for first, block in parse_blocks(text):
        if not block or not block[0].startswith(PROMPT):
            errors.extend(f"line {first + offset}: a command in a block that is not an example "
                          f"(its first line does not start with {PROMPT!r})"
                          for offset, line in enumerate(block) if line.startswith(PROMPT))
            continue
        for offset, line in enumerate(block):
            if line.startswith(PROMPT):
                examples.append(Example(first + offset, line[len(PROMPT):]))
            else:
                examples[-1].shown.append(line)
    return examples, errors


def split_answers(shown):
    """Returns (standard input, expected output) of the shown lines."""
    typed = []
    printed = []
    for line in shown:
        match = QUESTION.match(line)
        if match:
            printed.append(match.group(1))
            typed.append(match.group(2) + "\n")
        else:
            printed.append(line + "\n")
    return "".join(typed).encode(), "".join(printed).encode()


def tracked_files(source):
    """The files a clone of the source tree holds, or None outside git."""
    try:
        top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                             capture_output=True, check=True, text=True).stdout.strip()
        if os.path.realpath(top) != os.path.realpath(source):
            return None
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"],
                                capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return [name for name in os.fsdecode(listed).split("\0") if name]


def copy_tree(source, scratch):
    names = tracked_files(source)
    if names is None:
        # Not a git checkout: everything but the build trees.
        def builds(folder, entries):
            return [entry for entry in entries
                    if (folder == source and entry in (".git", "build"))
                    or os.path.exists(os.path.join(folder, entry, "CMakeCache.txt"))]

        shutil.copytree(source, scratch, symlinks=True, dirs_exist_ok=True, ignore=builds)
        return
    for name in names:
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):
            continue  # deleted in the work tree
        target = os.path.join(scratch, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)


def environment(bin_dirs):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("LC_") and key not in ("LANG", "LANGUAGE", "COLUMNS")}
    env["LC_ALL"] = "C"
    env["PATH"] = os.pathsep.join([os.path.abspath(d) for d in bin_dirs] + [env.get("PATH", "")])
    return env


def run(example, scratch, env):
    """Returns the problems of one example, as lines of text."""
    stdin, expected = split_answers(example.shown)
    result = subprocess.run(["sh", "-c", example.command], cwd=scratch, env=env, input=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    problems = []
    if result.stdout != expected:
        shown = expected.decode(errors="backslashreplace").splitlines(keepends=True)
        printed = result.stdout.decode(errors="backslashreplace").splitlines(keepends=True)
        problems.append("its output is not what the README shows:\n")
        if stdin:
            answers = ", ".join(repr(line) for line in stdin.decode().splitlines())
            problems.append(f"(typed on standard input: {answers}; a question's line in the "
                            "output goes on with what the program printed next)\n")
        problems.extend(difflib.unified_diff(shown, printed, "README", "printed", n=2))
        if problems[-1][-1:] != "\n":
            problems.append("\n\\ no line break at the end\n")
    if result.returncode != 0:
        problems.append(f"it exited with status {result.returncode}; a command shown failing "
                        "ends with `; echo \"exit status $?\"`\n")
    return problems


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    readme, source, bin_dirs = arguments[0], arguments[1], arguments[2:]
    with open(readme, encoding="utf-8") as file:
        examples, errors = parse_examples(file.read())
    for error in errors:
        print(f"{readme}: {error}")
    if not examples:
        print(f"{readme}: no example found")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="readme-examples-") as scratch:
        copy_tree(source, scratch)
        env = environment(bin_dirs)
        for example in examples:
            problems = run(example, scratch, env)
            if problems:
                failed += 1
                print(f"{readme}:{example.line}: $ {example.command}")
                sys.stdout.write("".join(problems))
    print(f"{len(examples)} commands run, {failed} not as the README shows"
          + (f", {len(errors)} commands outside examples" if errors else ""))
    return 1 if failed or errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
