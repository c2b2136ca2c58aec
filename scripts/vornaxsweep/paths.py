"""Where vornax-sweep may write and remove: only inside the sweep's folder.
Every path is resolved (links followed) and checked before anything
changes; a refusal names the path."""
import json
import os
import re

from .common import TASK_FILES, fail

TASK_NAME = re.compile(r"task-[0-9]{4,}\Z")


def below(path, folder):
    """Whether path, resolved, lies strictly below folder, resolved."""
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path != folder and os.path.commonpath([path, folder]) == folder


def check_sweep_folder(folder, given, sweep_dir, at):
    """The sweep's folder as the sweep file gives it (given, already joined to
    the sweep file's folder as folder): a relative one must lie below the
    sweep file's folder, an absolute one (given explicitly) may lie
    elsewhere but must not be the root or hold the sweep file."""
    if "\0" in given:
        fail("%s: folder must be a folder name (it holds a NUL character)" % at)
    real, home = os.path.realpath(folder), os.path.realpath(sweep_dir)
    if os.path.isabs(given):
        if real == os.path.realpath(os.sep) or os.path.commonpath([real, home]) == real:
            fail("%s: folder %s (%s) would hold the sweep file's own folder %s; a sweep writes and removes its "
                 "tasks' folders there, so give a folder of its own" % (at, given, real, home))
    elif not below(folder, sweep_dir):
        fail("%s: folder %s is %s, which does not lie below the sweep file's folder %s; give a folder below it, "
             "or an absolute path to put the sweep elsewhere" % (at, given, real, home))
    if os.path.lexists(folder) and not os.path.isdir(folder):
        fail("%s: folder %s: %s exists and is not a folder; remove it or give another folder" % (at, given, folder))


def check_task_folder(sweep, name, source):
    """The path of the task folder name, which source (a file) names: a name
    of the plan's own form, no link, and inside the sweep's folder, as is
    every file vornax-sweep writes in it."""
    if not isinstance(name, str) or not TASK_NAME.match(name):
        fail("%s names the task folder %s, which is no task folder of this sweep (task-NNNN in %s); nothing was "
             "changed (if the file is damaged, remove it and plan again)" % (source, json.dumps(name), sweep.folder))
    path = os.path.join(sweep.folder, name)
    check_no_link(path, sweep.folder)
    if os.path.isdir(path):
        for f in TASK_FILES:
            check_no_link(os.path.join(path, f), sweep.folder)
    return path


def check_no_link(path, folder):
    """Refuses a link at path, or a path that resolves outside folder."""
    if os.path.islink(path):
        fail("%s is a link (to %s); vornax-sweep writes and removes only inside the sweep's folder %s, so it "
             "leaves the link alone and stops here: remove the link" % (path, os.readlink(path), folder))
    if not below(path, folder):
        fail("%s lies outside the sweep's folder %s (it is %s); nothing was changed"
             % (path, folder, os.path.realpath(path)))

