"""Command files as the vornax reader sees them: lines, blocks and words, and
the edits a task makes to its base command file."""
import os
import re

from .common import fail
from .keywords import FILE_KEYWORDS, matches

BLOCKS = ("title", "element", "input", "bond", "poly", "option", "output", "ligand")


def lower_az(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def words_of(text):
    """The words of a command line as the reader sees them, comment cut."""
    words = [w for w in re.split(r"[ \t]+", lower_az(text)) if w]
    for i, w in enumerate(words):
        if w.startswith("#"):
            return words[:i]
    return words


def read_commands(path, limit):
    """Lines of a command file of at most limit bytes (see read_commands_text)."""
    try:
        with open(path, newline="") as f:
            text = f.read(limit + 1)
    except OSError as e:
        fail("cannot read the command file %s: %s" % (path, e.strerror))
    except UnicodeDecodeError as e:
        fail("the command file %s is not text (byte %d is no UTF-8)" % (path, e.start))
    if len(text) > limit:
        fail("the command file %s is larger than %d characters, too big for a command file: is it the right "
             "file?" % (path, limit))
    return read_commands_text(text)


def read_commands_text(text):
    """Lines of a command file with the block each data line belongs to:
    (text, block or None, is data line). Blocks are told by the reader's
    rules: an opening word outside a block opens it, its own closing word
    closes it, and a block still open at the end of the file is one all the
    same. A line ended by CR LF is read without its CR, as vornax reads it,
    and a task's command file is written with LF alone."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    ended = len(lines) if text.endswith("\n") else len(lines) - 1
    lines = [line[:-1] if i < ended and line.endswith("\r") else line for i, line in enumerate(lines)]
    out, open_block = [], None
    for line in lines:
        w = words_of(line)
        if not w:
            out.append((line, open_block, False))
        elif open_block is None:
            if w[0] in BLOCKS:
                open_block = w[0]
            out.append((line, None, False))
        elif w[0] == "/" + open_block:
            out.append((line, "/" + open_block, False))
            open_block = None
        else:
            out.append((line, open_block, True))
    return out


def command_value(lines, block, keyword):
    """The word after the last line of a keyword in a block, as written."""
    value = None
    for text, b, data in lines:
        if data and b == block:
            raw = [x for x in re.split(r"[ \t]+", text) if x]
            if raw and lower_az(raw[0]) == keyword and len(words_of(text)) > 1:
                value = raw[1]
    return value


def set_keyword(lines, block, keyword, word):
    """The command file's lines with every line of a keyword in its block
    replaced by one "keyword word" line (none for a flag that is off), in the
    place of the first one, or at the end of the last such block, or in a new
    block at the end."""
    new = None if word is None else (keyword + (" " + word if word else ""))
    out, placed = [], False
    for text, b, data in lines:
        if data and b == block and words_of(text) and matches(keyword, words_of(text)[0]):
            if not placed and new is not None:
                out.append((new, block, True))
            placed = True
            continue
        out.append((text, b, data))
    if placed or new is None:
        return out
    last_close = max((i for i, (_, b, _) in enumerate(out) if b == "/" + block), default=None)
    if last_close is not None:
        out.insert(last_close, (new, block, True))
        return out
    # A block still open at the end of the file is a block all the same.
    if out and out[-1][1] == block:
        out.append((new, block, True))
        return out
    return out + [(block, None, False), (new, block, True), ("/" + block, "/" + block, False)]


def set_guest_pressure(lines, word):
    """The command file's lines with the pressure of every OPTION line
    "mcguest FILE P [ideal|pr]" set to word; the lines unchanged when there
    is none (plan.py refuses that). A volume trials' line "mcvolume P ..."
    takes the same pressure: in the osmotic ensemble the gas that sets the
    guests' fugacity is what presses on the cell."""
    out = []
    for text, b, data in lines:
        raw = [x for x in re.split(r"[ \t]+", text) if x]
        if data and b == "option" and len(raw) >= 3 and lower_az(raw[0]) == "mcguest":
            text = " ".join([raw[0], raw[1], word] + raw[3:])
        elif data and b == "option" and len(raw) >= 2 and lower_az(raw[0]) == "mcvolume":
            text = " ".join([raw[0], word] + raw[2:])
        out.append((text, b, data))
    return out


def has_guest_line(lines):
    return any(d and b == "option" and words_of(t) and words_of(t)[0] == "mcguest" for t, b, d in lines)


def relocate_inputs(lines, base_dir, task_dir):
    """INPUT file names made relative to the task folder, where vornax runs."""
    out = []
    for text, b, data in lines:
        if data and b == "input":
            raw = [x for x in re.split(r"[ \t]+", text) if x]
            w = words_of(text)
            if len(w) >= 2 and w[0] in FILE_KEYWORDS and not os.path.isabs(raw[1]):
                path = os.path.relpath(os.path.join(base_dir, raw[1]), task_dir)
                text = "%s %s" % (w[0], path)
        elif data and b == "option":
            # The guests' component and potential files and the bonded
            # model's file, read from the task folder too.
            raw = [x for x in re.split(r"[ \t]+", text) if x]
            w = words_of(text)
            if len(w) >= 2 and w[0] in ("mcguest", "mcguestpot", "forcefield") and not os.path.isabs(raw[1]):
                path = os.path.relpath(os.path.join(base_dir, raw[1]), task_dir)
                text = " ".join([raw[0], path] + raw[2:])
        out.append((text, b, data))
    return out


