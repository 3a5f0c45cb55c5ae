"""The Windows exe on a tree that changes under its walk: commands that remove a directory the
walk is yet to enter, or move the tree they run in and put another in its place."""
import os
import unittest

import wine_support as ws


class RaceTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.out = ws.Tree()
        self.drive = ws.Drive("P", self.tree.top)

    def tearDown(self):
        self.drive.remove()
        self.tree.cleanup()
        self.out.cleanup()

    def test_a_directory_removed_before_its_entry_is_passed_by_and_the_search_goes_on(self):
        for name in "abcd":
            self.tree.file(name + "/" + name + ".txt", name * 2)
        result = ws.run(["p:;*.txt;", "[if", "exist", "..\\c", "rd", "/s", "/q", "..\\c]"],
                        answers="y")
        self.assertEqual(result.status, 1, result.stdout + result.stderr)
        self.assertNotIn("Cannot Switch", result.stdout)
        self.assertEqual(result.stdout.count("\n[if exist ..\\c rd /s /q ..\\c]\n"), 3)
        # a, b and d: the directory after the one that went away was searched too.
        self.assertIn("*- 3 match(es) found occupying 6 bytes", result.stdout)
        self.assertRegex(result.stderr, r"^vtq: cannot enter P:\\c: \S.*\n$")

    def test_a_directory_swapped_before_its_entry_is_passed_by_saying_why(self):
        # The first command swaps c from the Linux side: for a link to another tree, or for
        # another directory (the old one kept, so that its inode is not given to the new one).
        swaps = [("ln -s %s", "a link, which the walk does not follow"),
                 ("mkdir", "another directory took its place since the walk entered it")]
        for make, reason in swaps:
            with self.subTest(make):
                tree, out = ws.Tree(), ws.Tree()
                drive = ws.Drive("P", tree.top)
                try:
                    for name in "abcd":
                        tree.file(name + "/" + name + ".txt", name * 2)
                    out.file("planted.txt", "planted")
                    swap = out.file("swap.sh", "\n".join([
                        "#!/bin/sh",
                        "[ -e %s ] && exit 0" % out.path("done"),
                        "touch %s" % out.path("done"),
                        "mv %s %s" % (tree.path("c"), out.path("c.old")),
                        (make % out.top if "%s" in make else make) + " " + tree.path("c"),
                        ""]), mode=0o755)
                    result = ws.run(["p:;*.txt;", "[start", "/wait", "/unix", swap + "]"],
                                    answers="y")
                finally:
                    drive.remove()
                    tree.cleanup()
                    out.cleanup()
                self.assertEqual(result.status, 1, result.stdout + result.stderr)
                self.assertNotIn("Cannot Switch", result.stdout)
                self.assertIn("*- 3 match(es) found occupying 6 bytes", result.stdout)
                self.assertEqual(result.stderr, "vtq: cannot enter P:\\c: %s\n" % reason)

    def test_no_command_runs_in_a_directory_put_in_place_of_the_one_entered(self):
        self.tree.file("d1/d2/a.txt", "real a")
        self.tree.file("d1/d2/b.txt", "real b")
        self.tree.file("zz/z.txt", "after")
        log = ws.dos_path(self.out.path("log.txt"))
        # The first command moves the tree it runs in away and plants another under its names.
        self.out.file("plant.bat", "\r\n".join([
            "@echo %~1 %CD%>> " + log,
            "@if exist P:\\moved exit /b 0",
            "@move P:\\d1 P:\\moved >nul",
            "@mkdir P:\\d1\\d2",
            "@echo planted> P:\\d1\\d2\\b.txt",
            ""]))
        plant = ws.dos_path(self.out.path("plant.bat"))
        result = ws.run(["p:;*.txt;", "[call", plant, "#1]"], answers="y")
        self.assertEqual(result.status, 1, result.stdout + result.stderr)
        self.assertEqual(self.out.read("log.txt").replace("\r", ""),
                         "a.txt P:\\d1\\d2\nz.txt P:\\zz\n")
        reason = "another directory took its place since the walk entered it"
        self.assertIn("!! Cannot run: [call %s b.txt]!!" % plant, result.stdout)
        self.assertIn("vtq: cannot run call %s b.txt: %s\n" % (plant, reason), result.stderr)
        # The walk still holds the root it came down from, so it goes on beside the moved tree
        # and never into the planted one.
        self.assertNotIn("Cannot Switch", result.stdout)
        self.assertIn("[call %s z.txt]" % plant, result.stdout)
        self.assertEqual(result.stderr.count("vtq: "), 1, result.stderr)


    def test_no_command_runs_in_a_link_put_in_place_of_its_directory(self):
        # The first command deletes its file, then has the directory it runs in swapped from the
        # Linux side for a link to a victim folder that holds the same names, and waits until
        # the swap is done ("start /wait" does not wait for a Linux program).
        victim = ws.Tree()
        try:
            for name in ["a.txt", "b.txt", "c.txt"]:
                self.tree.file("d/" + name, "searched")
                victim.file(name, "victim")
            done = self.out.path("done")
            swap = self.out.file("swap.sh", "\n".join([
                "#!/bin/sh",
                "mv %s %s" % (self.tree.path("d"), self.out.path("d.old")),
                "ln -s %s %s" % (victim.top, self.tree.path("d")),
                "touch %s" % done,
                ""]), mode=0o755)
            self.out.file("del.bat", "\r\n".join([
                "@del %1",
                "@if exist %s exit /b 0" % ws.dos_path(done),
                "@start /unix %s" % swap,
                ":wait",
                "@if not exist %s goto wait" % ws.dos_path(done),
                ""]))
            command = "call " + ws.dos_path(self.out.path("del.bat"))
            result = ws.run(["p:\\d;*.txt;", "[%s #1]" % command], answers="y")
            self.assertEqual(sorted(os.listdir(victim.top)), ["a.txt", "b.txt", "c.txt"],
                             result.stdout + result.stderr)
        finally:
            victim.cleanup()
        self.assertEqual(result.status, 1, result.stdout + result.stderr)
        self.assertEqual(sorted(os.listdir(self.out.path("d.old"))), ["b.txt", "c.txt"])
        reason = "another directory took its place since the walk entered it"
        for name in ["b.txt", "c.txt"]:
            line = "%s %s" % (command, name)
            self.assertIn("!! Cannot run: [%s]!!" % line, result.stdout)
            self.assertIn("vtq: cannot run %s: %s\n" % (line, reason), result.stderr)

if __name__ == "__main__":
    ws.main()
