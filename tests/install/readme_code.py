#!/usr/bin/env python3
"""Prints the first code block of one language in the README's
"Use as a library" section, so the install test builds and runs exactly
the examples that the README shows."""
import sys

readme, language = sys.argv[1], sys.argv[2]
text = open(readme, encoding="utf-8").read()
section = text.split("\n## Use as a library\n", 1)[1].split("\n## ", 1)[0]
block = section.split("\n```" + language + "\n", 1)[1].split("\n```\n", 1)[0]
print(block)
