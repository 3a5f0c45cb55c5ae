"""Behaviour that depends on a terminal: the prompts read raw keys and leave no trace, type-ahead
is discarded, the listing pauses every 23 lines, names cannot send control sequences, and the
terminal's mode is the same after vtq ends."""
import termios
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree, screen

CONTINUE = b"Continue? ([Y]/N): "


def attributes(fd):
    return termios.tcgetattr(fd)


class Prompts(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("tty")
        self.tree.file("a.txt", 5)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def start(self, text="*.txt"):
        t = Terminal([text], self.tree.top, self.drives)
        self.before = attributes(t.fd)
        return t

    def test_keys_at_the_scan_prompt(self):
        for key, proceeds in ((b"y", True), (b"Y", True), (b"\r", True), (b"n", False),
                              (b"N", False), (b"\x1b", False), (b" ", False), (b"\x03", False)):
            with self.subTest(key=key):
                t = self.start()
                t.read_until(e.PROMPT_SCAN.encode())
                t.send(key)
                self.assertEqual(t.wait(), 0)
                self.assertEqual(b"Gathering files ..." in t.buffer, proceeds, t.buffer)

    def test_prompt_leaves_no_trace(self):
        t = self.start()
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn((e.PROMPT_SCAN + e.ERASE_SCAN + "Gathering files ...").encode(), t.buffer)
        lines = screen(t.text)
        self.assertIn("Gathering files ...", lines)
        self.assertFalse([l for l in lines if "Proceed" in l])

    def test_type_ahead_is_discarded(self):
        t = Terminal(["*.txt"], self.tree.top, self.drives)
        t.send(b"nnnn")  # typed before the prompt appears
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn(b"Gathering files ...", t.buffer)

    def test_terminal_mode_is_restored(self):
        for key in (b"y", b"n", b"\x03"):
            with self.subTest(key=key):
                t = self.start()
                t.read_until(e.PROMPT_SCAN.encode())
                t.send(key)
                t.read_until(b"\b \b" * len(e.PROMPT_SCAN))
                after = attributes(t.fd)
                t.wait()
                self.assertEqual(after, self.before)


class Paging(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("paging")
        for i in range(30):
            self.tree.file("f%02d.dat" % i, 1)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def begin(self):
        t = Terminal(["*.dat"], self.tree.top, self.drives)
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        t.read_until(CONTINUE)
        return t

    def test_pause_after_the_23rd_line(self):
        t = self.begin()
        shown = t.text
        self.assertIn("f22.dat", shown)
        self.assertNotIn("f23.dat", shown)
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn("f29.dat", t.text)
        self.assertIn("*- 30 match(es) found occupying 30 bytes", screen(t.text))

    def test_no_at_continue_stops_with_a_summary(self):
        t = self.begin()
        t.send(b"n")
        self.assertEqual(t.wait(), 0)
        self.assertNotIn("f23.dat", t.text)
        self.assertIn("*- 23 match(es) found occupying 23 bytes", screen(t.text))


class NamesOnATerminal(unittest.TestCase):
    def test_control_characters_are_shown_as_question_marks(self):
        t = Tree("ctl")
        try:
            t.file("evil\x1b[2Jname.txt")
            t.file("caf\u00e9.txt")
            term = Terminal(["*.txt"], t.top, {"C": t.top})
            term.read_until(e.PROMPT_SCAN.encode())
            term.send(b"y")
            self.assertEqual(term.wait(), 0)
            self.assertNotIn(b"\x1b[2J", term.buffer)
            lines = screen(term.text)
            self.assertIn("caf\u00e9.txt      | C:\\", lines)
            self.assertIn("evil?[2Jname.txt | C:\\", lines)
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
