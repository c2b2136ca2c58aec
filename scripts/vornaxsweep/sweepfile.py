"""Sweep files: read, every value checked against its keyword's rule with
the file and line of its entry, and the tasks they give."""
import glob as globmodule
import itertools
import json
import os
import re
import sys

try:
    import tomllib
except ImportError:
    print("ERROR: vornax-sweep needs Python 3.11 or later, whose standard library reads TOML (tomllib)",
          file=sys.stderr)
    sys.exit(1)

from .common import fail
from .keywords import FILE_KEYWORDS, KEYWORDS, flag_rule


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


def read_sweep(path):
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        fail("cannot read the sweep file %s: %s" % (path, e.strerror))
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
    return s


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
            shown = [json.dumps(v) for v in values]
            if table == "vary" and len(set(shown)) != len(shown):
                fail("%s: %s has a value twice, so two tasks would be the same run" % (at, keyword))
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
    rows = list(zip(*[[json.dumps(v) for v in values] for _, values, _ in s.zip]))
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


