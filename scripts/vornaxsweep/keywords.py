"""The keywords a sweep may vary, each with the rule that checks a value and
gives its command-file word."""
import math
import re

# The keywords a sweep may vary, with the values the command-file reader
# takes for each. The reader skips a number that does not begin with a digit
# (so -1, +2 and .5 are lost), saturates counts at 2^31-1, and the check of
# the command file refuses counts, frequencies, grid sizes and temperatures
# of 0; a value that would be skipped, clipped or refused is refused here,
# before any task runs.

INT_MAX = 2**31 - 1


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def word_number(v):
    """A number as a command-file word: integers as integers, reals in the
    shortest form that reads back to the same double. A -0.0 (TOML has it) is
    written 0.0: the reader skips a number that does not begin with a digit."""
    return str(v) if isinstance(v, int) else repr(float(v) + 0.0)


def check_count(v, least):
    if not isinstance(v, int) or isinstance(v, bool):
        return "a whole number is needed"
    if v < least:
        return "it must be at least %d" % least
    if v > INT_MAX:
        return "it must be at most %d (the reader holds counts in 32 bits)" % INT_MAX
    return None


def check_real(v, positive):
    if not is_number(v):
        return "a number is needed"
    if not math.isfinite(v):
        return "it must be finite"
    if v < 0:
        return "a negative number does not begin with a digit, so the reader would skip the line"
    if positive and not v > 0:
        return "it must be above 0"
    return None


def count_rule(least):
    def rule(v):
        err = check_count(v, least)
        return err, None if err else str(v)
    return rule


def real_rule(positive):
    def rule(v):
        err = check_real(v, positive)
        return err, None if err else word_number(v)
    return rule


def cheb_rule(v):
    if v == "auto":
        return None, "auto"
    err = check_real(v, False)
    return (err + ' (or "auto")' if err else None), None if err else word_number(v)


def mcprob_rule(v):
    if not isinstance(v, list) or len(v) != 2:
        return "two weights are needed, as [BIG, SMALL]", None
    for w in v:
        err = check_real(w, False)
        if err:
            return "weight %r: %s" % (w, err), None
    return None, " ".join(word_number(w) for w in v)


def collective_rule(v):
    values = v if isinstance(v, list) else [v]
    if not 1 <= len(values) <= 2:
        return "one or two probabilities are needed, as P or [P, LINK]", None
    for p in values:
        if not is_number(p) or not 0 <= p <= 1:
            return "probability %r: it must be a number from 0 to 1" % (p,), None
    return None, " ".join(word_number(p) for p in values)


def generate_rule(v):
    if not isinstance(v, list) or not v:
        return "a list of counts is needed, one per POLY and LIGAND specification", None
    for n in v:
        err = check_count(n, 0)
        if err:
            return "count %r: %s" % (n, err), None
    return None, " ".join(str(n) for n in v)


def flag_rule(v):
    if not isinstance(v, bool):
        return "true (the option is on) or false (off) is needed", None
    return None, ""


def file_rule(v):
    if not isinstance(v, str) or not v:
        return "a file name is needed", None
    if re.search(r"[\s]", v) or v.startswith("#") or "," in v or '"' in v:
        return "a file name with a blank, comma or quote, or one beginning with #, cannot be one word", None
    return None, v


# keyword -> (block, rule)
KEYWORDS = {
    "mcrun": ("option", count_rule(1)),
    "mcfreq": ("option", count_rule(1)),
    "log": ("option", count_rule(1)),
    "seed": ("option", count_rule(0)),
    "mct": ("option", real_rule(True)),
    "grid": ("option", real_rule(True)),
    "mcsmall": ("option", real_rule(False)),
    "polypad": ("option", real_rule(False)),
    "smallmove": ("option", real_rule(False)),
    "smallmis": ("option", real_rule(False)),
    "dampclash": ("option", real_rule(False)),
    "jiggle": ("option", real_rule(False)),
    "cheb": ("option", cheb_rule),
    "mcprob": ("option", mcprob_rule),
    "collective": ("option", collective_rule),
    "generate": ("option", generate_rule),
    "relax": ("option", flag_rule),
    "overlap": ("option", flag_rule),
    "rdf": ("option", flag_rule),
    "nodeloc": ("option", flag_rule),
    "transform": ("option", flag_rule),
    "label": ("option", flag_rule),
    "structure": ("input", file_rule),
    "bonding": ("input", file_rule),
    "mcpot": ("input", file_rule),
    # Not a line of its own: the pressure (MPa) of every MCGUEST line, its
    # third word (commands.set_guest_pressure), for an isotherm.
    "mcguestpressure": ("option", real_rule(False)),
}
FILE_KEYWORDS = ("structure", "bonding", "mcpot")


def matches(keyword, first):
    """Whether a data line's first (lowered) word is this keyword's line."""
    if keyword == "generate":
        return first.startswith("gener")
    return first == keyword


