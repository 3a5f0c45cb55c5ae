"""bench/make-tree, the benchmarks' tree: the same options give the same tree, its one-line
fingerprint tells the truth about the tree it made, and vtq's byte count over it is what
bench/run-bench expects of vtq (the *.txt files with the links to files added)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_support as e2e

MAKE_TREE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "bench",
                         "make-tree")


def make_tree(path, *options):
    done = subprocess.run([sys.executable, MAKE_TREE, path] + list(options),
                          capture_output=True, text=True, timeout=120)
    return done


def facts(line):
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line)}


def inventory(top):
    """Every entry below `top`: its relative path, and its size or its link's target."""
    found = []
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, top)
            if os.path.islink(path):
                found.append((rel, "->" + os.readlink(path)))
            elif os.path.isdir(path):
                found.append((rel, "dir"))
            else:
                found.append((rel, os.path.getsize(path)))
    return sorted(found)


class MakeTree(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vtq-bench-tree-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def tree(self, name, *options):
        path = os.path.join(self.work, name)
        done = make_tree(path, *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(done.stdout.splitlines()), 1, done.stdout)
        return path, done.stdout

    def test_the_same_options_give_the_same_tree_and_another_seed_another(self):
        first, line = self.tree("one", "--files", "400", "--dirs", "40")
        second, again = self.tree("two", "--files", "400", "--dirs", "40")
        self.assertEqual(line, again)
        self.assertEqual(inventory(first), inventory(second))
        _, other = self.tree("three", "--files", "400", "--dirs", "40", "--seed", "2")
        self.assertNotEqual(line, other)

    def test_the_fingerprint_counts_the_tree_it_made(self):
        top, line = self.tree("t", "--files", "400", "--dirs", "40")
        f = facts(line)
        files = dirs = total = txt = txt_bytes = links = 0
        for root, names, entries in os.walk(top):
            rel = os.path.relpath(root, top)
            hidden = any(part.startswith(".") for part in rel.split(os.sep) if part != ".")
            dirs += 1
            for name in names + entries:
                path = os.path.join(root, name)
                if os.path.islink(path):
                    links += 1
                elif os.path.isfile(path):
                    size = os.path.getsize(path)
                    files += 1
                    total += size
                    if name.lower().endswith(".txt") and not name.startswith(".") and not hidden:
                        txt += 1
                        txt_bytes += size
        self.assertEqual((f["files"], f["dirs"], f["total_bytes"]), (files, dirs, total))
        self.assertEqual((f["txt_files"], f["txt_bytes"]), (txt, txt_bytes))
        self.assertEqual(links, 8)  # four to files, two to directories, the loop, the dangling
        self.assertGreater(f["total_bytes"], 5 * (4 << 30))  # five files over 4 GiB
        # What run-bench checks vtq's byte count against: links to files count as their targets.
        result = e2e.run(["t:\\; *.txt; [ByteCount]"], top, {"T": top}, answers=b"y")
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual(e2e.summary(result),
                         (f["txt_files_links"], "{:,}".format(f["txt_bytes_links"])))

    def test_a_directory_that_is_not_empty_is_refused(self):
        top = os.path.join(self.work, "full")
        os.makedirs(top)
        open(os.path.join(top, "x"), "w").close()
        done = make_tree(top, "--files", "10", "--dirs", "2")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not empty", done.stderr)
        self.assertEqual(os.listdir(top), ["x"])


if __name__ == "__main__":
    e2e.main()
