#!/usr/bin/env python3
"""A search within a small limit of open files: the walk and its readers give descriptors back
and go on, in every mode, rather than stop where a fixed budget would run out."""
import os
import resource
import subprocess
import unittest

import e2e_support as e
from e2e_support import Tree, drive_env

DEPTH = 100
WIDE = 50


def build(tree):
    """A chain DEPTH levels deep with a match at every level, beside WIDE directories of three
    matches each: 400 matches in all."""
    chain = ""
    for level in range(DEPTH):
        chain += "/c%03d" % level
        tree.file("chain" + chain + "/m%03d.txt" % level, 1)
    for i in range(WIDE):
        for j in range(3):
            tree.file("wide/w%02d/f%d.txt" % (i, j), 1)
    return DEPTH + 3 * WIDE


def run_limited(text, cwd, drives, files):
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
    proc = subprocess.run([e.VTQ, text], cwd=cwd, env=drive_env(drives), input=b"y",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit,
                          timeout=300)
    return e.Result(proc.returncode, proc.stdout.decode(errors="replace"),
                    proc.stderr.decode(errors="replace"))


class DescriptorLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = Tree("fds")
        cls.matches = build(cls.tree)
        cls.drives = {"C": cls.tree.top}

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()

    def test_every_mode_finds_every_match_from_ten_descriptors_on(self):
        # The commands are programs started directly (a shell's redirection needs descriptors
        # of its own); each shows its line, which names the matches it was given.
        modes = [
            ("list", "c:\\; *.txt"),
            ("count", "c:\\; *.txt; [ByteCount]"),
            ("#1", "c:\\; *.txt; [true #1]"),
            ("#*", "c:\\; *.txt; [true #*]"),
        ]
        for files, (label, text) in ((f, m) for f in (10, 20, 24, 30) for m in modes):
            with self.subTest(mode=label, files=files):
                r = run_limited(text, self.tree.top, self.drives, files)
                self.assertEqual((r.status, r.err), (0, ""), label + "\n" + r.out[-2000:])
                self.assertIn("*- %d match(es) found occupying %d bytes" %
                              (self.matches, self.matches), r.lines, label)
                if label == "list":
                    self.assertEqual(len(e.listing(r)), self.matches)
                if label.startswith("#"):
                    ran = [l for l in r.lines if l.startswith("[true ")]
                    names = sum((l[len("[true "):-1].split() for l in ran), [])
                    self.assertEqual(len(names), self.matches, label)

    def test_below_what_one_level_needs_the_reason_is_said_once(self):
        r = run_limited("c:\\; *.txt; [ByteCount]", self.tree.top, self.drives, 6)
        self.assertEqual(r.status, 1, r.out + r.err)
        self.assertEqual(r.err.count("Too many open files"), 1, r.err)


if __name__ == "__main__":
    e.main()
