"""Everyday use of the Windows exe under Wine: usage lines and help written for cmd.exe and
PowerShell (double quotes, del, copy, type), the version form, and "." for a current directory
whose name holds a blank."""
import os
import re
import unittest

import wine_support as ws

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"^project\(vtq VERSION ([0-9.]+)", f.read(), re.M).group(1)


class Texts(unittest.TestCase):
    def test_the_usage_lines_and_the_help_quote_queries_for_cmd(self):
        usage = ws.run([])
        self.assertEqual(usage.status, 0)
        self.assertIn('\nSyntax: vTQ "DRIVES ; FILE-SPECS ; COMMAND"\n', usage.stdout)
        # The first page after the disclaimer, then no.
        page = ws.run(["/?"], answers="yn")
        self.assertEqual(page.status, 0)
        self.assertIn("type the query inside double quotes,", page.stdout)
        self.assertIn('   vtq "a,b, h-j; *.exe, *.com"', page.screen())
        self.assertNotIn("single quotes", page.stdout)
        self.assertNotIn("The basic syntax is simple:", page.stdout)
        whole = ws.run(["/?"], answers="yyyy")
        examples = [line for line in whole.screen() if line.startswith("   vtq ")]
        self.assertGreaterEqual(len(examples), 8, whole.stdout)
        for line in examples:
            self.assertRegex(line, r'^   vtq "[^"]*"$')
        for text in ("[del #1]", "[copy #1 ", "[type #1]", 'vtq ".; *.exe"'):
            self.assertIn(text, whole.stdout)
        for text in ("[rm ", "[cp ", "'"):
            self.assertNotIn(text, "\n".join(examples))

    def test_version_prints_only_the_version_line(self):
        result = ws.run(["--version"])
        self.assertEqual((result.status, result.stdout), (0, "vtq %s\n" % project_version()))


class Here(unittest.TestCase):
    """Drive J holds "Program Files" (vtq starts there) beside other folders."""

    def setUp(self):
        self.tree = ws.Tree()
        self.tree.file("Program Files/App/app.exe", b"12")
        self.tree.file("Program Files/tool.exe", b"3")
        self.tree.file("Program Files/App/readme.txt", b"hello")
        self.tree.file("outside.exe", b"4")
        self.other = ws.Tree()
        self.other.file("k.exe", b"5")
        self.drives = [ws.Drive("J", self.tree.top), ws.Drive("K", self.other.top)]
        self.here = self.tree.path("Program Files")

    def tearDown(self):
        for drive in self.drives:
            drive.remove()
        self.tree.cleanup()
        self.other.cleanup()

    def test_dot_searches_the_current_directory_whose_name_has_a_blank(self):
        result = ws.run([".; *.exe"], answers="y", cwd=self.here)
        self.assertEqual(result.status, 0, result.stdout)
        screen = result.screen()
        self.assertIn("Will search : J:\\PROGRAM FILES", screen)
        self.assertEqual(ws.after_gathering(result)[:3], [
            "tool.exe      | J:\\Program Files",
            "app.exe       | J:\\Program Files\\App",
            "",
        ])
        self.assertIn("*- 2 match(es) found occupying 3 bytes", result.stdout)

    def test_dot_below_and_beside_another_drive_and_with_commands(self):
        result = ws.run([".\\app,k; *.exe"], answers="y", cwd=self.here)
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn("Will search : J:\\PROGRAM FILES\\APP, K:\\", result.screen())
        self.assertEqual(ws.after_gathering(result)[:3], [
            "app.exe       | J:\\Program Files\\App",
            "k.exe         | K:\\",
            "",
        ])
        typed = ws.run([".; *.txt; [type #1]"], answers="y", cwd=self.here)
        self.assertEqual(typed.status, 0, typed.stdout)
        self.assertIn("[type readme.txt]\nhello", typed.stdout)


if __name__ == "__main__":
    ws.main()
