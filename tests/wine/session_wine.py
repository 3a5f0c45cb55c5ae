"""A whole session of the Windows exe under Wine: piped answers one byte per key, a drive
that does not exist, and every exit status."""
import os
import unittest

import wine_support as ws

PROMPT_MORE = "More? ([Y]/N): "


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.home = ws.Tree()
        self.drives = [ws.Drive("G", self.tree.top), ws.Drive("H", self.home.top)]

    def tearDown(self):
        for drive in self.drives:
            drive.remove()
        self.tree.cleanup()
        self.home.cleanup()

    def test_usage_and_parse_failures(self):
        usage = ws.run([])
        self.assertEqual(usage.status, 0)
        self.assertIn(ws.BANNER_FIRST, usage.stdout)
        self.assertIn('Syntax: vTQ "DRIVES ; FILE-SPECS ; COMMAND"', usage.stdout)
        for args in (["g:"], ["g;", ",*.txt"], ["*.txt;", "[]"]):
            result = ws.run(args, answers="y")
            self.assertEqual(result.status, 1, "%r\n%s" % (args, result.stdout))
            self.assertNotIn("Proceed with scan", result.stdout, args)

    def test_piped_answers_are_read_one_byte_per_key(self):
        self.tree.file("a.txt")
        cases = [
            ("y", True),
            ("Y", True),
            ("\r", True),
            ("\n", True),
            ("n", False),
            (" ", False),
            ("\x03", False),
            ("", False),  # the end of input means no
            (None, False),  # /dev/null
        ]
        for answers, proceeds in cases:
            result = ws.run(["g:;*.txt"], answers=answers)
            self.assertEqual(result.status, 0, repr(answers))
            self.assertEqual("Gathering files ..." in result.stdout, proceeds, repr(answers))
        # The help reads one key per "More" prompt: "y" shows page 2, "n" ends it there.
        result = ws.run(["/?"], answers="yn")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stdout.count(PROMPT_MORE), 2, result.stdout)
        self.assertIn("SYNTAX::  VTQ DRIVES ; FILE-SPECS ; COMMAND", result.stdout)
        self.assertNotIn("The basic syntax is simple:", result.stdout)

    def test_listing_to_a_pipe_is_not_paged(self):
        for i in range(30):
            self.tree.file("f%02d.txt" % i)
        result = ws.run(["g:;*.txt"], answers="y")
        self.assertEqual(result.status, 0)
        self.assertNotIn("Continue?", result.stdout)
        self.assertIn("*- 30 match(es) found", result.stdout)

    def test_a_drive_that_does_not_exist_is_reported_and_the_search_goes_on(self):
        ws.assert_no_drive(self, "Q")
        self.tree.file("a.txt", "abc")
        result = ws.run(["g,q,g;*.txt"], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        self.assertIn("a.txt         | G:\\\n\a\n!! Cannot Switch to: [Q:\\]!!\n", result.stdout)
        self.assertEqual(result.stdout.count("| G:\\"), 2, "the roots after Q are searched")
        self.assertIn("*- 2 match(es) found occupying 6 bytes", result.stdout)

    def test_letters_named_alone_are_told_and_a_range_passes_over_missing_drives(self):
        # As on a PC without A: and B:: the help's own examples begin with "a,b".
        for letter in ("A", "B", "I"):
            ws.assert_no_drive(self, letter)
        self.tree.file("g.bak", "g")
        self.home.file("h.bak", "hh")
        result = ws.run(["a,b, g-i; *.bak"], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        self.assertEqual(result.stdout.count("!! Cannot Switch to:"), 2, result.stdout)
        self.assertIn("\a\n!! Cannot Switch to: [A:\\]!!\n", result.stdout)
        self.assertIn("\a\n!! Cannot Switch to: [B:\\]!!\n", result.stdout)
        self.assertIn("g.bak         | G:\\\n", result.stdout)
        self.assertIn("h.bak         | H:\\\n", result.stdout)
        self.assertIn("*- 2 match(es) found occupying 3 bytes", result.stdout)

    def test_a_start_directory_that_does_not_exist_is_reported(self):
        self.tree.file("a.txt")
        result = ws.run(["g:\\nope, g:\\;*.txt"], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        # The directory is named as typed.
        self.assertIn("\a\n!! Cannot Switch to: [\\NOPE]!!\n", result.stdout)
        self.assertIn("a.txt         | G:\\\n", result.stdout)

    def test_typed_start_directories_hold_what_names_hold(self):
        for rel in ("my_dir/app.exe", "src/my-app/x.o", "v1.2/old.txt", "a&b(c)/amp.txt",
                    "b/in-b.txt", "top.exe"):
            self.tree.file(rel)
        cases = [
            ("g:\\my_dir\\*.exe", "app.exe       | G:\\my_dir\n"),
            ("g:\\SRC\\MY-APP;*.o", "x.o           | G:\\src\\my-app\n"),
            ("g:\\v1.2;*.txt", "old.txt       | G:\\v1.2\n"),
            ("g:\\a&b(c);*.txt", "amp.txt       | G:\\a&b(c)\n"),
            ("g:\\\\b;*.txt", "in-b.txt      | G:\\b\n"),
            ("g:\\..\\v1.2\\..\\b\\.;*.txt", "in-b.txt      | G:\\b\n"),
        ]
        for text, row in cases:
            result = ws.run([text], answers="y")
            self.assertEqual(result.status, 0, "%s\n%s" % (text, result.stdout))
            self.assertIn(row, result.stdout, text)
            self.assertIn("*- 1 match(es) found", result.stdout, text)

    def test_the_start_directory_is_restored_or_the_status_says_it_was_not(self):
        self.home.dir("Start/Here")
        self.tree.file("a.txt")
        # Started in H:\Start\Here (Wine maps the Linux directory onto the linked drive).
        done = ws.run(["g:;*.txt"], answers="y", cwd=self.home.path("Start/Here"))
        self.assertEqual(done.status, 0, done.stdout)
        # A command renames the start directory during the search and puts another in its
        # place: the directory vtq goes back to by its handle's path is not the one it holds.
        swapped = ws.run(["g:;*.txt;", "[ren", "H:\\Start\\Here", "Gone", "&", "md",
                          "H:\\Start\\Here]"], answers="y", cwd=self.home.path("Start/Here"))
        self.assertTrue(os.path.isdir(self.home.path("Start/Gone")), swapped.stdout)
        self.assertEqual(swapped.status, 255, swapped.stdout + swapped.stderr)
        self.assertIn("vtq: cannot return to H:\\Start\\Here: another directory took its place",
                      swapped.stderr)

if __name__ == "__main__":
    ws.main()
