"""Start directories the user types, on real trees: the characters they may hold, their case,
empty, "." and ".." names, symbolic links entered as cd enters them, and the restore of a start
directory whose name holds a backslash."""
import os
import unittest

import e2e_support as e
from e2e_support import Tree, listing, query, summary


def with_readers(readers, fn):
    """Runs fn() with VTQ_READ_AHEAD set to `readers` (None: unset) for the child."""
    saved = os.environ.get("VTQ_READ_AHEAD")
    try:
        if readers is None:
            os.environ.pop("VTQ_READ_AHEAD", None)
        else:
            os.environ["VTQ_READ_AHEAD"] = readers
        return fn()
    finally:
        if saved is None:
            os.environ.pop("VTQ_READ_AHEAD", None)
        else:
            os.environ["VTQ_READ_AHEAD"] = saved


class Links(unittest.TestCase):
    """Drive C is tree/home; its links lead to tree/outside, beyond the drive's root."""

    def setUp(self):
        self.t = Tree("links")
        self.t.file("home/top.txt", 1)
        self.t.file("outside/target/a.txt", 2)
        self.t.file("outside/target/sub/b.txt", 3)
        self.t.file("outside/elsewhere/never.txt", 4)
        self.t.link("outside/target/sub/loop", self.t.path("outside/elsewhere"))
        self.t.link("home/lnk", self.t.path("outside/target"))
        self.t.link("home/Projects", self.t.path("outside/target"))
        self.t.link("home/dangling", self.t.path("outside/nowhere"))
        self.t.link("home/file", self.t.path("home/top.txt"))
        self.drives = {"C": self.t.path("home")}

    def tearDown(self):
        self.t.cleanup()

    def test_a_typed_link_is_entered_and_named_by_the_link(self):
        for readers in ("0", None):
            with self.subTest(readers=readers):
                r = with_readers(readers, lambda: query(
                    "c:\\lnk; *.txt", self.t.path("home"), self.drives))
                self.assertEqual(r.status, 0, r.out)
                self.assertEqual(listing(r), [
                    "a.txt         | C:\\lnk",
                    "b.txt         | C:\\lnk\\sub",
                ])

    def test_the_link_keeps_its_stored_case_and_later_roots_follow(self):
        r = query("c:\\projects\\SUB, c:\\lnk, c:\\; *.txt", self.t.path("home"), self.drives)
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(listing(r), [
            "b.txt         | C:\\Projects\\sub",
            "a.txt         | C:\\lnk",
            "b.txt         | C:\\lnk\\sub",
            "top.txt       | C:\\",  # the walk of the root enters no link
        ])
        self.assertEqual(summary(r), (4, "9"))

    def test_a_link_to_nothing_or_to_a_file_cannot_be_entered(self):
        for name in ("dangling", "file"):
            with self.subTest(name=name):
                r = query("c:\\%s; *.txt" % name, self.t.path("home"), self.drives)
                self.assertEqual(r.status, 1, r.out)
                # Named as the query holds it, as the plan echoes it.
                self.assertIn("\a\n!! Cannot Switch to: [\\%s]!!\n" % name.upper(), r.out)

    def test_commands_run_in_the_directory_behind_the_link(self):
        log = self.t.path("log")
        r = query("c:\\lnk; *.txt; [pwd >> %s]" % log, self.t.path("home"), self.drives)
        self.assertEqual(r.status, 0, r.out)
        with open(log) as f:
            self.assertEqual(f.read().split(), [
                os.path.realpath(self.t.path("outside/target")),
                os.path.realpath(self.t.path("outside/target/sub")),
            ])


class Names(unittest.TestCase):
    def setUp(self):
        self.t = Tree("names")
        for rel in ("my_dir/app.exe", "my_dir/notes.txt", "src/my-app/x.o", "src/my/no.o",
                    "v1.2/old.txt", "a&b/amp.txt", "x$y/dollar.txt",
                    "!#$%&'()+-.=@^_`{}~/punct.txt", "caf\u00e9/accent.txt", "b/in-b.txt",
                    "dup/lower.txt", "DUP/upper.txt", "MiXed/mixed.txt", "top.exe"):
            self.t.file(rel, 1)
        self.drives = {"C": self.t.top}

    def tearDown(self):
        self.t.cleanup()

    def test_punctuation_and_bytes_above_127_belong_to_a_start_directory(self):
        cases = [
            ("c:\\my_dir\\*.exe", ["app.exe       | C:\\my_dir"]),
            ("d:\\my_dir;*.txt".replace("d:", "c:"), ["notes.txt     | C:\\my_dir"]),
            ("c:\\src\\my-app; *.o", ["x.o           | C:\\src\\my-app"]),
            ("c:\\v1.2;*.txt", ["old.txt       | C:\\v1.2"]),
            ("c:\\a&b;*.txt", ["amp.txt       | C:\\a&b"]),
            ("c:\\x$y;*.txt", ["dollar.txt    | C:\\x$y"]),
            ("c:\\!#$%&'()+-.=@^_`{}~;*.txt", ["punct.txt     | C:\\!#$%&'()+-.=@^_`{}~"]),
            ("c:\\caf\u00e9;*.txt", ["accent.txt    | C:\\caf\u00e9"]),
        ]
        for text, rows in cases:
            with self.subTest(text=text):
                r = query(text, self.t.top, self.drives)
                self.assertEqual(r.status, 0, r.out)
                self.assertEqual(listing(r), rows)
                self.assertNotIn("Suppressing file listing", r.out)

    def test_a_blank_ends_the_start_directory(self):
        # The arguments are split at blanks and joined: "c:\src\my" and "app;*.o" are one text.
        r = e.run(["c:\\src\\my", "-app;*.o"], self.t.top, self.drives, b"y")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(listing(r), ["x.o           | C:\\src\\my-app"])
        # A blank inside one argument vanishes all the same.
        r = e.run(["c:\\src\\my app;*.o"], self.t.top, self.drives, b"y")
        self.assertEqual(r.status, 1, r.out)
        self.assertIn("Will search : C:\\SRC\\MYAPP", r.lines)

    def test_a_typed_name_is_found_as_typed_then_upper_cased_then_ignoring_case(self):
        cases = [
            ("c:\\dup;*.txt", ["lower.txt     | C:\\dup"]),
            ("c:\\DUP;*.txt", ["upper.txt     | C:\\DUP"]),
            ("c:\\Dup;*.txt", ["upper.txt     | C:\\DUP"]),
            ("c:\\mixed;*.txt", ["mixed.txt     | C:\\MiXed"]),
        ]
        for text, rows in cases:
            with self.subTest(text=text):
                r = query(text, self.t.top, self.drives)
                self.assertEqual(r.status, 0, r.out)
                self.assertEqual(listing(r), rows)

    def test_empty_dot_and_dot_dot_names(self):
        for text in ("c:\\\\b;*.txt", "c:\\b\\\\;*.txt", "c:\\.\\b\\.;*.txt",
                     "c:\\dup\\..\\b;*.txt", "c:\\..\\..\\b;*.txt"):
            with self.subTest(text=text):
                r = query(text, self.t.top, self.drives)
                self.assertEqual(r.status, 0, r.out)
                self.assertEqual(listing(r), ["in-b.txt      | C:\\b"])
                self.assertIn("Will search : C:\\B", r.lines)
        r = query("c:\\b\\..;*.exe", self.t.top, self.drives)
        self.assertEqual(listing(r), ["top.exe       | C:\\", "app.exe       | C:\\my_dir"])


class Restore(unittest.TestCase):
    def test_a_start_directory_whose_name_holds_a_backslash(self):
        t = Tree("backslash")
        try:
            t.file("q\\w/a.txt", 1)
            t.file("other/c.txt", 1)
            for lookalike in (False, True):
                if lookalike:
                    t.file("q/w/b.txt", 1)
                with self.subTest(lookalike=lookalike):
                    for text in ("*.txt", "c:\\other;*.txt", "c:\\;*.txt; [true]"):
                        r = query(text, t.path("q\\w"), {"C": t.top})
                        self.assertEqual(r.status, 0, text + "\n" + r.out)
        finally:
            t.cleanup()

    def test_a_start_below_a_link_is_restored(self):
        t = Tree("restore-link")
        try:
            t.file("real/start/a.txt", 1)
            t.link("lnk", t.path("real"))
            r = query("c:\\lnk\\start; *.txt", t.path("real/start"), {"C": t.top})
            self.assertEqual(r.status, 0, r.out)
            self.assertEqual(listing(r), ["a.txt         | C:\\lnk\\start"])
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
