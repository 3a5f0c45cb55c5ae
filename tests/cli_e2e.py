"""The command line's own forms: banner and usage, help paging, parse failures, the scan prompt
answered from a pipe, and the exit statuses."""
import os
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree, query, run

USAGE = "\n\nSyntax: vTQ DRIVES ; FILE-SPECS ; COMMAND\n        vTQ /? (or) vTQ Help\n"
NO_SPECS = ("\n\nPlease define file specs to search for!\n"
            "Type vTQ /? (or) vTQ HELP, if you need assistance\n")
BAD_COMMAND = ("\n\nError in Dos Command!\n"
               "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n")


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("cli")
        self.tree.file("a.txt", 10)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def test_no_arguments_prints_banner_and_usage(self):
        for args in ([], [""], ["  ", "\t"]):
            with self.subTest(args=args):
                r = run(args, self.tree.top, self.drives)
                self.assertEqual(r.status, 0)
                self.assertTrue(r.out.startswith("\n" + e.BANNER_FIRST + "\n*- "), r.out)
                self.assertTrue(r.out.endswith(USAGE), repr(r.out))
                self.assertEqual(r.out.count("\n"), 3 + USAGE.count("\n"))

    def test_parse_failures_print_their_message_and_fail(self):
        for text, message in (("C", NO_SPECS), ("c:", NO_SPECS), (",*.EXE", NO_SPECS),
                              ("*.BAK; []", BAD_COMMAND), ("*.BAK;]", BAD_COMMAND)):
            with self.subTest(text=text):
                r = query(text, self.tree.top, self.drives)
                self.assertEqual(r.status, 1)
                self.assertTrue(r.out.endswith(message), repr(r.out))
                self.assertNotIn("Proceed", r.out)

    def test_plan_then_prompt_then_search_from_a_pipe(self):
        r = query("*.txt", self.tree.top, self.drives, answers=b"y")
        self.assertEqual(r.status, 0)
        banner_end = r.out.index("\n\nWill search : ")
        self.assertEqual(
            r.out[banner_end:],
            "\n\nWill search : C:\\, \b\b \nLooking for : *.TXT, \b\b \n\n" + e.PROMPT_SCAN +
            e.ERASE_SCAN + "Gathering files ...\na.txt         | C:\\\n"
            "\n*- 1 match(es) found occupying 10 bytes\n*- Running time: 0 second(s)\n")

    def test_answers_from_a_pipe(self):
        cases = ((b"y", True), (b"Y", True), (b"\n", True), (b"\r", True), (b"n", False),
                 (b" ", False), (b"\x1b", False), (b"", False))
        for answers, proceeds in cases:
            with self.subTest(answers=answers):
                r = query("*.txt", self.tree.top, self.drives, answers=answers)
                self.assertEqual(r.status, 0)
                self.assertEqual("Gathering files ..." in r.out, proceeds, r.out)

    def test_end_of_input_declines(self):
        with open(os.devnull, "rb") as null:
            import subprocess
            p = subprocess.run([e.VTQ, "*.txt"], cwd=self.tree.top, stdin=null,
                               stdout=subprocess.PIPE, env=e.drive_env(self.drives))
        self.assertEqual(p.returncode, 0)
        self.assertNotIn(b"Gathering", p.stdout)

    def test_current_directory_on_no_drive_fails_in_one_line(self):
        other = Tree("elsewhere")
        try:
            r = query("*.txt", other.top, self.drives)
            self.assertEqual(r.status, 1)
            self.assertNotIn("Will search", r.out)
            tail = r.out.split(e.BANNER_FIRST, 1)[1].split("\n", 3)[3]
            self.assertEqual(tail.strip("\n").count("\n"), 0, repr(tail))
        finally:
            other.cleanup()

    def test_help_words_that_are_queries(self):
        for words in (["/h"], ["help me"], ["help", "me"]):
            with self.subTest(words=words):
                r = run(words, self.tree.top, self.drives, answers=b"n")
                self.assertEqual(r.status, 0)
                self.assertNotIn("Disclaimer:", r.out)
                self.assertIn("Looking for : ", r.out)


class HelpPages(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("help")

    def tearDown(self):
        self.tree.cleanup()

    def test_help_forms_open_the_help_and_no_ends_it(self):
        for word in ("help", "HELP", "Help", "?", "/?", "-?", "--help", "--HELP"):
            with self.subTest(word=word):
                t = Terminal([word], self.tree.top, {"C": self.tree.top})
                t.read_until(b"More? ([Y]/N): ")
                self.assertIn(b"Disclaimer:", t.buffer)
                t.send(b"n")
                self.assertEqual(t.wait(), 0)
                self.assertNotIn(b"SYNTAX::", t.buffer)

    def test_help_pages_through_all_five(self):
        t = Terminal(["?"], self.tree.top, {"C": self.tree.top})
        for seen in range(1, 5):
            t.read_until(b"? ([Y]/N): ", count=seen)
            t.send(b"y")
        self.assertEqual(t.wait(), 0)
        text = t.text
        for heading in ("Disclaimer:", "SYNTAX::  VTQ DRIVES ; FILE-SPECS ; COMMAND",
                        "The basic syntax is simple:", "   vTQ *.gif; [COPY #1 A:]",
                        "Performing Dos Commands (continued)",
                        "   vTQ a,b; *.GIF, *.BMP; [BYTECOUNT]"):
            self.assertIn(heading, text)
        self.assertEqual(text.count("\x1b[2J"), 5)

    def test_help_written_to_a_pipe_has_no_clear_sequences(self):
        r = run(["/?"], self.tree.top, {"C": self.tree.top}, answers=b"yyyy")
        self.assertEqual(r.status, 0)
        self.assertNotIn("\x1b", r.out)
        self.assertIn("SIMPLY FINDING A BYTE-COUNT:", r.out)


if __name__ == "__main__":
    e.main()
