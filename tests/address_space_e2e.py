#!/usr/bin/env python3
"""A search within a limit of address space (RLIMIT_AS, as prlimit --as sets it) with reader
threads on: the readers take only what fits beside the walk, and the run says exactly what the
plain walk (VTQ_READ_AHEAD=0) says, from the lowest limit the plain walk survives on. Sanitizer
builds reserve far more address space than any such limit allows, so they skip these tests."""
import re
import resource
import subprocess
import unittest

import e2e_support as e
from e2e_support import Tree, drive_env
from out_of_memory_e2e import sanitized_build

MiB = 1 << 20
FAN = 15  # directories per level, three levels: 3,375 directories below the top


def build(tree):
    """FAN**3 leaf directories with three files each, long names among them, and a file in every
    directory above them."""
    for a in range(FAN):
        tree.file("a%02d/top %02d.txt" % (a, a), a)
        for b in range(FAN):
            tree.file("a%02d/b%02d/mid.TXT" % (a, b), b)
            for c in range(FAN):
                leaf = "a%02d/b%02d/c%02d/" % (a, b, c)
                tree.file(leaf + "one.txt", 1)
                tree.file(leaf + "a rather long name for a file, to take some room.txt", 2)
                tree.file(leaf + "other.c", 3)


def run(text, tree, readers, limit=None):
    """(status, stdout without the running time, stderr) of vtq on drive T answering y, under an
    address-space limit of `limit` bytes when given, with `readers` reader threads (None: as vtq
    chooses)."""
    env = drive_env({"T": tree.top})
    env.pop("VTQ_READ_AHEAD", None)
    env["VTQ_READ_AHEAD_STATS"] = "1"
    if readers is not None:
        env["VTQ_READ_AHEAD"] = str(readers)

    def limit_address_space():
        if limit is not None:
            hard = resource.getrlimit(resource.RLIMIT_AS)[1]
            resource.setrlimit(resource.RLIMIT_AS, (limit, hard))

    proc = subprocess.run([e.VTQ, text], cwd=tree.top, env=env, input=b"y",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=limit_address_space, timeout=120)
    out = proc.stdout.decode("utf-8", errors="surrogateescape")
    kept = "".join(l for l in out.splitlines(True) if not l.startswith("*- Running time:"))
    return proc.returncode, kept, proc.stderr.decode(errors="replace")


def complaints(err):
    """Standard error less the read-ahead's own line."""
    return "".join(l for l in err.splitlines(True) if not l.startswith("vtq: read-ahead: "))


def prepared_by_readers(err):
    found = re.search(r"read-ahead: (\d+) directories prepared by readers", err)
    return int(found.group(1)) if found else 0


class AddressSpaceLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = Tree("address-space")
        build(cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()

    def setUp(self):
        if sanitized_build():
            self.skipTest("sanitizer build")

    def lowest_plain_limit(self, text):
        """The lowest limit, in steps of a megabyte, at which the plain walk runs `text` as it
        does without a limit."""
        unlimited = run(text, self.tree, 0)
        for limit in range(4 * MiB, 64 * MiB, MiB):
            if run(text, self.tree, 0, limit)[:2] == unlimited[:2]:
                return limit
        self.fail("the plain walk needs 64 MB or more")

    def test_count_and_listing_with_readers_say_what_the_plain_walk_says(self):
        for label, text in (("count", "t:\\; *.txt; [ByteCount]"), ("list", "t:\\; *.txt")):
            plain = run(text, self.tree, 0)
            self.assertEqual((plain[0], complaints(plain[2])), (0, ""), plain[1][-500:])
            lowest = self.lowest_plain_limit(text)
            limits = [lowest, lowest + 2 * MiB, 40 * MiB, 60 * MiB, 150 * MiB, 400 * MiB]
            for limit in sorted(set(limits)):
                # Which thread finds the room taken varies from run to run: a few runs each.
                for readers, attempt in ((r, a) for r in (None, 12, 32) for a in range(3)):
                    with self.subTest(mode=label, limit_mb=limit / MiB, readers=readers,
                                      attempt=attempt):
                        status, out, err = run(text, self.tree, readers, limit)
                        self.assertEqual(status, 0, out[-300:] + err)
                        self.assertEqual(out, plain[1])
                        self.assertEqual(complaints(err), "")
                        if readers is not None and limit >= 60 * MiB:
                            # The readers are not merely left out: they read the tree.
                            self.assertGreater(prepared_by_readers(err), 0, err)

    def test_a_tiny_count_with_many_readers_within_limits_their_stacks_and_arenas_outgrew(self):
        # Twelve readers with a stack and a malloc arena each once took 150 to 350 MB of
        # address space before they read anything; most runs ended out of memory.
        tiny = Tree("address-space-tiny")
        try:
            for name, size in (("a.txt", 1), ("b.txt", 2), ("c.txt", 3)):
                tiny.file(name, size)
            for limit in (150 * MiB, 210 * MiB, 280 * MiB, 350 * MiB):
                for attempt in range(5):
                    with self.subTest(limit_mb=limit / MiB, attempt=attempt):
                        status, out, err = run("t:\\; *; [ByteCount]", tiny, 12, limit)
                        self.assertEqual(status, 0, out[-300:] + err)
                        self.assertIn("*- 3 match(es) found occupying 6 bytes", out)
        finally:
            tiny.cleanup()


if __name__ == "__main__":
    e.main()
