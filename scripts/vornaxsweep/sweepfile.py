"""Sweep files: read, every value checked against its keyword's rule with
the file and line of its entry, and the tasks they give."""
import glob as globmodule
import itertools
import json
import os
import re
import stat
import sys

try:
    import tomllib
except ImportError:
    print("ERROR: vornax-sweep needs Python 3.11 or later, whose standard library reads TOML (tomllib)",
          file=sys.stderr)
    sys.exit(1)

from .common import fail
from .keywords import FILE_KEYWORDS, KEYWORDS, flag_rule, is_number
from .paths import check_sweep_folder


class Sweep:
    pass


def key_lines(text):
    """Line numbers of "key =" lines, by (table, key); the top level is table ""."""
    found, table = {}, ""
    for number, line in enumerate(text.splitlines(), 1):
        m = re.match(r"\s*\[\s*([A-Za-z0-9_.-]+)\s*\]", line)
        if m:
            table = m.group(1)
            continue
        m = re.match(r"\s*\"?([A-Za-z0-9_-]+)\"?\s*=", line)
        if m:
            found.setdefault((table, m.group(1)), number)
    return found


# A sweep file is a few lines of TOML; its base command file a few hundred.
# Bigger ones are refused before they are read whole (plan /dev/zero would
# fill the memory).
MAX_SWEEP_BYTES = 1 << 20
MAX_COMMAND_BYTES = 16 << 20
# The tasks a sweep may make unless --max-tasks allows more: each is a
# folder with its command file, and a Slurm array rarely takes more.
MAX_TASKS = 10000


def read_bounded(path, what, limit):
    """The bytes of a file no bigger than limit; a refusal names the file."""
    try:
        with open(path, "rb") as f:
            if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
                fail("%s is not a file: a %s is a text file" % (path, what))
            raw = f.read(limit + 1)
    except OSError as e:
        fail("cannot read the %s %s: %s" % (what, path, e.strerror))
    if len(raw) > limit:
        fail("%s is larger than %d bytes, too big for a %s: is it the right file?" % (path, limit, what))
    return raw


def read_sweep(path, max_tasks=MAX_TASKS):
    raw = read_bounded(path, "sweep file", MAX_SWEEP_BYTES)
    text = raw.decode("utf-8", errors="replace")
    try:
        data = tomllib.loads(text)
    except tomllib.TOMLDecodeError as e:
        fail("%s is not TOML: %s" % (path, e))
    lines = key_lines(text)

    def where(table, key):
        n = lines.get((table, key))
        return "%s line %d" % (path, n) if n else path

    s = sweep_paths(path, raw, data, where)
    read_values(s, data, where)
    if not s.keys:
        fail("%s: nothing to vary: give [vary] (every combination) or [zip] (lists taken together)" % path)
    check_zip(s, where)
    count = task_count(s)
    if count > max_tasks:
        fail("%s: the sweep makes %d tasks, more than %d (each task is a folder of its own); --max-tasks N allows "
             "up to N" % (path, count, max_tasks))
    return s


def task_count(s):
    count = len(s.zip[0][1]) if s.zip else 1
    for _, values, _ in s.vary:
        count *= len(values)
    return count


def same_value(keyword, v):
    """A value as it is compared with the others of its keyword: numbers as
    numbers (1 and 1.0 are one temperature), file names as the file they
    name."""
    if isinstance(v, list):
        return tuple(same_value(keyword, x) for x in v)
    if is_number(v):
        return float(v)
    if isinstance(v, str) and keyword in FILE_KEYWORDS:
        return os.path.normpath(v)
    return (type(v).__name__, v)


def twice(keyword, values):
    """The first two values of a list that are the same run, or None."""
    seen = {}
    for v in values:
        key = same_value(keyword, v)
        if key in seen:
            return seen[key], v
        seen[key] = v
    return None


def sweep_paths(path, raw, data, where):
    """The sweep with its file, base command file and folder, checked."""
    for key in data:
        if key not in ("base", "folder", "vary", "zip"):
            fail("%s: unknown entry %r (a sweep file has base, folder, [vary] and [zip])" % (where("", key), key))
    if "base" not in data or not isinstance(data["base"], str):
        fail("%s: base = \"COMMANDFILE\" is missing (the command file every task starts from)" % path)
    s = Sweep()
    s.path = os.path.abspath(path)
    s.dir = os.path.dirname(s.path)
    s.text = raw
    s.base = os.path.normpath(os.path.join(s.dir, data["base"]))
    if not os.path.isfile(s.base):
        fail("%s: base command file %s does not exist" % (where("", "base"), data["base"]))
    folder = data.get("folder", os.path.splitext(os.path.basename(path))[0])
    if not isinstance(folder, str) or not folder:
        fail("%s: folder must be a folder name" % where("", "folder"))
    s.folder = os.path.normpath(os.path.join(s.dir, folder))
    if os.path.normpath(s.folder) == s.dir:
        fail("%s: folder must not be the sweep file's own folder" % where("", "folder"))
    check_sweep_folder(s.folder, folder, s.dir, where("", "folder"))
    return s


def read_values(s, data, where):
    """The [vary] and [zip] entries, each value checked by its keyword's rule."""
    s.keys, s.vary, s.zip = [], [], []
    seen = {}
    for table in ("vary", "zip"):
        entries = data.get(table, {})
        if not isinstance(entries, dict):
            fail("%s: %s must be a table ([%s])" % (where("", table), table, table))
        for key, value in entries.items():
            at = where(table, key)
            keyword = key.lower()
            if keyword not in KEYWORDS:
                fail("%s: unknown keyword %r; a sweep varies these OPTION and INPUT keywords: %s"
                     % (at, key, ", ".join(sorted(KEYWORDS))))
            if keyword in seen:
                fail("%s: %s is varied twice (also at %s)" % (at, keyword, seen[keyword]))
            seen[keyword] = at
            values = expand(value, keyword, at, s)
            words = value_words(s, keyword, values, at)
            pair = twice(keyword, values) if table == "vary" else None
            if pair:
                a, b = (json.dumps(v) for v in pair)
                fail("%s: %s has a value twice%s, so two tasks would be the same run"
                     % (at, keyword, "" if a == b else " (%s and %s are the same)" % (a, b)))
            (s.vary if table == "vary" else s.zip).append((keyword, values, words))
            s.keys.append(keyword)


def value_words(s, keyword, values, at):
    """The command-file word of each value (None for a flag that is off)."""
    words = []
    block, rule = KEYWORDS[keyword]
    for v in values:
        err, word = rule(v)
        if err:
            fail("%s: %s value %s refused: %s" % (at, keyword, json.dumps(v), err))
        if keyword in FILE_KEYWORDS and not os.path.isfile(os.path.join(s.dir, v)):
            fail("%s: %s value %s names no file (file names are relative to the sweep file's folder)"
                 % (at, keyword, json.dumps(v)))
        words.append(word if not (rule is flag_rule and v is False) else None)
    return words


def check_zip(s, where):
    lengths = {len(values) for _, values, _ in s.zip}
    if len(lengths) > 1:
        fail("%s: the [zip] lists have different lengths (%s); they are taken together, one value of each "
             "per task" % (where("zip", s.zip[0][0]), ", ".join("%s %d" % (k, len(v)) for k, v, _ in s.zip)))
    rows = list(zip(*[[same_value(k, v) for v in values] for k, values, _ in s.zip]))
    if len(set(rows)) != len(rows):
        fail("%s: two rows of the [zip] lists are the same, so two tasks would be the same run"
             % where("zip", s.zip[0][0]))


def expand(value, keyword, at, sweep):
    """A sweep value as its list of values: a list, a single value, or a glob."""
    if isinstance(value, dict):
        if set(value) != {"glob"} or not isinstance(value["glob"], str):
            fail("%s: %s: a table value must be { glob = \"PATTERN\" }" % (at, keyword))
        if keyword not in FILE_KEYWORDS:
            fail("%s: %s takes no glob; only file keywords do (%s)" % (at, keyword, ", ".join(FILE_KEYWORDS)))
        pattern = value["glob"]
        found = sorted(os.path.relpath(p, sweep.dir)
                       for p in globmodule.glob(os.path.join(sweep.dir, pattern)) if os.path.isfile(p))
        if not found:
            fail("%s: %s glob %s matches no file (relative to %s)" % (at, keyword, json.dumps(pattern), sweep.dir))
        return found
    if isinstance(value, list):
        if not value:
            fail("%s: %s has an empty list, which gives no task" % (at, keyword))
        # mcprob, collective and generate take lists as one value.
        if keyword in ("mcprob", "generate") and not isinstance(value[0], list):
            return [value]
        return value
    return [value]


def tasks_of(sweep):
    """(values, words) per task, in the order the sweep gives: every
    combination of the [vary] lists, the first list changing slowest, and for
    each the rows of the [zip] lists."""
    vary_rows = list(itertools.product(*[list(zip(v, w)) for _, v, w in sweep.vary])) or [()]
    zip_rows = list(zip(*[list(zip(v, w)) for _, v, w in sweep.zip])) or [()]
    keys = [k for k, _, _ in sweep.vary] + [k for k, _, _ in sweep.zip]
    out = []
    for a in vary_rows:
        for b in zip_rows:
            row = list(a) + list(b)
            out.append((dict(zip(keys, [v for v, _ in row])), dict(zip(keys, [w for _, w in row]))))
    return out


