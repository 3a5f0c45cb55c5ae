"""Match commands of the Windows exe run through cmd.exe under Wine: every name, whatever
characters it holds, stands for exactly its own file."""
import unittest

import wine_support as ws

# Names cmd.exe would split or misread unquoted: blanks, "," ";" "=" split words, "+" joins
# files for copy, "&" "(" ")" "^" are its operators.
AWKWARD = ["my file.txt", "a,b.txt", "c;d.txt", "e=f.txt", "g+h.txt", "i&j.txt", "k(l).txt",
           "m^n.txt", "o'p.txt"]


class CommandTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.out = ws.Tree()
        self.drive = ws.Drive("F", self.tree.top)

    def tearDown(self):
        self.drive.remove()
        self.tree.cleanup()
        self.out.cleanup()

    def test_names_that_need_quotes_reach_the_command_whole(self):
        for name in AWKWARD + ["plain.txt", "Sub/deep name.txt"]:
            self.tree.file(name, "<%s>" % name.split("/")[-1])
        log = ws.dos_path(self.out.path("LOG"))
        result = ws.run(["f:;", "*.txt;", "[type", "#1", ">>", log + "]"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn("Suppressing file listing - Performing DOS Command", result.stdout)
        # Each shown line is the line that ran, the name in quotes only when it needs them.
        self.assertIn("\n[type plain.txt >> %s]\n" % log, result.stdout)
        self.assertIn('\n[type "my file.txt" >> %s]\n' % log, result.stdout)
        self.assertIn('\n[type "i&j.txt" >> %s]\n' % log, result.stdout)
        walk_order = ["a,b.txt", "c;d.txt", "e=f.txt", "g+h.txt", "i&j.txt", "k(l).txt",
                      "m^n.txt", "my file.txt", "o'p.txt", "plain.txt", "deep name.txt"]
        self.assertEqual(self.out.read("LOG"), "".join("<%s>" % n for n in walk_order))
        self.assertIn("*- 11 match(es) found", result.stdout)

    def test_echo_runs_in_the_match_directory(self):
        self.tree.file("top.txt")
        self.tree.file("Inner/low er.txt")
        result = ws.run(["f:;*.txt;", "[echo", "#1", ">>", "LOG]"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        # LOG lands beside each match: the command ran with the match's directory current.
        self.assertEqual(self.tree.read("LOG").replace("\r", ""), "top.txt \n")
        self.assertEqual(self.tree.read("Inner/LOG").replace("\r", ""), '"low er.txt" \n')

    def test_command_output_follows_the_shown_line(self):
        self.tree.file("one.txt")
        self.tree.file("two.txt")
        result = ws.run(["f:;*.txt;", "[echo found #1]"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        # vtq's buffered output is flushed before each command writes to the same pipe.
        self.assertIn("\n[echo found one.txt]\nfound one.txt\n\n[echo found two.txt]\n"
                      "found two.txt\n", result.stdout)


if __name__ == "__main__":
    ws.main()
