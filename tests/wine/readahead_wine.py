"""The Windows exe's readers change only the time: listings and byte counts of one tree are the
same line for line with no reader, one and several."""
import os
import random
import unittest

import wine_support as ws


def grow(tree, seed=19):
    """A tree of some 300 directories of uneven depth and fan-out, with hidden directories,
    links to directories, names in mixed case and files of several kinds."""
    rng = random.Random(seed)
    directories = [""]
    for i in range(300):
        parent = rng.choice(directories)
        name = rng.choice(["src", "Docs", "LIB", "old.dir", "My Files", ".cache", "x"]) + str(i)
        path = (parent + "/" if parent else "") + name
        tree.dir(path)
        directories.append(path)
        if i % 37 == 0:
            tree.link(name, (parent + "/" if parent else "") + "link" + str(i))
    for i in range(1500):
        where = rng.choice(directories)
        name = rng.choice(["a", "Report", "DATA", "main", "_u"]) + str(i) + rng.choice(
            [".txt", ".TXT", ".c", ".h", ".bak", ""])
        tree.file((where + "/" if where else "") + name, size=rng.randrange(0, 5000))


class ReadAheadTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.drive = ws.Drive("R", self.tree.top)
        grow(self.tree)

    def tearDown(self):
        self.drive.remove()
        self.tree.cleanup()

    def run_with(self, readers, query):
        os.environ["VTQ_READ_AHEAD"] = readers
        try:
            return ws.run(query, answers="y")
        finally:
            del os.environ["VTQ_READ_AHEAD"]

    def test_readers_never_change_an_answer(self):
        for query in (["r:;*.txt"], ["r:\\;*.txt, *.c, *.h"], ["r:;*.*;[ByteCount]"]):
            alone = self.run_with("0", query)
            self.assertEqual(alone.status, 0, alone.stdout + alone.stderr)
            self.assertRegex(alone.stdout, r"\*- [1-9][\d,]* match\(es\) found")
            for readers in ("1", "2", "4"):
                ahead = self.run_with(readers, query)
                self.assertEqual(ahead.status, 0, ahead.stderr)
                # The running time is the one line allowed to differ.
                self.assertEqual([l for l in ahead.lines() if "Running time" not in l],
                                 [l for l in alone.lines() if "Running time" not in l],
                                 "%s with %s readers" % (query, readers))


if __name__ == "__main__":
    ws.main()
