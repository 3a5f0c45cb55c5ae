"""Everyday use on real trees: "." for the directory vtq is started in (one whose name holds
blanks and what no typed start directory may hold), directories below it, beside other drives;
the version form; the help written for a POSIX shell."""
import os
import re
import unittest

import e2e_support as e
from e2e_support import Tree, listing, query, run, summary

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def project_version():
    """The version in CMakeLists.txt's project(), the one every text must show."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        match = re.search(r"^project\(vtq VERSION ([0-9.]+)", f.read(), re.M)
    return match.group(1)


def plan_line(result):
    """The "Will search" line as the screen shows it."""
    return next(line for line in result.lines if line.startswith("Will search : "))


class Here(unittest.TestCase):
    """Drive C is tree/home; vtq starts in C:\\Work\\My Projects; drive D is tree/other."""

    def setUp(self):
        self.t = Tree("here")
        self.t.file("home/top.txt", 1)
        self.t.file("home/Work/beside.txt", 2)
        self.t.file("home/Work/My Projects/notes.txt", 3)
        self.t.file("home/Work/My Projects/keep.log", 4)
        self.t.file("home/Work/My Projects/sub/deeper.txt", 5)
        self.t.file("home/Work/My Projects/a b; c,d/odd.txt", 6)
        self.t.file("other/d.txt", 7)
        self.here = self.t.path("home/Work/My Projects")
        self.drives = {"C": self.t.path("home"), "D": self.t.path("other")}

    def tearDown(self):
        self.t.cleanup()

    def test_dot_searches_the_current_directory_and_below_it(self):
        r = query(".; *.txt", self.here, self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(plan_line(r), "Will search : C:\\WORK\\MY PROJECTS")
        self.assertEqual(listing(r), [
            "notes.txt     | C:\\Work\\My Projects",
            "odd.txt       | C:\\Work\\My Projects\\a b; c,d",
            "deeper.txt    | C:\\Work\\My Projects\\sub",
        ])
        self.assertEqual(summary(r), (3, "14"))
        self.assertEqual(r.err, "")

    def test_dot_reads_as_any_root_in_the_list_and_with_a_directory_below_it(self):
        cases = [
            ([".,d; *.txt"], "Will search : C:\\WORK\\MY PROJECTS, D:\\",
             ["notes.txt     | C:\\Work\\My Projects",
              "odd.txt       | C:\\Work\\My Projects\\a b; c,d",
              "deeper.txt    | C:\\Work\\My Projects\\sub",
              "d.txt         | D:\\"]),
            (["d,.;", "*.txt"], "Will search : D:\\, C:\\WORK\\MY PROJECTS",
             ["d.txt         | D:\\",
              "notes.txt     | C:\\Work\\My Projects",
              "odd.txt       | C:\\Work\\My Projects\\a b; c,d",
              "deeper.txt    | C:\\Work\\My Projects\\sub"]),
            ([".\\sub; *.txt"], "Will search : C:\\WORK\\MY PROJECTS\\SUB",
             ["deeper.txt    | C:\\Work\\My Projects\\sub"]),
            ([".\\SUB\\*.txt"], "Will search : C:\\WORK\\MY PROJECTS\\SUB",
             ["deeper.txt    | C:\\Work\\My Projects\\sub"]),
            ([".\\..; *.txt"], "Will search : C:\\WORK",
             ["beside.txt    | C:\\Work",
              "notes.txt     | C:\\Work\\My Projects",
              "odd.txt       | C:\\Work\\My Projects\\a b; c,d",
              "deeper.txt    | C:\\Work\\My Projects\\sub"]),
        ]
        for args, plan, rows in cases:
            with self.subTest(args=args):
                r = run(args, self.here, self.drives, answers=b"y")
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertEqual(plan_line(r), plan)
                self.assertEqual(listing(r), rows)

    def test_dot_holds_for_the_byte_count_and_for_commands(self):
        r = query(".; *.txt, *.log; [ByteCount]", self.here, self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(summary(r), (4, "18"))
        log = self.t.path("pwd.log")
        r = query(".; *.txt; [pwd >> %s]" % log, self.here, self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        with open(log) as f:
            self.assertEqual(f.read().splitlines(), [
                self.here, os.path.join(self.here, "a b; c,d"), os.path.join(self.here, "sub")])

    def test_a_hidden_current_directory_is_searched_through_dot(self):
        # As a typed start directory is: the walk below it still passes hidden names by.
        self.t.file("home/.config/app/settings.txt", 1)
        self.t.file("home/.config/app/.cache/never.txt", 1)
        r = query(".; *.txt", self.t.path("home/.config/app"), self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(listing(r), ["settings.txt  | C:\\.config\\app"])

    def test_dot_at_the_root_of_a_drive_is_the_whole_drive(self):
        r = query(".; *.txt", self.t.path("other"), self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(plan_line(r), "Will search : D:\\")
        self.assertEqual(listing(r), ["d.txt         | D:\\"])

    def test_a_dot_that_does_not_stand_alone_is_still_a_spec(self):
        # Hidden files are never matched, so ".txt" finds nothing anywhere on the start drive.
        self.t.file("home/Work/My Projects/.txt", 1)
        r = query(".txt", self.here, self.drives)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(plan_line(r), "Will search : C:\\")
        self.assertIn("Looking for : .TXT", r.lines)


class Version(unittest.TestCase):
    def test_version_prints_the_one_version_line_and_ends_with_zero(self):
        t = Tree("version")
        try:
            # No drive holds the current directory: the version form never looks.
            for word in ("--version", "--VERSION"):
                r = run([word], t.top, {})
                self.assertEqual((r.status, r.out, r.err),
                                 (0, "vtq %s\n" % project_version(), ""), word)
            r = run(["--version", "x"], t.top, {})
            self.assertEqual(r.status, 1, r.out)  # a query, on no drive
        finally:
            t.cleanup()


class Help(unittest.TestCase):
    def test_the_posix_help_quotes_in_single_quotes_and_removes_with_rm(self):
        t = Tree("help")
        try:
            r = run(["--help"], t.top, {"C": t.top}, answers=b"yyyy")
            self.assertEqual(r.status, 0, r.out)
            self.assertIn("   vtq 'a,b, h-j; *.exe, *.com'", r.lines)
            self.assertIn("   vtq 'c,d; *.bak, *.tmp; [rm #1]'", r.lines)
            self.assertIn("   vtq '.; *.txt'", r.lines)
            self.assertIn("vtq --version prints the version of vtq and nothing else.", r.lines)
            self.assertNotIn('"', r.out)
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
