"""Match commands of the Windows exe run through cmd.exe under Wine: every name, whatever
characters it holds, stands for exactly its own file."""
import os
import subprocess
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


    def recorded(self, log):
        with open(log, "rb") as f:
            data = f.read()
        return sorted([arg.decode() for arg in record.split(b"\0")[:-1]]
                      for record in data.split(b"\x01\n")[:-1])

    def test_each_name_arrives_as_one_argument_in_any_quoting(self):
        names = AWKWARD + ["%VTQVICTIM%", "50%.txt", "a%%b.txt", "!x!.txt", "a^b&c.txt", "(x).txt"]
        for name in names:
            self.tree.file(name)
        recorder = ws.dos_path(os.path.join(os.path.dirname(ws.VTQ), "argrec.exe"))
        templates = [
            ("#1", lambda n: [n]),
            ('"#1"', lambda n: [n]),
            ("x#1y", lambda n: ["x" + n + "y"]),
            ('"x#1y"', lambda n: ["x" + n + "y"]),
            ("#1 #1.old", lambda n: [n, n + ".old"]),
            ('"#1" >nul', lambda n: [n]),
        ]
        # One command line runs every template, so that each match starts cmd.exe once.
        logs = [self.out.path("log%d" % i) for i in range(len(templates))]
        line = " & ".join("%s %s %s" % (recorder, ws.dos_path(log), template)
                          for log, (template, _) in zip(logs, templates))
        os.environ["VTQVICTIM"] = "victim"
        try:
            result = ws.run(["f:;", "*.*;", "[%s]" % line], answers="y")
            self.assertEqual(result.status, 0, result.stdout)
            self.assertNotIn("!! Cannot run", result.stdout)
            for log, (template, expected) in zip(logs, templates):
                self.assertEqual(self.recorded(log), sorted(expected(n) for n in names),
                                 template + "\n" + result.stdout)
        finally:
            del os.environ["VTQVICTIM"]

    def test_a_found_program_runs_itself_not_the_one_on_path(self):
        # Copies of the recorder: one named like a program cmd.exe finds on PATH.
        recorder = os.path.join(os.path.dirname(ws.VTQ), "argrec.exe")
        for name in ["hostname.exe", "my tool.exe", "50%.exe"]:
            with open(recorder, "rb") as source:
                self.tree.file(name, source.read())
        log = ws.dos_path(self.out.path("log"))
        result = ws.run(["f:;", "*.exe;", "[#1 %s x]" % log], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn("\n[.\\hostname.exe %s x]\n" % log, result.stdout)
        self.assertIn('\n[".\\my tool.exe" %s x]\n' % log, result.stdout)
        self.assertEqual(self.recorded(self.out.path("log")), [["x"]] * 3, result.stdout)

    def test_a_percent_in_a_name_never_expands_a_variable(self):
        victim = ws.Tree()
        try:
            victim.file("keep.txt")
            victim.file("%VTQVICTIM%")
            os.environ["VTQVICTIM"] = ws.dos_path(victim.top)
            for template in ["[del /q #1]", '[del /q "#1"]', '[del /q "x#1"]']:
                for name in ["%VTQVICTIM%", "a %VTQVICTIM% b"]:
                    self.tree.file(name)
                result = ws.run(["f:;", "*.*;", template], answers="y")
                self.assertEqual(result.status, 0, result.stdout)
                self.assertEqual(sorted(os.listdir(victim.top)), ["%VTQVICTIM%", "keep.txt"],
                                 template + "\n" + result.stdout)
            # The bare name deletes exactly its own file.
            self.tree.file("%VTQVICTIM%")
            ws.run(["f:;", "*.*;", "[del /q #1]"], answers="y")
            self.assertEqual(os.listdir(self.tree.top), [])
        finally:
            del os.environ["VTQVICTIM"]
            victim.cleanup()

    def run_typed(self, tail):
        """vtq.exe started with `tail` after its name as a user types it at cmd.exe, not as Wine
        writes a command line from separate arguments (every quote escaped)."""
        env = dict(os.environ, VTQTEST_LINE='"%s" %s' % (ws.dos_path(ws.VTQ), tail))
        rawline = os.path.join(os.path.dirname(ws.VTQ), "rawline.exe")
        return ws.Result(subprocess.run([ws.WINE, rawline], env=env, input=b"y",
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        cwd=self.out.top, timeout=120))

    def test_a_query_typed_as_one_quoted_text_keeps_its_inner_quotes(self):
        self.tree.file("q/a.txt", "first")
        self.tree.file("q/b.txt", "second")
        self.out.dir("My Backup")
        backup = ws.dos_path(self.out.path("My Backup")) + "\\"
        result = self.run_typed('"f:\\q; *.txt; [copy #1 "%s"]"' % backup)
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertIn('\n[copy a.txt "%s"]\n' % backup, result.stdout)
        self.assertNotIn("!! Cannot run", result.stdout)
        self.assertEqual(self.out.read("My Backup/a.txt"), "first")
        self.assertEqual(self.out.read("My Backup/b.txt"), "second")

    def test_other_forms_of_the_command_line_are_read_as_the_c_runtime_reads_them(self):
        self.tree.file("q/a.txt")
        cases = [
            ('"f:\\q; a.txt; [echo #1 \\"x y\\"]"', '[echo a.txt "x y"]'),  # quoted escapes
            ('"f:\\q;" "a.txt;" "[echo #1 z]"', "[echo a.txt z]"),  # several quoted words
            ('f:\\q; a.txt; [echo #1 "x y"]', "[echo a.txt x y]"),  # nothing quoted whole
            ('"f:\\q; a.txt;" "[echo #1 "x y"]"', "[echo a.txt x y]"),
        ]
        for tail, shown in cases:
            with self.subTest(tail):
                result = self.run_typed(tail)
                self.assertEqual(result.status, 0, result.stdout + result.stderr)
                self.assertIn("\n%s\n" % shown, result.stdout)

    def test_a_directory_too_long_for_the_interpreter_is_reported_and_the_search_goes_on(self):
        # F:\ and the names: 258 characters is the longest directory cmd.exe takes.
        base = "a" * 100 + "/" + "b" * 100 + "/"
        self.tree.file(base + "c" * 53 + "/fits.txt")
        self.tree.file(base + "d" * 54 + "/long.txt")
        self.tree.file("top.txt")
        log = ws.dos_path(self.out.path("LOG"))
        result = ws.run(["f:;", "*.txt;", "[echo #1>> %s]" % log], answers="y", timeout=60)
        self.assertEqual(result.status, 1, result.stdout)
        self.assertIn("\n[echo long.txt>> %s]\n!! Cannot run: [echo long.txt>> %s]!!\n"
                      % (log, log), result.stdout)
        self.assertEqual(result.stderr,
                         "vtq: cannot run echo long.txt>> %s: the directory is longer than the "
                         "258 characters cmd.exe takes as its current directory\n" % log)
        self.assertEqual(sorted(self.out.read("LOG").replace("\r", "").split()),
                         ["fits.txt", "top.txt"])
        self.assertIn("*- 3 match(es) found", result.stdout)


if __name__ == "__main__":
    ws.main()
