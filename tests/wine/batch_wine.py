"""#* under cmd.exe in Wine: one del per directory removes exactly the matches whatever their
names hold, and a directory whose names pass what cmd.exe reads gets as many lines as it needs."""
import os
import unittest

import wine_support as ws

# Names cmd.exe would split or misread unquoted, or read as a variable.
AWKWARD = ["my file.txt", "a,b.txt", "c;d.txt", "e=f.txt", "g+h.txt", "i&j.txt", "k(l).txt",
           "m^n.txt", "o'p.txt", "%VTQVICTIM%.txt", "50%.txt", "!x!.txt", "-rf.txt", "plain.txt"]
KEPT = ["keep.doc", "my file.doc", "victim.txt.bak"]


def shown_lines(stdout, program):
    return [program + " " + piece.split("]\n", 1)[0]
            for piece in stdout.split("\n[" + program + " ")[1:]]


class BatchTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.drive = ws.Drive("N", self.tree.top)

    def tearDown(self):
        self.drive.remove()
        self.tree.cleanup()

    def remaining(self):
        found = []
        for root, _, files in os.walk(self.tree.top):
            rel = os.path.relpath(root, self.tree.top)
            found += [os.path.normpath(os.path.join(rel, f)) for f in files]
        return sorted(found)

    def test_del_removes_exactly_the_matches_with_one_line_per_directory(self):
        for where in ("", "Sub", "Sub/Deep er", "Other"):
            for name in AWKWARD + KEPT:
                self.tree.file((where + "/" if where else "") + name)
        os.environ["VTQVICTIM"] = "victim"
        try:
            result = ws.run(["n:;", "*.txt;", "[del", "/q", "#*]"], answers="y")
        finally:
            del os.environ["VTQVICTIM"]
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertNotIn("Cannot run", result.stdout)
        self.assertEqual(self.remaining(), sorted(
            os.path.normpath(os.path.join(w, k)) for w in ("", "Sub", "Sub/Deep er", "Other")
            for k in KEPT))
        lines = shown_lines(result.stdout, "del")
        self.assertEqual(len(lines), 4, result.stdout)
        self.assertIn(' "my file.txt" ', lines[0])
        self.assertIn(" %\"VTQVICTIM\"%\".txt\" ", lines[0])
        self.assertIn("*- %d match(es) found" % (4 * len(AWKWARD)), result.stdout)

    def test_names_past_what_cmd_reads_are_split_and_each_is_removed(self):
        names = ["%03d %s.txt" % (i, "n" * 100) for i in range(300)]  # 32 KB of names
        for name in names:
            self.tree.file("Big/" + name)
        result = ws.run(["n:;", "*.txt;", "[del", "/q", "#*]"], answers="y", timeout=300)
        self.assertEqual(result.status, 0, result.stdout[-2000:] + result.stderr)
        self.assertNotIn("Cannot run", result.stdout)
        self.assertEqual(self.remaining(), [])
        lines = shown_lines(result.stdout, "del")
        self.assertGreaterEqual(len(lines), 4)
        self.assertLessEqual(max(len(line.encode()) for line in lines), 8191)
        self.assertEqual(sum(line.count(".txt") for line in lines), len(names))


    def test_lines_of_wide_characters_are_as_full_as_cmd_counts_them(self):
        # Names of 80 CJK characters: 240 bytes each in UTF-8, 80 units for cmd.exe. Counted
        # in units, a line holds about 90 of them and is longer than 8191 bytes.
        names = ["%03d %s.txt" % (i, "\u6587" * 80) for i in range(300)]
        for name in names:
            self.tree.file("Wide/" + name)
        result = ws.run(["n:;", "*.txt;", "[del", "/q", "#*]"], answers="y", timeout=300)
        self.assertEqual(result.status, 0, result.stdout[-2000:] + result.stderr)
        self.assertNotIn("Cannot run", result.stdout)
        self.assertEqual(self.remaining(), [])
        lines = shown_lines(result.stdout, "del")
        self.assertEqual(sum(line.count(".txt") for line in lines), len(names))
        self.assertLessEqual(max(len(line.encode("utf-16-le")) // 2 for line in lines), 8191)
        self.assertGreater(max(len(line.encode()) for line in lines), 8191)

if __name__ == "__main__":
    ws.main()
