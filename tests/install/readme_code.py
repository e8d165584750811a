#!/usr/bin/env python3
"""Prints a code block of the README's "Use as a library" section, so the
install test builds and runs exactly the examples that the README shows.

    readme_code.py README LANGUAGE           the first block of LANGUAGE
    readme_code.py README LANGUAGE NAME      the block of LANGUAGE whose first
                                             line is a comment naming NAME
                                             ("/* NAME: ...", "// NAME: ...",
                                             "# NAME: ...")
    readme_code.py --output README LANGUAGE NAME
                                             the text block right after it:
                                             what the example prints

A block asked for that is not there is an error, not an empty example."""
import re
import sys

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.MULTILINE | re.DOTALL)


def blocks(readme):
    """The fenced blocks of the section, as (language, text) in order."""
    text = open(readme, encoding="utf-8").read()
    section = text.split("\n## Use as a library\n", 1)[1].split("\n## ", 1)[0]
    return [(m.group(1), m.group(2)) for m in FENCE.finditer(section)]


def names(block, name):
    first = block.split("\n", 1)[0]
    return any(first.startswith(lead + name + ":") for lead in ("/* ", "// ", "# "))


def main(args):
    output = args[:1] == ["--output"]
    if output:
        args = args[1:]
    readme, language, name = args[0], args[1], args[2] if len(args) > 2 else None
    found = blocks(readme)
    for index, (lang, block) in enumerate(found):
        if lang == language and (name is None or names(block, name)):
            break
    else:
        sys.exit(f"no {language} block {name or ''} in the README")
    if output:
        if index + 1 == len(found) or found[index + 1][0] != "text":
            sys.exit(f"no text block after the {language} block {name}")
        block = found[index + 1][1]
    sys.stdout.write(block)


main(sys.argv[1:])
