"""Property-based tests of the sweep planner (scripts/vornaxsweep), with
Hypothesis: whatever a sweep file holds, planning gives a plan or one
"ERROR: ..." message, never a traceback and never a change outside the
sweep's folder (a refusal changes nothing at all); a valid sweep's plan has
one task per combination, each command file differing from the base only in
the swept keywords, and the same plan again; values equal as numbers are
refused as listed twice; a plan.json naming paths out of the sweep is
refused by plan --force with nothing removed.

The planner runs in this process (cli.main, as scripts/vornax-sweep calls
it), so that an exception escaping it fails the test with its traceback.
The examples are derandomized: every run tries the same ones. Without
Hypothesis (Debian python3-hypothesis) the test reports a skip (77), or
fails when VORNAX_REQUIRE_ALL=1."""
import contextlib
import io
import itertools
import json
import math
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SKIP = 77
# Hypothesis keeps a cache (of Unicode tables) on disk: in the temporary
# folder, not in the source tree or the build.
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY", os.path.join(tempfile.gettempdir(), "vornax-hypothesis"))

try:
    from hypothesis import HealthCheck, given, settings, strategies as st
except ImportError:
    if os.environ.get("VORNAX_REQUIRE_ALL") == "1":
        print("FAIL (VORNAX_REQUIRE_ALL=1): no hypothesis module (Debian python3-hypothesis)")
        sys.exit(1)
    print("SKIP: no hypothesis module (Debian python3-hypothesis)")
    sys.exit(SKIP)

sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.dont_write_bytecode = True
from vornaxsweep.cli import main  # noqa: E402

INT_MAX = 2**31 - 1
# Each property is given a number of examples and a time per example that
# keep the whole file well under a minute; a slow example is a finding.
SETTINGS = dict(derandomize=True, database=None, deadline=5000, print_blob=True,
                suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])


def plan(*args):
    """(exit status, error stream) of vornax-sweep ARGS in this process."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        try:
            status = main(list(args), os.path.join(ROOT, "scripts"))
        except SystemExit as e:
            status = e.code
    return status, err.getvalue()


def snapshot(top):
    """Every path below top: a link's target, a folder, or a file's bytes."""
    out = {}
    for d, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(d, name)
            if os.path.islink(p):
                out[p] = ("link", os.readlink(p))
            elif os.path.isdir(p):
                out[p] = ("dir",)
            else:
                with open(p, "rb") as f:
                    out[p] = ("file", f.read())
    return out


def changed(before, after):
    return sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


@contextlib.contextmanager
def playground():
    """A folder with the sweep's folder s/ (inputs, a base command file in
    in/) and beside it outside/ with a file, and abs/ for absolute folders."""
    top = os.path.realpath(tempfile.mkdtemp(prefix="sweepprop-"))
    try:
        s = os.path.join(top, "s")
        for name in ("a.cif", "b.cif", "sub/c.cif", "a.bonds", "b.bonds", "a.pot", "b.pot"):
            write(os.path.join(s, name), "data of %s\n" % name)
        write(os.path.join(top, "outside", "keep.txt"), "precious\n")
        os.makedirs(os.path.join(top, "abs"))
        os.symlink(os.path.join(top, "outside"), os.path.join(s, "lnk"))
        write(os.path.join(s, "afile"), "a file where a folder might go\n")
        yield top, s
    finally:
        shutil.rmtree(top)


# ---- values and their TOML ------------------------------------------------

def toml(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return repr(v)
    if isinstance(v, str):
        return json.dumps(v)
    return "[" + ", ".join(toml(x) for x in v) + "]"


def same(v):
    """A value as the runs it gives: numbers as numbers."""
    if isinstance(v, list):
        return tuple(same(x) for x in v)
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return float(v)
    return (type(v).__name__, os.path.normpath(v) if isinstance(v, str) else v)


def reals(positive, top=None):
    f = st.floats(min_value=0.0, max_value=top, allow_nan=False, allow_infinity=False, exclude_min=positive)
    i = st.integers(min_value=1 if positive else 0, max_value=top if top is not None else 10**15)
    out = st.one_of(f, i)
    # -0.0 is 0 to a check, but its word does not begin with a digit.
    return out if positive else st.one_of(out, st.just(-0.0))


FILES = {"structure": ["a.cif", "b.cif", "sub/c.cif"], "bonding": ["a.bonds", "b.bonds"],
         "mcpot": ["a.pot", "b.pot"]}
VALUES = {
    "mcrun": st.integers(1, INT_MAX), "mcfreq": st.integers(1, INT_MAX), "log": st.integers(1, INT_MAX),
    "seed": st.integers(0, INT_MAX),
    "mct": reals(True), "grid": reals(True),
    "mcsmall": reals(False), "polypad": reals(False), "smallmove": reals(False), "smallmis": reals(False),
    "dampclash": reals(False), "jiggle": reals(False),
    "cheb": st.one_of(reals(False), st.just("auto")),
    "mcprob": st.lists(reals(False), min_size=2, max_size=2),
    "collective": st.one_of(reals(False, 1), st.lists(reals(False, 1), min_size=2, max_size=2)),
    "generate": st.lists(st.integers(0, INT_MAX), min_size=1, max_size=3),
    "relax": st.booleans(), "overlap": st.booleans(), "rdf": st.booleans(), "nodeloc": st.booleans(),
    "transform": st.booleans(), "label": st.booleans(),
}
VALUES.update({k: st.sampled_from(v) for k, v in FILES.items()})
BLOCK = {k: "input" if k in FILES else "option" for k in VALUES}


def entry(keyword, values, data):
    """The TOML line of a keyword's values: a list, or the single value."""
    if len(values) == 1 and data.draw(st.booleans()) and not (keyword in ("mcprob", "generate", "collective")
                                                             and isinstance(values[0], list)):
        return "%s = %s" % (keyword, toml(values[0]))
    return "%s = [%s]" % (keyword, ", ".join(toml(v) for v in values))


def base_text(data, keep_option):
    """A base command file: every block the swept keywords live in, some
    keyword lines twice, comments, upper case, and LF or CR LF ends."""
    option = ["seed 7", "mcrun 100", "MCT 300", "mct 301", "mcprob 1 19", "relax", "Generate 1 2",
              "mcsmall 0.1  # a comment"]
    option = data.draw(st.permutations(option))[:data.draw(st.integers(0, len(option)))]
    lines = ["title", "a base", "/title", "INPUT", "structure ../a.cif", "bonding ../a.bonds", "mcpot ../a.pot",
             "/INPUT", "# a comment line", ""]
    if keep_option:
        lines += ["option"] + option + ["/option"]
    lines += ["output", "mcname run", "/output"]
    end = data.draw(st.sampled_from(["\n", "\r\n"]))
    return end.join(lines) + data.draw(st.sampled_from([end, ""]))


def block_lines(text):
    """(block or None, line) per line of a command file as written here."""
    out, block = [], None
    for line in text.split("\n"):
        words = line.split("#")[0].split()
        first = words[0].lower() if words else ""
        if block is None and first in ("title", "input", "option", "output"):
            block = first
            out.append((None, line))
        elif block is not None and first == "/" + block:
            out.append(("/" + block, line))
            block = None
        else:
            out.append((block if words else None, line))
    return out


def swept_line(keyword, block, b, line):
    first = line.split()[0].lower() if b == block and line.split() else ""
    return first.startswith("gener") if keyword == "generate" else first == keyword


def word_of(v):
    if isinstance(v, list):
        return [word_of(x) for x in v]
    return v


# ---- the properties -------------------------------------------------------

PIECES = st.sampled_from([
    'base = "in/run.inp"', 'base = "nothing.inp"', "base = 3", 'folder = "out"', 'folder = "../x"',
    'folder = ""', 'folder = "/"', 'folder = "lnk"', 'folder = "lnk/y"', 'folder = "afile"', 'folder = "."',
    'folder = "sub/deep"', "folder = 7", "[vary]", "[zip]", "[vary.x]", "[[vary]]", "[other]",
    "mct = [1, 2]", "mct = [1, 1.0]", "seed = [1, 2, 3]", "seed = []", "seed = 5", "mcrun = [0]",
    'structure = { glob = "*.cif" }', 'structure = { glob = "none/*" }', 'structure = ["a.cif", "./a.cif"]',
    "mcprob = [[1, 2], [3, 4]]", "generate = [[1], []]", "collective = [[0.5, 1], 2]", "relax = [true, false]",
    "mct = [1e400]", "mct = [nan]", "mct = [inf, -inf]", 'cheb = ["auto", 0]', "Seed = [1, 2]",
    'mctt = [1]', "seed = [9223372036854775807]", "mct = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]",
    "seed = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]", "mcrun = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]",
    '"seed" = [1]', "# comment", "", "x", "=", "[", "]", '"', "'''", '"\\u0000"', "\x00", "\ufeff", "\r",
])


def sweep_texts():
    structured = st.builds(lambda pieces, ends: "".join(p + e for p, e in zip(pieces, ends)),
                           st.lists(PIECES, max_size=12), st.lists(st.sampled_from(["\n", "\r\n", "\r", ""]),
                                                                   min_size=12, max_size=12))
    return st.one_of(structured.map(str.encode), st.binary(max_size=200), st.text(max_size=200).map(str.encode),
                     st.tuples(structured, st.binary(max_size=20)).map(lambda t: t[0].encode() + t[1]))


class AnySweepFile(unittest.TestCase):
    @settings(max_examples=600, **SETTINGS)
    @given(sweep_texts(), st.data())
    def test_a_plan_or_one_message_and_nothing_outside(self, raw, data):
        with playground() as (top, s):
            write(os.path.join(s, "in", "run.inp"), base_text(data, True))
            path = os.path.join(s, "sweep.toml")
            write(path, raw)
            before = snapshot(top)
            status, err = plan("plan", path, "--max-tasks", "100")
            after = snapshot(top)
            self.assertIn(status, (0, 1), err)
            if status == 1:
                self.assertTrue(err.startswith("ERROR: ") and err.endswith("\n"), err)
                self.assertEqual(changed(before, after), [], "a refused sweep changed files")
                return
            self.assertNotIn("ERROR", err)
            import tomllib
            folder = tomllib.loads(raw.decode("utf-8", errors="replace")).get("folder", "sweep")
            real = os.path.realpath(os.path.join(s, folder))
            if not os.path.isabs(folder):
                self.assertTrue(inside(real, s) and real != s, folder)
            self.assertTrue(real != s and not inside(s, real), folder)
            for p in changed(before, after):
                self.assertTrue(inside(os.path.realpath(p), real), "%s changed outside %s" % (p, real))
            self.assertTrue(os.path.isfile(os.path.join(real, "plan.json")))


@st.composite
def valid_sweeps(draw):
    """(vary [(keyword, values)], zip keywords, zip rows, --max-tasks or None)."""
    keywords = draw(st.lists(st.sampled_from(sorted(VALUES)), min_size=1, max_size=5, unique=True))
    n_zip = draw(st.integers(0, min(2, len(keywords) - 1)))
    zip_keys, vary_keys = keywords[:n_zip], keywords[n_zip:]
    vary = [(k, draw(st.lists(VALUES[k], min_size=1, max_size=3, unique_by=same))) for k in vary_keys]
    rows = draw(st.lists(st.tuples(*[VALUES[k] for k in zip_keys]), min_size=1, max_size=3,
                         unique_by=lambda r: tuple(same(v) for v in r))) if zip_keys else []
    limit = draw(st.one_of(st.none(), st.integers(1, 30)))
    return vary, zip_keys, rows, limit


class ValidSweeps(unittest.TestCase):
    @settings(max_examples=300, **SETTINGS)
    @given(valid_sweeps(), st.data())
    def test_plan_of_every_combination(self, sweep, data):
        vary, zip_keys, rows, limit = sweep
        keep_option = data.draw(st.booleans())
        with playground() as (top, s):
            base = base_text(data, keep_option)
            write(os.path.join(s, "in", "run.inp"), base)
            lines = ['base = "in/run.inp"', "[vary]"] + [entry(k, v, data) for k, v in vary]
            if zip_keys:
                lines += ["[zip]"] + ["%s = [%s]" % (k, ", ".join(toml(r[i]) for r in rows))
                                      for i, k in enumerate(zip_keys)]
            path = os.path.join(s, "sw.toml")
            write(path, "\n".join(lines) + "\n")
            count = math.prod(len(v) for _, v in vary) * (len(rows) if zip_keys else 1)
            args = ["plan", path] + (["--max-tasks", str(limit)] if limit else [])
            before = snapshot(top)
            status, err = plan(*args)
            if count > (limit or 10000):
                self.assertEqual((status, err), (1, "ERROR: %s: the sweep makes %d tasks, more than %d (each task is a "
                                 "folder of its own); --max-tasks N allows up to N\n" % (path, count, limit)))
                self.assertEqual(changed(before, snapshot(top)), [])
                return
            self.assertEqual(status, 0, err)
            self.assertIn("Planned %d tasks in " % count, err)
            folder = os.path.join(s, "sw")
            self.assertTrue(all(inside(p, folder) for p in changed(before, snapshot(top))))
            keys = [k for k, _ in vary] + zip_keys
            combos = [dict(zip(keys, list(a) + list(b)))
                      for a in itertools.product(*[v for _, v in vary]) for b in (rows or [()])]
            written = json.loads(read(os.path.join(folder, "plan.json")))
            self.assertEqual([t["folder"] for t in written["tasks"]], ["task-%04d" % n for n in range(1, count + 1)])
            self.assertEqual(sorted(os.listdir(folder)), sorted(["plan.json"] + [t["folder"] for t in written["tasks"]]))
            for t, values in zip(written["tasks"], combos):
                self.assertEqual([same(t["values"][k]) for k in keys], [same(values[k]) for k in keys])
                task_dir = os.path.join(folder, t["folder"])
                text = read(os.path.join(task_dir, "vnx.inp")).decode()
                self.check_task_file(text, base, values, task_dir, s)
            self.check_planned_again(top, s, path, folder, count)

    def check_task_file(self, text, base, values, task_dir, s):
        """The task's command file is the base's (CR LF read as LF, input
        names relative to the task folder) but for the swept keywords."""
        self.assertNotIn("\r", text)
        head = text.split("\n")[:2]
        self.assertTrue(head[0].startswith("# vornax-sweep task ") and head[1].startswith("# from "), head)
        task = block_lines(text.split("\n", 2)[2])
        base_lines = block_lines(base.replace("\r\n", "\n"))

        def kept(lines, where):
            out = []
            for b, line in lines:
                if any(swept_line(k, BLOCK[k], b, line) for k in values):
                    continue
                w = line.split()
                if b == "input" and len(w) == 2 and w[0].lower() in FILES:
                    line = "%s -> %s" % (w[0].lower(), os.path.normpath(os.path.join(where, w[1])))
                out.append((b, line))
            while out and out[-1] == (None, ""):
                out.pop()
            return out

        mine, theirs = kept(task, task_dir), kept(base_lines, os.path.join(s, "in"))
        if mine != theirs:
            # A keyword of a block the base lacks comes in a block of its own at the end.
            self.assertFalse(any(b == "option" for b, _ in base_lines))
            self.assertEqual(mine, theirs + [(None, "option"), ("/option", "/option")])
        for k, v in values.items():
            found = [line.split() for b, line in task if swept_line(k, BLOCK[k], b, line)]
            if v is False:
                self.assertEqual(found, [], k)
                continue
            self.assertEqual(len(found), 1, (k, found))
            words = found[0][1:]
            if k in FILES:
                self.assertEqual(os.path.normpath(os.path.join(task_dir, words[0])), os.path.join(s, v))
            elif v is True:
                self.assertEqual(words, [])
            elif v == "auto":
                self.assertEqual(words, ["auto"])
            else:
                numbers = v if isinstance(v, list) else [v]
                self.assertEqual(len(words), len(numbers), (k, words))
                for w, n in zip(words, numbers):
                    # The reader skips a line whose number does not begin with a digit.
                    self.assertTrue(w[0].isdigit(), (k, w))
                    self.assertEqual(float(w), float(n), (k, w))
                    if isinstance(n, int):
                        self.assertEqual(w, str(n))

    def check_planned_again(self, top, s, path, folder, count):
        """Planning again changes no byte; a copy of the sweep elsewhere
        plans the same plan.json."""
        before = snapshot(top)
        status, err = plan("plan", path, "--max-tasks", str(count))
        self.assertEqual((status, changed(before, snapshot(top))), (0, []), err)
        self.assertIn("is up to date", err)
        copy = os.path.join(top, "copy")
        shutil.copytree(s, copy, symlinks=True, ignore=shutil.ignore_patterns("sw"))
        status, err = plan("plan", os.path.join(copy, "sw.toml"), "--max-tasks", str(count))
        self.assertEqual(status, 0, err)
        self.assertEqual(read(os.path.join(copy, "sw", "plan.json")), read(os.path.join(folder, "plan.json")))


def spellings(v, whole):
    """TOML spellings of the number v (whole: integer spellings only)."""
    out = [toml(v)]
    if isinstance(v, int):
        out += ["+%d" % v, "0x%x" % v, "0o%o" % v, "0b%s" % format(v, "b"), "{:_}".format(v)]
        if not whole and abs(v) < 2**53:
            out += ["%d.0" % v, "%de0" % v, "%d.00E+00" % v]
    else:
        out += ["%.17e" % v, "%.17g" % v if "." in "%.17g" % v or "e" in "%.17g" % v else "%.17g.0" % v]
    return out


class ListedTwice(unittest.TestCase):
    @settings(max_examples=120, **SETTINGS)
    @given(st.sampled_from(["seed", "mcrun", "mct", "mcsmall", "grid", "cheb", "structure"]), st.data())
    def test_values_the_same_as_numbers_are_refused(self, keyword, data):
        if keyword == "structure":
            names = ["a.cif", "./a.cif", "sub/../a.cif", "sub/./c.cif", "./sub/c.cif", "sub//c.cif"]
            pair = data.draw(st.sampled_from([(a, b) for a in names for b in names
                                              if a != b and os.path.normpath(a) == os.path.normpath(b)]))
            first, second = (json.dumps(x) for x in pair)
        else:
            whole = keyword in ("seed", "mcrun")
            v = data.draw(st.integers(1, INT_MAX) if whole else VALUES[keyword].filter(lambda x: x != "auto"))
            v = 0.0 if v == -0.0 else v
            first, second = data.draw(st.lists(st.sampled_from(spellings(v, whole)), min_size=2, max_size=2))
        others = [toml(x) for x in data.draw(st.lists(VALUES[keyword], max_size=3))]
        others = [o for o in others if o not in (first, second)]
        values = data.draw(st.permutations([first, second] + others))
        with playground() as (top, s):
            write(os.path.join(s, "in", "run.inp"), base_text(data, True))
            path = os.path.join(s, "t.toml")
            write(path, 'base = "in/run.inp"\n\n[vary]\n%s = [%s]\n' % (keyword, ", ".join(values)))
            before = snapshot(top)
            status, err = plan("plan", path)
            self.assertEqual(status, 1, err)
            self.assertTrue(err.startswith("ERROR: %s line 4: %s has a value twice" % (path, keyword)), err)
            self.assertTrue(err.endswith(", so two tasks would be the same run\n"), err)
            self.assertEqual(changed(before, snapshot(top)), [])


HOSTILE = ["../outside", "", "/", ".", "..", "task-0001/../../outside", "task-0001/..", "./task-0001",
           "task-1", "task-00001 ", "task-0001\n", "TASK-0001", "outside", None, 7, ["task-0001"]]


class ForceRefusesPathsOut(unittest.TestCase):
    @settings(max_examples=100, **SETTINGS)
    @given(st.lists(st.one_of(st.sampled_from(HOSTILE + ["ABS"]), st.text(max_size=12)), min_size=1, max_size=3),
           st.sampled_from([None, "task-0002", "task-0002/vnx.inp", "task-0001/task.json", "task-0001/lock",
                            "plan.json"]),
           st.sampled_from(["json", "garbage", "notasks"]), st.data())
    def test_nothing_removed_outside(self, names, link, form, data):
        with playground() as (top, s):
            write(os.path.join(s, "in", "run.inp"), base_text(data, True))
            path = os.path.join(s, "f.toml")
            write(path, 'base = "in/run.inp"\n[vary]\nseed = [1, 2, 3]\n')
            self.assertEqual(plan("plan", path)[0], 0)
            folder = os.path.join(s, "f")
            for n in (1, 2, 3):
                write(os.path.join(folder, "task-%04d" % n, "result.txt"), "result %d\n" % n)
            planfile = os.path.join(folder, "plan.json")
            old = json.loads(read(planfile))
            names = [os.path.join(top, "outside") if x == "ABS" else x for x in names]
            old["tasks"] += [{"task": 9, "folder": x, "command_sha256": "0" * 64} for x in names]
            text = {"json": json.dumps(old), "garbage": "{not json", "notasks": json.dumps({"tasks": 5})}[form]
            write(planfile, text)
            if link:
                target = os.path.join(folder, link)
                victim = os.path.join(top, "outside") if not link.endswith((".inp", ".json", "lock")) \
                    else os.path.join(top, "outside", "keep.txt")
                if os.path.isdir(target) and not os.path.islink(target):
                    shutil.rmtree(target)
                elif os.path.lexists(target):
                    os.unlink(target)
                os.symlink(victim, target)
            # Task 3's command file changes, so --force removes its folder.
            write(path, 'base = "in/run.inp"\n[vary]\nseed = [1, 2, 4]\n')
            before = snapshot(top)
            status, err = plan("plan", path, "--force")
            after = snapshot(top)
            self.assertIn(status, (0, 1), err)
            for p in changed(before, after):
                self.assertTrue(inside(p, folder) and not os.path.islink(p), "%s changed" % p)
            self.assertEqual(read(os.path.join(top, "outside", "keep.txt")), b"precious\n")
            bad = form == "json" and any(not (isinstance(x, str) and x in ("task-0001", "task-0002", "task-0003"))
                                         for x in names)
            # A plan.json that is no JSON names no task to remove, but task 3's
            # own task.json says it was planned from another command file, so
            # it goes as it would under a readable plan.json.
            if link or bad or form == "notasks":
                self.assertEqual(status, 1, err)
                self.assertTrue(err.startswith("ERROR: ") and err.endswith("\n"), err)
                self.assertEqual(changed(before, after), [], "a refused plan --force changed files")
            else:
                self.assertEqual(status, 0, err)
                self.assertFalse(os.path.exists(os.path.join(folder, "task-0003", "result.txt")))
                self.assertTrue(os.path.isfile(os.path.join(folder, "task-0002", "result.txt")))


class HugeCounts(unittest.TestCase):
    @settings(max_examples=40, **SETTINGS)
    @given(st.lists(st.integers(2, 400), min_size=2, max_size=6).filter(lambda n: math.prod(n) > 10000))
    def test_refused_with_the_count_before_anything(self, lengths):
        keywords = ["seed", "mcrun", "mcfreq", "log", "mct", "grid"]
        with playground() as (top, s):
            write(os.path.join(s, "in", "run.inp"), "option\nseed 1\n/option\n")
            path = os.path.join(s, "h.toml")
            write(path, 'base = "in/run.inp"\n[vary]\n' + "".join(
                "%s = [%s]\n" % (k, ", ".join(str(i) for i in range(1, n + 1))) for k, n in zip(keywords, lengths)))
            before = snapshot(top)
            status, err = plan("plan", path)
            self.assertEqual((status, err), (1, "ERROR: %s: the sweep makes %d tasks, more than 10000 (each task is a "
                             "folder of its own); --max-tasks N allows up to N\n" % (path, math.prod(lengths))))
            self.assertEqual(changed(before, snapshot(top)), [])


if __name__ == "__main__":
    unittest.main()
