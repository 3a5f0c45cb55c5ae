"""The search on real trees mapped as drives: listings of several roots and specs, byte counts,
commands run once per match with hostile names, missing drives and directories, statuses."""
import os
import unittest

import e2e_support as e
from e2e_support import Tree, listing, query, summary

GIB = 1 << 30


def two_drive_fixture():
    """Drive C with files at its root and in two levels below; drive D with one directory."""
    c = Tree("c")
    c.file("notes.txt", 100)
    c.file("main.c", 20)
    c.file("zeta.TXT", 3)
    c.file("src/util.c", 7)
    c.file("src/Readme.txt", 11)
    c.file("src/deep/more.txt", 5)
    c.file("Docs/guide.txt", 2)
    c.file(".hidden.txt", 1)
    c.file(".cache/inner.txt", 1)
    d = Tree("d")
    d.file("work/report.txt", 1000)
    d.file("work/code.c", 1)
    d.file("top.c", 4)
    return c, d


class Listing(unittest.TestCase):
    def setUp(self):
        self.c, self.d = two_drive_fixture()
        self.drives = {"C": self.c.top, "D": self.d.top}

    def tearDown(self):
        self.c.cleanup()
        self.d.cleanup()

    def test_two_roots_two_specs_in_order(self):
        r = query("c,d; *.txt, *.c", self.c.path("src"), self.drives)
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(listing(r), [
            "notes.txt     | C:\\",
            "zeta.TXT      | C:\\",
            "guide.txt     | C:\\Docs",
            "Readme.txt    | C:\\src",
            "more.txt      | C:\\src\\deep",
            "main.c        | C:\\",
            "util.c        | C:\\src",
            "report.txt    | D:\\work",
            "top.c         | D:\\",
            "code.c        | D:\\work",
        ])
        self.assertEqual(summary(r), (10, "1,153"))
        self.assertIn("Will search : C:\\, D:\\", r.lines)
        self.assertIn("Looking for : *.TXT, *.C", r.lines)

    def test_start_directory_roots_and_case_insensitive_paths(self):
        r = query("c:\\SRC, d:\\Work; *.*", self.c.top, self.drives)
        self.assertEqual(listing(r), [
            "Readme.txt    | C:\\src",
            "util.c        | C:\\src",
            "more.txt      | C:\\src\\deep",
            "code.c        | D:\\work",
            "report.txt    | D:\\work",
        ])
        self.assertIn("Will search : C:\\SRC, D:\\WORK", r.lines)

    def test_default_root_is_the_whole_start_drive(self):
        r = query("*.C", self.c.path("src/deep"), self.drives)
        self.assertEqual(listing(r), ["main.c        | C:\\", "util.c        | C:\\src"])

    def test_byte_count_mode_lists_nothing(self):
        r = query("c,d; *.txt; [ByteCount]", self.c.top, self.drives)
        self.assertEqual(r.status, 0)
        self.assertIn("Suppressing file listing - finding byte count only", r.lines)
        self.assertEqual(listing(r), [])
        self.assertEqual(summary(r), (6, "1,121"))

    def test_missing_drive_is_reported_with_a_bell_and_the_search_goes_on(self):
        r = query("c,q,d; *.txt", self.c.top, self.drives)
        self.assertEqual(r.status, 1)
        self.assertIn("\a\n!! Cannot Switch to: [Q:\\]!!\n", r.out)
        self.assertEqual(summary(r), (6, "1,121"))
        self.assertIn("D:\\", "".join(listing(r)))

    def test_range_letters_without_a_drive_pass_in_silence(self):
        r = query("a-d; *.txt", self.c.top, self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertNotIn("Cannot Switch", r.out)
        self.assertEqual(summary(r), (6, "1,121"))

    def test_missing_start_directory_stops_the_search(self):
        r = query("c:\\NOPE; *.txt", self.c.top, self.drives)
        self.assertEqual(r.status, 1)
        self.assertIn("\a\n!! Cannot Switch to: [\\NOPE]!!\n", r.out)
        self.assertEqual(summary(r), (0, "0"))

    def test_listing_to_a_pipe_is_not_paged(self):
        t = Tree("many")
        try:
            for i in range(60):
                t.file("f%02d.dat" % i)
            r = query("*.dat", t.top, {"C": t.top})
            self.assertEqual(len(listing(r)), 60)
            self.assertNotIn("Continue", r.out)
        finally:
            t.cleanup()

    def test_symlinked_and_special_entries(self):
        t = Tree("links")
        try:
            t.file("real/data.txt", 9)
            t.link("linkdir", "real")
            t.link("alias.txt", "real/data.txt")
            t.link("dangling.txt", "nowhere")
            os.mkfifo(t.path("pipe.txt"))
            r = query("*.txt", t.top, {"C": t.top})
            self.assertEqual(listing(r), ["alias.txt     | C:\\", "data.txt      | C:\\real"])
            self.assertEqual(summary(r), (2, "18"))
        finally:
            t.cleanup()


class ReadOnlyTrees(unittest.TestCase):
    """A tree without write bits anywhere (a module cache, a store of packages) is searched like
    any other: its directories are entered, typed or found; its files keep their read-only bit."""

    def setUp(self):
        self.t = Tree("store")
        self.t.file("top.txt", 1)
        self.t.file("pkg/a.txt", 10)
        self.t.file("pkg/lib/b.txt", 100, mode=0o444)
        self.t.file("pkg/lib/deep/c.txt", 1000, mode=0o444)
        for rel in ("pkg/lib/deep", "pkg/lib", "pkg", ""):
            os.chmod(self.t.path(rel), 0o555)

    def tearDown(self):
        self.t.cleanup()

    def test_every_directory_is_entered(self):
        drives = {"C": self.t.top}
        r = query("*.txt", self.t.top, drives)
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(listing(r), [
            "top.txt       | C:\\",
            "a.txt         | C:\\pkg",
            "b.txt         | C:\\pkg\\lib",
            "c.txt         | C:\\pkg\\lib\\deep",
        ])
        r = query("c:\\pkg\\lib; *.*; [ByteCount]", self.t.top, drives)
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(summary(r), (2, "1,100"))


class ByteTotals(unittest.TestCase):
    def test_sparse_files_beyond_four_gib(self):
        t = Tree("big")
        try:
            t.file("a.img", 3 * GIB)
            t.file("sub/b.img", 3 * GIB + 5)
            r = query("*.img; [BYTECOUNT]", t.top, {"C": t.top})
            self.assertEqual(summary(r), (2, "6,442,450,949"))
        finally:
            t.cleanup()


class Commands(unittest.TestCase):
    HOSTILE = ["plain.bak", "my file.bak", "it's.bak", "$(touch PWNED).bak", "a;touch PWNED.bak",
               "-rf.bak", "new\nline.bak", "`touch PWNED`.bak", "back\\slash.bak", "star*.bak",
               "\u00e9t\u00e9.bak"]

    def setUp(self):
        self.tree = Tree("cmd")
        self.out = Tree("out")
        for name in self.HOSTILE:
            self.tree.file("sub/" + name, data=name)

    def tearDown(self):
        self.tree.cleanup()
        self.out.cleanup()

    def pwned(self):
        found = []
        for top in (self.tree.top, self.out.top):
            for root, _, files in os.walk(top):
                found += [os.path.join(root, f) for f in files if "PWNED" in f and
                          f not in self.HOSTILE]
        return found

    def test_each_name_stands_for_exactly_one_file(self):
        r = query("*.bak; [cp #1 %s/]" % self.out.top, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(sorted(os.listdir(self.out.top)), sorted(self.HOSTILE))
        for name in self.HOSTILE:
            with open(os.path.join(self.out.top, name)) as f:
                self.assertEqual(f.read(), name)
        self.assertEqual(self.pwned(), [])
        self.assertIn("\n[cp plain.bak %s/]\n" % self.out.top, r.out)
        self.assertIn("\n[cp 'my file.bak' %s/]\n" % self.out.top, r.out)
        self.assertIn("\n[cp ./-rf.bak %s/]\n" % self.out.top, r.out)
        self.assertIn("\n[cp 'it'\\''s.bak' %s/]\n" % self.out.top, r.out)
        self.assertIn("Suppressing file listing - Performing DOS Command", r.lines)
        self.assertEqual(summary(r)[0], len(self.HOSTILE))

    def test_commands_run_in_the_match_directory_with_typed_case(self):
        log = os.path.join(self.out.top, "Log")
        r = query("plain.bak; [pwd >> %s]" % log, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0)
        with open(log) as f:
            self.assertEqual(f.read().strip(), os.path.realpath(self.tree.path("sub")))

    def test_snapshot_copies_every_file_once(self):
        r = query("*.*; [cp #1 #1.old]", self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0)
        names = os.listdir(self.tree.path("sub"))
        self.assertEqual(len(names), 2 * len(self.HOSTILE))
        self.assertFalse([n for n in names if n.endswith(".old.old")])

    def test_a_command_without_the_token_runs_once_per_match(self):
        log = os.path.join(self.out.top, "count")
        r = query("*.bak; [echo x >> %s]" % log, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0)
        with open(log) as f:
            self.assertEqual(f.read(), "x\n" * len(self.HOSTILE))


class StartLocation(unittest.TestCase):
    def test_start_directory_that_vanishes_is_no_failure(self):
        # vtq never leaves the directory it started in, so there is nothing to go back to.
        t = Tree("restore")
        try:
            t.file("start/a.x")
            r = query("*.x; [rm -f #1; cd .. && rmdir start]",
                      t.path("start"), {"C": t.top})
            self.assertFalse(os.path.exists(t.path("start")))
            self.assertEqual((r.status, r.err), (0, ""), r.out)
            self.assertIn("*- 1 match(es) found occupying 0 bytes", r.lines)
        finally:
            t.cleanup()

    def test_completed_run_restores_and_succeeds(self):
        t = Tree("restore-ok")
        try:
            t.file("start/deep/a.x")
            r = query("c:\\start\\deep; *.x", t.path("start/deep"), {"C": t.top})
            self.assertEqual(r.status, 0)
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
