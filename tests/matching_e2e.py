"""Wildcard matching on real trees, by Windows' rules for long names: "?" never takes a dot,
specs ending in dots, "*" before a dot, and case ignored for every character."""
import os
import unittest

import e2e_support as e
from e2e_support import Tree, listing, query


def names(result):
    """The listed names of a run, in listing order."""
    return [row.split(" | ")[0].rstrip() for row in listing(result)]


class Matching(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("match")

    def tearDown(self):
        self.tree.cleanup()

    def found(self, spec, files):
        for name in files:
            self.tree.file(name)
        r = query(spec, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        for name in files:
            os.remove(self.tree.path(name))
        return names(r)

    def test_question_marks_never_take_a_dot(self):
        for name in ("data", "data1", "data12", "data.x", "data123", "dat"):
            self.tree.file(name)
        r = query("data??; [rm #1]", self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(sorted(os.listdir(self.tree.top)), ["dat", "data.x", "data123"])

    def test_windows_rows(self):
        rows = [
            ("*.*.", ["a", "a.b", "a.b.c"], ["a", "a.b", "a.b.c"]),
            ("*..", ["a", "aa", "a.b"], ["a", "aa"]),
            ("**.", ["a", "a.b"], ["a", "a.b"]),
            ("a?b", ["axb", "a.b", "ab"], ["axb"]),
            ("a??", ["a", "ab", "abc", "a.a"], ["a", "ab", "abc"]),
            ("x.?", ["x", "x.c", "x.cc"], ["x", "x.c"]),
            ("?.??.", ["a", "a.a", "aa", "a.abc"], ["a", "a.a"]),
            ("notes.txt.", ["notes.txt", "notes.txtx"], ["notes.txt"]),
            ("*.a", ["a.a", "a..a", "a.a.a", "aa"], ["a..a", "a.a", "a.a.a"]),
            ("*.", ["README", "notes.txt"], ["README"]),
            ("README.*", ["README", "README.md", "README2"], ["README", "README.md"]),
        ]
        for spec, files, expected in rows:
            self.assertEqual(sorted(self.found(spec, files)), sorted(expected), spec)

    def test_case_is_ignored_for_every_character(self):
        rows = [
            ("r\u00e9sum\u00e9.txt", "R\u00c9SUM\u00c9.TXT"),
            ("\u03c3\u03bf\u03c6\u03b9\u03b1.doc", "\u03a3\u039f\u03a6\u0399\u0391.DOC"),
            ("\u00e9t\u00e9*", "\u00c9T\u00c9.md"),
        ]
        for spec, name in rows:
            self.assertEqual(self.found(spec, [name, "other.txt"]), [name], spec)

    def test_bytes_that_are_not_utf8_are_characters_of_their_own(self):
        odd = os.fsdecode(b"\xff\xfe.bin")
        self.assertEqual(sorted(self.found("??.bin", [odd, "abc.bin"])), [odd])
        self.assertEqual(self.found("?.bin", [odd, "a.bin"]), ["a.bin"])


if __name__ == "__main__":
    e.main()
