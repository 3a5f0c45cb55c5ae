"""A tree that other processes change while vtq walks it: a directory removed before its turn is
passed by with its reason and the rest is still searched; an ancestor moved away is still the
directory the walk holds, one it let go of and cannot find again ends that walk, and nothing is
ever listed or run in a directory the walk did not name."""
import os
import unittest

import e2e_support as e
from e2e_support import Tree, query

# The command of the deep-move case: records where it ran, and at the deepest match moves the
# tree away beneath the walk and plants a lookalike where it stood.
ACT = """#!/bin/sh
echo "$1 $(pwd -P)" >> %(top)s/ran.log
if [ "$1" = deep.txt ]; then
  mv %(top)s/d1/d2/d3 %(top)s/elsewhere
  mv %(top)s/d1 %(top)s/d1-renamed
  mkdir -p %(top)s/d1/d2/zz
  touch %(top)s/d1/d2/zz/planted.txt
fi
"""


class LiveTree(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("live")

    def tearDown(self):
        self.tree.cleanup()

    def test_a_command_that_removes_a_later_sibling_leaves_the_rest_searched(self):
        for d in "abcd":
            self.tree.file("%s/%s.txt" % (d, d), 1)
        r = query('*.txt; [sh -c "rm -rf ../c; echo found #1"]', self.tree.top,
                  {"C": self.tree.top})
        self.assertEqual(r.status, 1, r.out + r.err)
        self.assertEqual([l for l in r.lines if l.startswith("found ")],
                         ["found a.txt", "found b.txt", "found d.txt"])
        self.assertEqual(r.err, "vtq: cannot enter %s: No such file or directory\n" %
                         self.tree.path("c"))
        self.assertNotIn("Cannot Switch", r.out)  # standard output as if c had never been
        self.assertIn("*- 3 match(es) found", r.out)

    def test_a_directory_replaced_by_another_before_its_turn_is_passed_by(self):
        for d in "abcd":
            self.tree.file("%s/%s.txt" % (d, d), 1)
        # The old c is kept (moved aside), so that its inode cannot be given to the new one.
        swap = "mv ../c ../c.old && mkdir ../c && touch ../c/planted.txt"
        r = query('*.txt; [sh -c "test #1 != a.txt || (%s); echo found #1"]' % swap,
                  self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 1, r.out + r.err)
        self.assertEqual([l for l in r.lines if l.startswith("found ")],
                         ["found a.txt", "found b.txt", "found d.txt"])
        self.assertEqual(r.err, "vtq: cannot enter %s: moved or replaced while it was searched\n"
                         % self.tree.path("c"))

    def test_a_listing_after_the_tree_changed_is_the_listing_of_what_is_there(self):
        # The same removal seen by a listing: run once with c, once after removing it by hand.
        for d in "abcd":
            self.tree.file("%s/%s.txt" % (d, d), 1)
        self.tree.file("c/sub/s.txt", 1)
        before = query("*.txt", self.tree.top, {"C": self.tree.top})
        self.assertEqual(len(e.listing(before)), 5)
        os.system("rm -rf '%s'" % self.tree.path("c"))
        after = query("*.txt", self.tree.top, {"C": self.tree.top})
        self.assertEqual(e.listing(after), [l for l in e.listing(before) if "C:\\c" not in l])

    def run_deep_move(self, depth, later=False):
        deep = "/".join("d%d" % i for i in range(1, depth + 1))
        self.tree.file(deep + "/deep.txt", 1)
        self.tree.file("d1/d2/zz/after.txt", 1)  # beside d3, reached only by climbing back
        if later:
            self.tree.file("z/later.txt", 1)  # after the moved d1, in the root the walk holds
        act = self.tree.file("act.sh", data=ACT % {"top": self.tree.top}, mode=0o755)
        r = query("c:\\; *.txt; [sh %s #1]" % act, self.tree.top, {"C": self.tree.top})
        with open(self.tree.path("ran.log")) as f:
            ran = f.read().splitlines()
        return r, ran, os.path.realpath(self.tree.path(deep))

    def test_ancestors_moved_during_a_command_are_still_the_directories_walked(self):
        # Twelve levels down the walk still holds every directory above: it goes on in the d2
        # it entered, now below d1-renamed, and never in the lookalike planted where it stood.
        r, ran, real_deep = self.run_deep_move(12)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(ran, ["deep.txt " + real_deep,
                               "after.txt " + os.path.realpath(self.tree.path("d1-renamed/d2/zz"))])
        self.assertNotIn("planted.txt", r.out)
        self.assertEqual(r.err, "")

    def test_an_ancestor_moved_while_let_go_is_passed_by_and_the_walk_goes_on(self):
        # Forty levels down the walk has let go of d1 and d2: to climb back to d2 it must find
        # them again by name, finds another d1 there, passes that part by rather than run
        # anything in the lookalike, and goes on with the rest of the root.
        r, ran, real_deep = self.run_deep_move(40, later=True)
        self.assertEqual(r.status, 1, r.out + r.err)
        self.assertEqual(ran, ["deep.txt " + real_deep,
                               "later.txt " + os.path.realpath(self.tree.path("z"))])
        self.assertNotIn("Cannot Switch", r.out)
        self.assertEqual(r.err, "vtq: cannot enter %s/d1: moved or replaced while it was searched\n"
                         % self.tree.top)
        self.assertNotIn("planted.txt", r.out)

if __name__ == "__main__":
    e.main()
