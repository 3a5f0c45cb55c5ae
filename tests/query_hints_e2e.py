"""Notes on standard error for the parts of a query that cannot mean what they look like: they
come before the plan, and standard output and the run stay as they are without them."""
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree, query

BANNER = ("\n" + e.BANNER_FIRST + "\n*- Free software, owned by its authors and provided as is"
          "\n*- Published by the vtq project, without warranty of any kind")
SLASH = ('vtq: note: no file name holds "/"; a start directory goes in the first clause, '
         'as in ".\\src; *.log"\n')


def declined(roots, specs, command=""):
    """Standard output of a run whose plan is shown and whose scan is declined."""
    plan = "\n\nWill search : " + ", ".join(roots) + ", \b\b \nLooking for : "
    plan += ", ".join(specs) + ", \b\b "
    if command:
        plan += "\nPerforming  : [" + command + "]"
    return BANNER + plan + "\n\n" + e.PROMPT_SCAN + e.ERASE_SCAN


class QueryHints(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("hints")
        self.tree.file("logs", data="one")
        self.tree.file("src/a.log", data="two")
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def test_each_note_and_an_ordinary_query(self):
        cases = (
            ("logs, src; *.log; [rm #1]", declined(["C:\\"], ["LOGS", "SRC"], "rm #1"),
             '\nvtq: note: "*.log; " before "[" is not part of the query\n'),
            ("*.log; [echo #1] Now", declined(["C:\\"], ["*.LOG"], "echo #1"),
             '\nvtq: note: "Now" after "]" is not part of the query\n'),
            ("*.txt, notes/*.txt", declined(["C:\\"], ["*.TXT", "NOTES/*.TXT"]), "\n" + SLASH),
            ("./src; *.log", declined(["C:\\"], ["./SRC"], "*.log"),
             "\n" + SLASH + 'vtq: note: "*.log" is run as a command for every match; '
             'a command goes in brackets\n'),
            ("*.txt", declined(["C:\\"], ["*.TXT"]), ""),
            ("c:\\src; *.log, *.h; [wc #1]", declined(["C:\\SRC"], ["*.LOG", "*.H"], "wc #1"), ""),
        )
        for text, out, err in cases:
            with self.subTest(text=text):
                r = query(text, self.tree.top, self.drives, answers=b"n")
                self.assertEqual(r.status, 0)
                self.assertEqual(r.out, out)
                self.assertEqual(r.err, err)

    def test_the_run_goes_on_as_the_query_reads(self):
        # The note does not mend the query: the specs are still LOGS and SRC, so the command runs
        # on the file named logs, and the dropped "*.log; " finds nothing.
        r = query("logs, src; *.log; [echo ran #1]", self.tree.top, self.drives, answers=b"y")
        self.assertEqual(r.status, 0)
        self.assertEqual(r.err, '\nvtq: note: "*.log; " before "[" is not part of the query\n')
        self.assertIn("[echo ran logs]", r.lines)
        self.assertIn("ran logs", r.lines)
        self.assertNotIn("a.log", r.out)
        self.assertEqual(e.summary(r)[0], 1)

    def test_on_a_terminal_the_notes_stand_on_rows_of_their_own_before_the_plan(self):
        term = Terminal(["~/src; *.log"], self.tree.top, self.drives)
        term.read_until(e.PROMPT_SCAN.encode())
        term.send(b"n")
        self.assertEqual(term.wait(), 0)
        rows = e.rendered_lines(term.buffer)
        banner_end = rows.index("*- Published by the vtq project, without warranty of any kind")
        self.assertEqual(rows[banner_end + 1:banner_end + 3], [
            SLASH.rstrip("\n"),
            'vtq: note: "*.log" is run as a command for every match; a command goes in brackets'])
        self.assertLess(banner_end + 3, rows.index("Will search : C:\\"))
        self.assertIn("Looking for : ~/SRC", rows)


if __name__ == "__main__":
    e.main()
