"""What the README tells a user to type, read from the README itself, and a
copy of the source tree to type it in (so that the checkout under test
stays as it is)."""

import os
import re
import shutil

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = os.path.join(SOURCE, "README.md")

# What a copy of the tree leaves out: build trees, and what builds leave in it.
LEFT_OUT = shutil.ignore_patterns(".git", "build", "build-*", "obj-*", "__pycache__", ".debhelper",
                                  "debhelper-build-stamp", "files", "*.substvars")


def section(title):
    """The text of the README section with this heading (any level)."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^(#+) %s\n(.*?)(?=^#{1,%d} |\Z)" % (re.escape(title), 9), text,
                      re.M | re.S)
    assert match, "README has no section %r" % title
    level = len(match.group(1))
    body = match.group(2)
    end = re.search(r"^#{1,%d} " % level, body, re.M)
    return body[:end.start()] if end else body


def code_blocks(title):
    """The indented code blocks of a README section, each a list of lines."""
    blocks, current = [], []
    for line in section(title).split("\n"):
        if line.startswith("    "):
            current.append(line[4:])
        elif line.strip() == "" and current:
            current.append("")
        else:
            if current:
                blocks.append([l for l in current if l.strip()])
            current = []
    if current:
        blocks.append([l for l in current if l.strip()])
    return blocks


def block_with(title, word):
    """The code block of a section that holds a command with this word."""
    for block in code_blocks(title):
        if any(word in line for line in block):
            return block
    raise AssertionError("README's %r has no command with %r" % (title, word))


def as_typed(line):
    """A README line as this test types it: as root, so without sudo; the
    words after a # are the README's comment."""
    line = line.split(" #", 1)[0].strip()
    return re.sub(r"^sudo ", "", line)


def copy_of_source(into):
    """A copy of the source tree, without build trees, at into/ringsift."""
    copy = os.path.join(into, "ringsift")
    shutil.copytree(SOURCE, copy, ignore=LEFT_OUT, symlinks=True)
    return copy
