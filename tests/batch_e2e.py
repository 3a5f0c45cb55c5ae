"""A template with #* runs one command per directory with all its matches: the files a batch
removes are exactly the matches whatever their names hold, a directory whose names do not fit
one line gets as many lines as it needs with every name in exactly one, and the room the
environment takes is left to it."""
import ast
import os
import resource
import subprocess
import sys
import unittest

from e2e_support import Tree, drive_env, main, query
import e2e_support

# Each would run "touch PWNED", split into several words or read as an option if a shell read
# it as code.
HOSTILE = [
    b"-rf", b"a b", b"$(touch PWNED)", b"x;y", b"new\nline", b"it's", b"*", b"-n x",
    b"`touch PWNED`", b"a|touch PWNED", b"tab\there", b'"q"', b"back\\slash", b"~x", b"#x",
]
MATCHES = [name + b".t" for name in HOSTILE] + [b"-rf"]
KEPT = [b"-rf.u", b"a b.u", b"keep", b".hidden.t"]

# Writes its arguments to a file of its own per run.
RECORDER = """#!%s -SE
import os, sys
for n in range(100000):
    try:
        fd = os.open(os.path.join(%r, "%%d.%%d" %% (os.getpid(), n)), os.O_WRONLY | os.O_CREAT | os.O_EXCL)
        break
    except FileExistsError:
        pass
os.write(fd, repr((os.getcwdb(), [os.fsencode(a) for a in sys.argv[1:]])).encode())
os.close(fd)
"""


def make_files(directory, names):
    os.makedirs(directory, exist_ok=True)
    for name in names:
        with open(os.path.join(os.fsencode(directory), name), "wb"):
            pass


def difference(got, want):
    """What differs between two lists of names, short enough to read (and to compute)."""
    missing, extra = sorted(set(want) - set(got)), sorted(set(got) - set(want))
    twice = len(got) - len(set(got))
    return "missing %d %r, extra %d %r, repeated %d" % (len(missing), missing[:3], len(extra),
                                                         extra[:3], twice)


def shown_lines(out, program):
    """The command lines shown, in order, each "\\n[PROGRAM ...]\\n"."""
    lines = []
    for piece in out.split("\n[" + program + " ")[1:]:
        lines.append(program + " " + piece.split("]\n", 1)[0])
    return lines


class BatchCommands(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("batch")
        self.records = Tree("records")
        self.saved_path = os.environ["PATH"]
        os.environ["PATH"] = self.records.top + ":" + self.saved_path
        with open(self.records.path("vtqrec"), "w") as f:
            f.write(RECORDER % (sys.executable, self.records.path("log")))
        os.chmod(self.records.path("vtqrec"), 0o755)
        os.mkdir(self.records.path("log"))

    def tearDown(self):
        os.environ["PATH"] = self.saved_path
        self.tree.cleanup()
        self.records.cleanup()

    def runs(self):
        """(directory, arguments) of every run of the recorder."""
        records = []
        for entry in os.listdir(self.records.path("log")):
            with open(os.path.join(self.records.path("log"), entry), "rb") as f:
                records.append(ast.literal_eval(f.read().decode()))
        return records

    def remaining(self):
        found = []
        for root, dirs, files in os.walk(os.fsencode(self.tree.top)):
            rel = os.path.relpath(root, os.fsencode(self.tree.top))
            found += [os.path.normpath(os.path.join(rel, f)) for f in files]
        return sorted(found)

    def test_rm_removes_exactly_the_matches_whatever_their_names(self):
        for where in ("", "sub", "sub/deeper", "my dir"):
            make_files(self.tree.path(where), MATCHES + KEPT)
        os.mkdir(self.tree.path("dir.t"))  # a directory is never a match
        r = query("*.t, -rf; [rm #*]", self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        expected = sorted(os.path.normpath(os.path.join(os.fsencode(w), k))
                          for w in ("", "sub", "sub/deeper", "my dir") for k in KEPT)
        self.assertEqual(self.remaining(), expected)
        self.assertTrue(os.path.isdir(self.tree.path("dir.t")))
        self.assertNotIn(b"PWNED", b"".join(self.remaining()))
        # One command per directory per spec: four for *.t, four for -rf.
        self.assertEqual(len(shown_lines(r.out, "rm")), 8, r.out)
        self.assertIn("*- %d match(es) found" % (4 * len(MATCHES)), r.out)
        self.assertNotIn("Cannot run", r.out)

    def test_every_name_arrives_once_as_one_argument_in_the_match_directory(self):
        make_files(self.tree.path("a"), MATCHES)
        make_files(self.tree.path("a/b"), [b"only.t"])
        r = query("*.t; [vtqrec -- #*]", self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        runs = sorted(self.runs())
        self.assertEqual(len(runs), 2, runs)
        here = os.fsencode(os.path.realpath(self.tree.path("a")))
        self.assertEqual(runs[0][0], here)
        self.assertEqual(runs[0][1][0], b"--")
        self.assertEqual(sorted(runs[0][1][1:]),
                         sorted(b"./" + n if n.startswith(b"-") else n
                                for n in MATCHES if n.endswith(b".t")))
        self.assertEqual(runs[1], (os.path.join(here, b"b"), [b"--", b"only.t"]))

    def test_many_long_names_are_split_and_each_is_handled_once(self):
        names = [("%04d %s.t" % (i, "n" * 200)).encode() for i in range(1500)]
        make_files(self.tree.path("big"), names)
        r = query("*.t; [vtqrec #*]", self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        runs = self.runs()
        self.assertGreaterEqual(len(runs), 3)  # 300 KB of names
        got = [a for _, args in runs for a in args]
        self.assertTrue(sorted(got) == sorted(names), difference(got, names))  # each once
        lines = shown_lines(r.out, "vtqrec")
        self.assertEqual(len(lines), len(runs))
        self.assertLessEqual(max(len(line.encode()) for line in lines), 131071)
        # In find order: the lines follow one another through the names.
        self.assertEqual(r.out.count("'0000 "), 1)
        self.assertLess(r.out.index("'0000 "), r.out.index("'1499 "))

    def test_the_environment_takes_its_room_from_the_lines(self):
        # With a stack of 512 KiB the kernel gives arguments and environment 128 KiB together;
        # a 100 KB variable leaves the lines less than a third of that.
        names = [("%04d-%s.t" % (i, "m" * 200)).encode() for i in range(1000)]
        make_files(self.tree.path("big"), names)
        env = drive_env({"C": self.tree.top})
        env["VTQ_BIG"] = "v" * 100000

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (512 * 1024, 512 * 1024))

        proc = subprocess.run([e2e_support.VTQ, "*.t; [rm #*]"], cwd=self.tree.top, env=env,
                              input=b"y", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=small_stack, timeout=120)
        out = proc.stdout.decode(errors="replace")
        self.assertEqual(proc.returncode, 0, out[-2000:] + proc.stderr.decode(errors="replace"))
        self.assertNotIn("Cannot run", out)
        self.assertTrue(self.remaining() == [], difference(self.remaining(), []))
        lines = shown_lines(out, "rm")
        self.assertGreaterEqual(len(lines), 8)
        self.assertLessEqual(max(len(line) for line in lines), 131072 - 100000)

    def test_a_batch_token_glued_quoted_hidden_or_beside_hash_one_is_refused(self):
        make_files(self.tree.path(""), [b"a.t"])
        for command, message in (
                ("rm '#*'", "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]"),
                ("rm x#*", "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]"),
                # The shell would build a command of its own from it, or skip it.
                ("rm $(echo #*)",
                 "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]"),
                ("rm `ls #* `", "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]"),
                ("rm x # #*", "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]"),
                ("mv #* #1.old",
                 "Use #1 (a command per file) or #* (a command per directory), not both")):
            r = query("*.t; [%s]" % command, self.tree.top, {"C": self.tree.top})
            self.assertEqual(r.status, 1, command)
            self.assertIn("\n\nError in Dos Command!\n" + message + "\n", r.out, command)
            self.assertNotIn("Proceed with scan", r.out, command)
            self.assertEqual(self.remaining(), [b"a.t"], command)



def make_empty_files(directory, count):
    """`count` empty files 0, 1, 2, ... without a process per file: short names, for which the
    pointer the kernel charges for each word is most of what the word costs."""
    for i in range(count):
        os.close(os.open(os.path.join(directory, str(i)), os.O_WRONLY | os.O_CREAT, 0o644))


class LinesTheKernelCanStart(unittest.TestCase):
    """Lines of many short names, where the pointer the kernel charges for each word is most of
    what a word costs: every line starts, or is split until it does, and a name that cannot
    start even alone is said to."""

    def setUp(self):
        self.tree = Tree("kernel")

    def tearDown(self):
        self.tree.cleanup()

    def vtq(self, command, stack, variables, top=None):
        env = drive_env({"C": top or self.tree.top})
        env.update(variables)

        def limits():
            resource.setrlimit(resource.RLIMIT_STACK, (stack, resource.getrlimit(
                resource.RLIMIT_STACK)[1]))

        proc = subprocess.run([e2e_support.VTQ, ".; *; [%s]" % command], cwd=self.tree.top,
                              env=env, input=b"y", stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=limits, timeout=300)
        return (proc.returncode, proc.stdout.decode(errors="replace"),
                proc.stderr.decode(errors="replace"))

    def assert_all_removed(self, status, out, err):
        self.assertEqual(status, 0, out[-1500:] + err[-1500:])
        self.assertNotIn("Cannot run", out)
        self.assertEqual(os.listdir(self.tree.top), [])

    def assert_sized_right(self, out, count):
        """Each name shown once: no line was too long to start and tried again in halves."""
        shown = [word for line in shown_lines(out, "rm") for word in line.split()[1:]]
        self.assertEqual(len(shown), count)

    def test_beside_a_big_environment_every_file_is_removed(self):
        # 2 MiB for arguments and environment, 1.8 MB of it the environment's: the words of
        # each line cost about 14 bytes a name, not the 6 of its text.
        make_empty_files(self.tree.top, 50000)
        big = {"VTQ_BIG%02d" % i: "v" * 120 * 1024 for i in range(15)}
        status, out, err = self.vtq("rm #*", 8 << 20, big)
        self.assert_all_removed(status, out, err)
        self.assertNotIn("Argument list too long", err)
        self.assert_sized_right(out, 50000)

    def test_with_a_small_stack_every_file_is_removed(self):
        # A stack of 512 KiB leaves the kernel's least argument space, 128 KiB.
        make_empty_files(self.tree.top, 20000)
        status, out, err = self.vtq("rm #*", 512 << 10, {})
        self.assert_all_removed(status, out, err)
        self.assertNotIn("Argument list too long", err)
        self.assert_sized_right(out, 20000)

    def test_lines_a_shell_could_not_start_its_program_for_are_split_until_it_can(self):
        # The shell gives rm the 50 KB of $VTQ_PAD besides the names, which vtq cannot see: rm
        # cannot start ("Argument list too long", status 126) until the lines are a half or a
        # quarter as long, and then every file goes.
        make_empty_files(self.tree.top, 20000)
        status, out, err = self.vtq('rm #* "$VTQ_PAD"', 512 << 10, {"VTQ_PAD": "p" * 50000})
        self.assertIn("Argument list too long", err)  # the shell's own word for the first lines
        self.assertEqual(status, 0, out[-1500:] + err[-1500:])
        self.assertNotIn("Cannot run", out)
        self.assertEqual(os.listdir(self.tree.top), [])

    def test_a_name_that_cannot_start_even_alone_is_said_to(self):
        # The environment leaves no room for any line at all: each name is refused on its own
        # and the status is 1.
        for name in ("a.t", "b.t"):
            self.tree.file(name)
        status, out, err = self.vtq("rm #*", 512 << 10, {"VTQ_BIG": "v" * 124000})
        self.assertEqual(status, 1, out + err)
        self.assertIn("\n[rm a.t]\n!! Cannot run: [rm a.t]!!\n", out)
        self.assertIn("\n[rm b.t]\n!! Cannot run: [rm b.t]!!\n", out)
        self.assertIn("vtq: cannot run rm a.t: the line takes more than the 0 bytes a command "
                      "line can have here, with a pointer for each word\n", err)
        self.assertEqual(sorted(os.listdir(self.tree.top)), ["a.t", "b.t"])

if __name__ == "__main__":
    main()
