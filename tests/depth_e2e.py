"""Trees far deeper than any stack: the walk, the read-ahead and the restore of the start
directory under a 1 MiB stack limit. Paths this deep are longer than the kernel takes in one
call, so the tree is built, entered and removed one level at a time, relative to descriptors."""
import itertools
import os
import resource
import shutil
import subprocess
import tempfile
import unittest

import e2e_support as e
from e2e_support import Result, drive_env, listing, summary

DEPTH = 60000
NAME = "d"
# Files at a few levels (level: (name, size)); listing every level would write gigabytes.
FILES = {1: ("top.txt", 1), 2: ("two.txt", 20), 30000: ("mid.txt", 300), DEPTH: ("end.txt", 4000)}
STACK_LIMIT = 1 << 20


def shown_directory(level):
    return "C:\\" + "\\".join([NAME] * level)


def build_deep_tree(top, depth=DEPTH):
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(1, depth + 1):
            os.mkdir(NAME, dir_fd=fd)
            below = os.open(NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
            if level in FILES:
                name, size = FILES[level]
                out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.ftruncate(out, size)
                os.close(out)
    finally:
        os.close(fd)


def open_level(top, depth):
    """A descriptor of the directory `depth` levels below `top`."""
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        below = os.open(NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
    return fd


def remove_deep_tree(top, name=NAME):
    """Removes whatever lies below `top` along the chain of `name` directories, deepest first
    (shutil.rmtree recurses per level, and paths this long cannot be named whole)."""
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    depth = 0
    while name in os.listdir(fd):
        below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
        depth += 1
    while True:
        for entry in os.listdir(fd):
            os.unlink(entry, dir_fd=fd)
        if depth == 0:
            break
        above = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = above
        os.rmdir(name, dir_fd=fd)
        depth -= 1
    os.close(fd)
    os.rmdir(top)


def small_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (STACK_LIMIT, STACK_LIMIT))


def run_deep(text, top, start_fd, readers, timeout=240):
    """Runs vtq with drive C at `top`, started in the directory open at `start_fd`, under the
    small stack; `readers` None leaves the read-ahead at its default."""
    env = drive_env({"C": top})
    env.pop("VTQ_READ_AHEAD", None)
    if readers is not None:
        env["VTQ_READ_AHEAD"] = str(readers)
    here = os.open(".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fchdir(start_fd)  # too long a path for a cwd= argument
        proc = subprocess.run([e.VTQ, text], env=env, input=b"y", stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=small_stack, timeout=timeout)
    finally:
        os.fchdir(here)
        os.close(here)
    if proc.returncode < 0:
        raise AssertionError("vtq died of signal %d" % -proc.returncode)
    return Result(proc.returncode, proc.stdout.decode(errors="surrogateescape"),
                  proc.stderr.decode(errors="surrogateescape"))


# Both the one-thread walk and the walk with reader threads (the host's default) must reach the
# bottom of the tree.
READER_SETTINGS = [("one thread", 0), ("readers", None)]


class DeepTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="vtq-deep-")
        try:
            build_deep_tree(cls.top)
        except BaseException:
            remove_deep_tree(cls.top)
            raise

    @classmethod
    def tearDownClass(cls):
        remove_deep_tree(cls.top)

    def setUp(self):
        self.root_fd = os.open(self.top, os.O_RDONLY | os.O_DIRECTORY)

    def tearDown(self):
        os.close(self.root_fd)

    def test_lists_every_level_down_to_the_bottom(self):
        expected = ["%-13s | %s" % (name, shown_directory(level))
                    for level, (name, _) in sorted(FILES.items())]
        for label, readers in READER_SETTINGS:
            with self.subTest(label):
                r = run_deep("c:;*.txt", self.top, self.root_fd, readers)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(listing(r), expected)
                self.assertEqual(summary(r), (4, "4,321"))

    def test_counts_bytes_of_the_whole_depth(self):
        for label, readers in READER_SETTINGS:
            with self.subTest(label):
                r = run_deep("c:;*.txt,*.nothing; [ByteCount]", self.top, self.root_fd, readers)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(summary(r), (4, "4,321"))

    def test_a_start_directory_at_the_bottom_is_restored(self):
        # Started at the bottom, the walk of the whole drive leaves it and the restore must find
        # its way back down every level (status 255 if it could not).
        bottom = open_level(self.top, DEPTH)
        try:
            r = run_deep("c:;end.txt", self.top, bottom, 0)
            self.assertEqual(r.status, 0, r.err)
            self.assertEqual(listing(r), ["end.txt       | " + shown_directory(DEPTH)])
        finally:
            os.close(bottom)


class DeepChainBesideAWideTree(unittest.TestCase):
    """A chain 20,000 levels deep, then 8,420 directories beside it: the readers spend their
    budget on the wide tree while the walk goes down the chain, reading most levels itself, with
    hundreds of directories waiting in the readers' queue all the while. Every step of the walk
    must stay cheap however deep it is and however many wait; this walk once took minutes."""

    CHAIN = 20000
    WIDE = 20  # directories per level, three levels of them

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="vtq-deep-wide-")
        try:
            build_deep_tree(cls.top, cls.CHAIN)
            for path in itertools.product(range(cls.WIDE), repeat=3):
                os.makedirs(os.path.join(cls.top, "wide", *map(str, path)))
            with open(os.path.join(cls.top, "wide", "last.txt"), "w") as f:
                f.write("last")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.join(cls.top, "wide"), ignore_errors=True)
        remove_deep_tree(cls.top)

    def test_the_walk_goes_down_the_chain_and_on_at_its_pace(self):
        root_fd = os.open(self.top, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for label, readers in READER_SETTINGS:
                with self.subTest(label):
                    r = run_deep("c:;*.txt", self.top, root_fd, readers, timeout=60)
                    self.assertEqual(r.status, 0, r.err)
                    self.assertEqual(listing(r), [
                        "top.txt       | " + shown_directory(1),
                        "two.txt       | " + shown_directory(2),
                        "last.txt      | C:\\wide"])
        finally:
            os.close(root_fd)


if __name__ == "__main__":
    e.main()
