#!/usr/bin/env python3
"""What the user named is what is searched: "." and typed start directories are opened before
the prompt and held, so that another user who renames or swaps them while the prompt waits, or
while a command runs, cannot steer the search or its commands elsewhere. Every root is searched,
even after one that cannot be entered."""
import os
import subprocess
import unittest

import e2e_support as e
from e2e_support import Result, Tree, drive_env, listing, query


def run_with_change_at_prompt(text, cwd, drives, change):
    """Runs vtq with the query `text` and, once "Proceed with scan?" is on its standard output
    and vtq waits for the answer, calls `change()` and only then answers "y"."""
    proc = subprocess.Popen([e.VTQ, text], cwd=cwd, env=drive_env(drives),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    shown = b""
    while e.PROMPT_SCAN.encode() not in shown:
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            break
        shown += chunk
    try:
        change()
    finally:
        rest, err = proc.communicate(b"y", timeout=120)
    return Result(proc.returncode, (shown + rest).decode(errors="surrogateescape"),
                  err.decode(errors="surrogateescape"))


# Logs each match with the directory it runs in; at the first .bak it swaps the shared project
# directory for a link to the victim, as a hostile co-user would.
ACT = """#!/bin/sh
echo "$1 $(pwd -P)" >> %(top)s/ran.log
if [ "$1" = first.bak ]; then
  mv %(top)s/share/proj %(top)s/share/proj.old
  ln -s %(top)s/victim %(top)s/share/proj
fi
"""


class HeldRoots(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("held")
        self.tree.file("share/proj/mine.tmp")
        self.tree.file("share/proj/first.bak")
        for name in ("important1.tmp", "important2.tmp"):
            self.tree.file("victim/" + name)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def swap_for_link(self):
        os.rename(self.tree.path("share/proj"), self.tree.path("share/proj.old"))
        os.symlink(self.tree.path("victim"), self.tree.path("share/proj"))

    def assert_victim_untouched(self):
        self.assertEqual(sorted(os.listdir(self.tree.path("victim"))),
                         ["important1.tmp", "important2.tmp"])

    def test_dot_swapped_at_the_prompt_is_still_the_directory_vtq_started_in(self):
        r = run_with_change_at_prompt(".; *.tmp; [rm #1]", self.tree.path("share/proj"),
                                      self.drives, self.swap_for_link)
        self.assertEqual((r.status, r.err), (0, ""), r.out)
        self.assert_victim_untouched()
        self.assertFalse(os.path.exists(self.tree.path("share/proj.old/mine.tmp")))

    def test_a_typed_start_directory_swapped_at_the_prompt_is_the_one_confirmed(self):
        r = run_with_change_at_prompt("c:\\share\\proj; *.tmp; [rm #1]", self.tree.top,
                                      self.drives, self.swap_for_link)
        self.assertEqual((r.status, r.err), (0, ""), r.out)
        self.assert_victim_untouched()
        self.assertFalse(os.path.exists(self.tree.path("share/proj.old/mine.tmp")))

    def test_the_second_spec_walks_the_dot_the_first_one_walked(self):
        # The first spec's command swaps the directory; the second spec's walk must not open
        # "." again by its path.
        act = self.tree.file("act.sh", data=ACT % {"top": self.tree.top}, mode=0o755)
        r = query(".; *.bak, *.tmp; [sh %s #1]" % act, self.tree.path("share/proj"), self.drives)
        self.assertEqual((r.status, r.err), (0, ""), r.out)
        with open(self.tree.path("ran.log")) as f:
            ran = f.read().splitlines()
        before = os.path.realpath(self.tree.top) + "/share/proj"
        held = os.path.realpath(self.tree.path("share/proj.old"))
        self.assertEqual(ran, ["first.bak " + before, "mine.tmp " + held])


class EveryRoot(unittest.TestCase):
    def test_a_missing_root_is_reported_and_the_roots_after_it_searched(self):
        t = Tree("roots")
        try:
            t.file("games/doom.exe", 1)
            t.file("src/main.c", 2)
            r = query("c:\\games, c:\\nosuch, c:\\src; *.*", t.top, {"C": t.top})
            self.assertEqual(r.status, 1, r.out + r.err)
            self.assertIn("\a\n!! Cannot Switch to: [\\NOSUCH]!!\n", r.out)
            self.assertEqual(listing(r), ["doom.exe      | C:\\games",
                                          "main.c        | C:\\src"])
            self.assertEqual(r.err, "vtq: cannot enter %s/nosuch: No such file or directory\n"
                             % t.top)
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
