"""Reading ahead changes only the time: on real trees with hidden, read-only, linked and
unreadable directories the listing, counts and status are the same with reader threads and without
(VTQ_READ_AHEAD=0), the same with one walk for several specs as with a walk per spec, under a low
descriptor limit, and when the search stops at "Continue" or at a directory that cannot be
entered. Left to their timing the readers may read little or nothing on a busy machine, so each
comparison is also made with the testing setting VTQ_READ_AHEAD_FIRST=1, under which the walk takes
each step only once the readers have read all they may; there the testing setting
VTQ_READ_AHEAD_STATS=1 (a line per walk on standard error) must show that they prepared
directories, so that read-ahead that silently stopped working cannot pass."""
import os
import pty
import re
import resource
import subprocess
import termios
import time
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree, screen

CONTINUE = b"Continue? ([Y]/N): "
NOBODY = 65534
READERS = ("0", None, "1", "3")  # None: as many as the machine has
STATS = re.compile(rb"^vtq: read-ahead: (\d+) directories prepared by readers, (\d+) read by "
                   rb"the walk$", re.M)


def prepared(stderr):
    """The directories the readers prepared, over every walk of a run."""
    walks = STATS.findall(stderr)
    if not walks:
        raise AssertionError("no read-ahead report in %r" % stderr)
    return sum(int(p) for p, _ in walks)


def mixed_tree():
    """A few hundred directories on several levels with every kind of entry the walk tells apart;
    its modes keep nothing from a user other than its owner except where meant to."""
    t = Tree("readahead")
    os.chmod(t.top, 0o755)
    t.file("Readme.TXT", 10)
    t.file("notes.txt", 20)
    t.file("_first.txt", 1)
    t.file("main.c", 30)
    t.file("util.H", 4)
    t.file(".hidden.txt", 5)
    t.file(".git/config.txt", 6)
    t.file("src/a.c", 7)
    t.file("src/A.TXT", 8)
    t.file("src/deep/er/est/x.txt", 9)
    t.file("src/deep/er/y.h", 11)
    t.file("Src2/z.txt", 12)
    t.file("ro/inside.txt", 14)
    t.file("locked/secret.txt", 16)
    t.file("exec-only/e.txt", 17)
    t.file("sealed/s.txt", 18)
    t.link("link.txt", "notes.txt")
    t.link("srclink", "src")
    t.link("dangling.txt", "missing.txt")
    for i in range(400):
        t.file("wide/f%d.%s" % (i, "txt" if i % 3 == 0 else "dat"), i)
    for i in range(120):
        t.file("branches/b%d/leaf.txt" % i, i)
        t.file("branches/b%d/sub/%s" % (i, "odd.c" if i % 2 else "even.h"), i)
        if i % 5 == 0:
            t.file("branches/b%d/sub/more/deeper/m.txt" % i, i)
    os.chmod(t.path("ro"), 0o555)
    os.chmod(t.path("locked"), 0o000)
    os.chmod(t.path("exec-only"), 0o111)
    os.chmod(t.path("sealed"), 0o700)  # only its owner may enter
    return t


def as_user(uid):
    """Runs the child as `uid` (a user who meets the modes), and nothing else when that is us."""
    def change():
        if os.geteuid() != uid:
            os.setgid(uid)
            os.setuid(uid)
    return change


def users():
    """Ourselves, and when we are root also a user whom the modes keep out, since root may read
    every directory."""
    return [os.geteuid()] + ([NOBODY] if os.geteuid() == 0 else [])


def wait_for_key_read(terminal, timeout=20):
    """Waits until vtq has put the terminal into its key-reading mode (no echo), so that the
    answer is not echoed by the terminal before vtq reads it, whatever the timing."""
    deadline = time.time() + timeout
    while termios.tcgetattr(terminal.fd)[3] & termios.ECHO:
        if time.time() > deadline:
            raise AssertionError("vtq never read a key; output %r" % terminal.buffer)
        time.sleep(0.001)


def search(text, tree, readers, uid=None, files_limit=None, cwd=None, counts=None, first=False):
    """Runs vtq with the one argument `text` on drive T (the tree), answering y; returns
    (status, screen lines without the running time). Appends the directories its readers
    prepared to `counts` when given; `first` holds the walk until the readers have read."""
    env = e.drive_env({"T": tree.top})
    env.pop("VTQ_READ_AHEAD", None)
    env.pop("VTQ_READ_AHEAD_FIRST", None)
    env["VTQ_READ_AHEAD_STATS"] = "1"
    if readers is not None:
        env["VTQ_READ_AHEAD"] = readers
    if first:
        env["VTQ_READ_AHEAD_FIRST"] = "1"

    def prepare():
        if files_limit is not None:
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (files_limit, hard))
        if uid is not None:
            as_user(uid)()

    proc = subprocess.run([e.VTQ, text], cwd=cwd or tree.top, env=env, input=b"y",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=prepare)
    if proc.returncode < 0:
        raise AssertionError("vtq crashed with signal %d" % -proc.returncode)
    if counts is not None:
        counts.append(prepared(proc.stderr))
    lines = screen(proc.stdout.decode("utf-8", errors="surrogateescape"))
    return proc.returncode, [l for l in lines if not l.startswith("*- Running time:")]


class SameWithAndWithoutReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = mixed_tree()

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()

    def expect_same(self, text, **options):
        for uid in users():
            none = []
            plain = search(text, self.tree, "0", uid=uid, counts=none)
            self.assertEqual(none, [0])
            self.assertTrue([l for l in plain[1] if "match(es) found" in l and
                             not l.startswith("*- 0 ")], plain)
            for readers in READERS[1:]:
                ahead = search(text, self.tree, readers, uid=uid, **options)
                self.assertEqual(ahead, plain, "%s, uid %d, readers %s" % (text, uid, readers))
            # Held first, the readers read; without that the walk may read every directory
            # itself when it gets there first.
            counts = []
            ahead = search(text, self.tree, "3", uid=uid, counts=counts, first=True, **options)
            self.assertEqual(ahead, plain, "%s, uid %d, readers held first" % (text, uid))
            self.assertGreater(counts[0], 0, (text, uid))

    def test_listing_and_byte_count_of_one_and_several_specs(self):
        for text in ("*.txt", "*.txt; [ByteCount]", "*.txt, *.c, *.h",
                     "*.txt, *.c, *.h; [ByteCount]", "*.*, A*.*, *.TXT"):
            with self.subTest(text=text):
                self.expect_same(text)

    def test_several_roots(self):
        self.expect_same("t:\\src, t:\\, t:\\branches\\b7, t:\\wide; *.txt, *.c")

    def test_unreadable_directories_are_passed_by_for_a_user_kept_out(self):
        lines = search("*.txt", self.tree, None, uid=NOBODY if os.geteuid() == 0 else None)[1]
        rows = [l for l in lines if " | " in l]
        for hidden in ("secret.txt", "config.txt", ".hidden.txt", "e.txt"):
            self.assertFalse([r for r in rows if r.startswith(hidden + " ")], (hidden, rows))
        self.assertIn("inside.txt    | T:\\ro", rows)  # no write bits, but open to all
        if os.geteuid() == 0:
            self.assertFalse([r for r in rows if r.startswith("s.txt ")], rows)  # sealed
        self.assertIn("link.txt      | T:\\", rows)

    def test_a_low_descriptor_limit(self):
        plain = search("*.txt, *.c", self.tree, "0")
        for limit in (32, 24):
            with self.subTest(limit=limit):
                counts = []
                self.assertEqual(search("*.txt, *.c", self.tree, None, files_limit=limit), plain)
                self.assertEqual(search("*.txt, *.c", self.tree, "8", files_limit=limit), plain)
                for readers in (None, "8"):
                    self.assertEqual(search("*.txt, *.c", self.tree, readers, files_limit=limit,
                                            counts=counts, first=True), plain)
                if limit == 32:  # with 24 no descriptors are left for readers
                    self.assertTrue(all(counts), counts)


class OneWalkForSeveralSpecs(unittest.TestCase):
    def setUp(self):
        self.tree = mixed_tree()

    def tearDown(self):
        self.tree.cleanup()

    def test_lists_what_a_search_per_spec_lists_in_spec_order(self):
        specs = ("*.txt", "*.c", "*.h")
        together = [l for l in search(", ".join(specs), self.tree, None)[1] if " | " in l]
        apart = []
        for spec in specs:
            apart += [l for l in search(spec, self.tree, None)[1] if " | " in l]
        self.assertEqual(together, apart)
        self.assertGreater(len(together), 200)


class StatsTerminal(Terminal):
    """vtq under a pseudo-terminal, its read-ahead report written to the file `stats` instead
    of the terminal."""

    def __init__(self, args, cwd, drives, stats, first=False):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                report = os.open(stats, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(report, 2)
                env = e.drive_env(drives)
                env["VTQ_READ_AHEAD_STATS"] = "1"
                env.pop("VTQ_READ_AHEAD_FIRST", None)
                if first:
                    env["VTQ_READ_AHEAD_FIRST"] = "1"
                os.execve(e.VTQ, [e.VTQ] + list(args), env)
            finally:
                os._exit(127)
        self.buffer = b""
        self.status = None


class Stops(unittest.TestCase):
    def setUp(self):
        self.tree = mixed_tree()
        self.saved = os.environ.pop("VTQ_READ_AHEAD", None)

    def tearDown(self):
        os.environ.pop("VTQ_READ_AHEAD", None)
        if self.saved is not None:
            os.environ["VTQ_READ_AHEAD"] = self.saved
        self.tree.cleanup()

    def paged(self, readers, answers, first=False):
        """The screen of a listing of two specs under a terminal, answering `answers` at the
        pauses in turn; `first` holds the walk until the readers have read."""
        if readers is None:
            os.environ.pop("VTQ_READ_AHEAD", None)
        else:
            os.environ["VTQ_READ_AHEAD"] = readers
        stats = self.tree.top + ".stats"
        t = StatsTerminal(["*.txt, *.c"], self.tree.top, {"T": self.tree.top}, stats, first)
        t.read_until(e.PROMPT_SCAN.encode())
        wait_for_key_read(t)
        t.send(b"y")
        for count, answer in enumerate(answers, 1):
            t.read_until(CONTINUE, count=count)
            wait_for_key_read(t)
            t.send(answer)
        status = t.wait(timeout=60)
        with open(stats, "rb") as report:
            self.prepared = prepared(report.read())
        os.remove(stats)
        return status, [l for l in screen(t.text) if not l.startswith("*- Running time:")]

    def test_no_at_continue(self):
        for answers in ([b"n"], [b"y", b"y", b"n"], [b"y"] * 8 + [b"n"]):
            plain = self.paged("0", answers)
            self.assertEqual(plain[0], 0)
            self.assertEqual(self.prepared, 0)
            for readers in (None, "2"):
                with self.subTest(answers=len(answers), readers=readers):
                    self.assertEqual(self.paged(readers, answers), plain)
                    self.assertEqual(self.paged(readers, answers, first=True), plain)
                    self.assertGreater(self.prepared, 0)  # held first, they read

    def test_a_directory_that_cannot_be_entered(self):
        text = "t:\\, t:\\nope, t:\\src; *.txt, *.c"
        plain = search(text, self.tree, "0")
        self.assertEqual(plain[0], 1)
        self.assertTrue([l for l in plain[1] if "!! Cannot Switch to: [" in l], plain)
        for readers in READERS[1:]:
            self.assertEqual(search(text, self.tree, readers), plain, readers)
        counts = []
        self.assertEqual(search(text, self.tree, "3", counts=counts, first=True), plain)
        self.assertGreater(counts[0], 0, counts)


if __name__ == "__main__":
    e.main()
