"""A match's command gets each found name as exactly one argument, whatever the name holds and
however the template quotes "#1", and nothing else runs; a command that is one plain program is
started the same way with or without the shell in between."""
import ast
import os
import sys
import unittest

from e2e_support import Tree, main, query

# Every name ends in ".t" for the spec "*.t". Each would run "touch PWNED" or split into several
# words if a shell read it as code.
HOSTILE = [
    b"plain.t", b"my file.t", b"tab\there.t", b"it's.t", b'say "hi".t', b"$(touch PWNED).t",
    b"`touch PWNED`.t", b"a;touch PWNED.t", b"a|touch PWNED.t", b"a&touch PWNED&.t", b"!x.t",
    b"*.t", b"back\\slash.t", b"new\ntouch PWNED.t", b"-n.t", b"\xff\xfe\x80.t", b"~x.t",
    b"#x.t", b"{a,b}.t", b"'$(touch PWNED)'.t", b'"$(touch PWNED)".t', b"x\\'$(touch PWNED).t",
    b'\\"`touch PWNED`\\".t', b"%PATH%.t", b"x" * 253 + b".t", b"x;touch PWNED2.t",
    b"a)(touch PWNED).t", b"<in >out.t", b"x[$(touch PWNED)].t",
]

# The recorder writes its arguments, environment and directory to a file of its own per run.
RECORDER = """#!%s -SE
import os, sys
record = (
    [os.fsencode(a) for a in sys.argv[1:]],
    sorted(os.environb.items()),
    os.getcwdb(),
)
for n in range(1000):
    try:
        fd = os.open(os.path.join(%r, "%%d.%%d" %% (os.getpid(), n)), os.O_WRONLY | os.O_CREAT | os.O_EXCL)
        break
    except FileExistsError:
        pass
os.write(fd, repr(record).encode())
os.close(fd)
"""


def guarded(name):
    """The name as a word of its own: "./" keeps a leading "-" from reading as an option."""
    return b"./" + name if name.startswith(b"-") else name


# Template (REC stands for the recorder) -> the arguments it must receive for a name.
TEMPLATES = [
    ("REC #1", lambda n: [guarded(n)]),
    ("REC '#1'", lambda n: [guarded(n)]),
    ('REC "#1"', lambda n: [guarded(n)]),
    ("REC x#1y", lambda n: [b"x" + n + b"y"]),
    ("REC 'x#1y'", lambda n: [b"x" + n + b"y"]),
    ('REC "x#1y"', lambda n: [b"x" + n + b"y"]),
    ("REC #1 #1.old", lambda n: [guarded(n), guarded(n) + b".old"]),
    ("REC '#1' 'backup/#1'", lambda n: [guarded(n), b"backup/" + n]),
    ("REC \"a'#1'b\" 'c\"#1\"d'", lambda n: [b"a'" + n + b"'b", b'c"' + n + b'"d']),
    ("REC '#1'\"#1\"#1", lambda n: [guarded(n) + n + n]),
    ("REC \\##1", lambda n: [b"#" + n]),
    # The same through the shell: a pipe and a list are no simple commands.
    ('REC "#1" | cat', lambda n: [guarded(n)]),
    ("REC '#1' x && true", lambda n: [guarded(n), b"x"]),
]

# "#1" after each operator character, in the user's quotes and outside them -> the argument lists
# of the runs of REC it must make for a name.
AFTER_OPERATORS = [
    ('REC "x;#1"', lambda n: [[b"x;" + n]]),
    ("REC 'a|#1'", lambda n: [[b"a|" + n]]),
    ("REC \"a&#1\" 'b<#1' \"c>#1\"", lambda n: [[b"a&" + n, b"b<" + n, b"c>" + n]]),
    ("REC \"(#1)\" '(#1)'", lambda n: [[b"(" + n + b")"] * 2]),
    ("REC \"x\n#1\" 'y\n#1'", lambda n: [[b"x\n" + n, b"y\n" + n]]),
    ("REC x;REC #1", lambda n: [[b"x"], [guarded(n)]]),
    ("REC x|REC #1", lambda n: [[b"x"], [guarded(n)]]),
    ("REC x&&REC #1&wait", lambda n: [[b"x"], [guarded(n)]]),
    ("REC x\nREC #1", lambda n: [[b"x"], [guarded(n)]]),
    ("(REC #1)", lambda n: [[guarded(n)]]),
    ("(REC \"(#1)\")", lambda n: [[b"(" + n + b")"]]),
    ('REC "x>#1" <#1', lambda n: [[b"x>" + n]]),
]


class CommandNames(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("names")
        self.records = Tree("records")
        os.mkdir(self.tree.path("sub"))
        for name in HOSTILE:
            with open(os.path.join(os.fsencode(self.tree.path("sub")), name), "wb"):
                pass
        # On PATH by a bare name, so that a simple command starts it without the shell.
        self.recorder = self.records.path("vtqrec")
        self.saved_path = os.environ["PATH"]
        os.environ["PATH"] = self.records.top + ":" + self.saved_path
        with open(self.recorder, "w") as f:
            f.write(RECORDER % (sys.executable, self.records.path("log")))
        os.chmod(self.recorder, 0o755)
        os.mkdir(self.records.path("log"))

    def tearDown(self):
        os.environ["PATH"] = self.saved_path
        self.tree.cleanup()
        self.records.cleanup()

    def run_template(self, template, status=0):
        for entry in os.listdir(self.records.path("log")):
            os.remove(os.path.join(self.records.path("log"), entry))
        command = template.replace("REC", "vtqrec")
        r = query("*.t; [%s]" % command, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, status, template + "\n" + r.out + r.err)
        records = []
        for entry in os.listdir(self.records.path("log")):
            with open(os.path.join(self.records.path("log"), entry), "rb") as f:
                records.append(ast.literal_eval(f.read().decode()))
        return r, records

    def assert_nothing_else_ran(self, where):
        self.assertEqual(sorted(os.listdir(os.fsencode(self.tree.path("sub")))), sorted(HOSTILE),
                         where)
        self.assertEqual(os.listdir(self.tree.top), ["sub"], where)
        self.assertEqual(sorted(os.listdir(self.records.top)), ["log", "vtqrec"], where)

    def test_every_name_arrives_as_one_argument_in_any_quoting(self):
        for template, expected in TEMPLATES:
            r, records = self.run_template(template)
            self.assertEqual(sorted(args for args, _, _ in records),
                             sorted(expected(n) for n in HOSTILE), template)
            self.assertEqual(r.out.count("\n[vtqrec "), len(HOSTILE), template)
            self.assert_nothing_else_ran(template)

    def test_a_name_after_an_operator_stays_one_argument(self):
        for template, expected in AFTER_OPERATORS:
            _, records = self.run_template(template)
            self.assertEqual(sorted(args for args, _, _ in records),
                             sorted(a for n in HOSTILE for a in expected(n)), template)
            self.assert_nothing_else_ran(template)

    def test_a_quote_left_open_lets_no_name_out(self):
        for template in ["REC '#1", 'REC "#1', "REC 'x' '#1"]:
            _, records = self.run_template(template)
            self.assertEqual(records, [], template)
            self.assert_nothing_else_ran(template)

    def test_a_name_where_its_quoting_is_not_followed_runs_only_when_plain(self):
        template = 'REC "$(printf %s #1)"'
        r, records = self.run_template(template, status=1)  # a command not run fails the run
        plain = [b"plain.t", b"%PATH%.t", b"x" * 253 + b".t"]
        self.assertEqual(sorted(args for args, _, _ in records), sorted([n] for n in plain))
        self.assertIn("\n[vtqrec \"$(printf %s my file.t)\"]\n!! Cannot run: [", r.out)
        self.assertIn("vtq: cannot run vtqrec \"$(printf %s my file.t)\": #1 stands where no "
                      "quoting keeps this name one word\n", r.err)
        self.assertEqual(r.err.count("vtq: cannot run "), len(HOSTILE) - len(plain), r.err)
        self.assert_nothing_else_ran(template)

    def test_the_program_sees_the_same_with_and_without_the_shell(self):
        # "exec" is a builtin: that line always goes through the shell.
        env_extra = {"VTQ-NOT-A-NAME": "x", "PWD": "/nowhere"}
        saved = {k: os.environ.get(k) for k in env_extra}
        os.environ.update(env_extra)
        try:
            _, direct = self.run_template("REC '#1' x")
            _, through_shell = self.run_template("exec REC '#1' x")
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        self.assertEqual(len(direct), len(HOSTILE))
        self.assertEqual(sorted(direct), sorted(through_shell))
        _, env, cwd = direct[0]
        self.assertIn((b"PWD", cwd), env)
        self.assertNotIn(b"VTQ-NOT-A-NAME", dict(env))


# Writes the name it was started by and its arguments to LOG, a line per run.
FOUND_PROGRAM = """#!/bin/sh
printf '%%s\\n' "${0##*/} $*" >> %s
"""


class ProgramWord(unittest.TestCase):
    """A found file named like a program on PATH, or like a shell builtin, is the one that runs
    where "#1" or "#*" is the program word."""

    def setUp(self):
        self.tree = Tree("program")
        self.out = Tree("program-log")
        self.log = self.out.path("log")
        for name in ["true", "ls", "my prog", "-n"]:
            self.tree.file("sub/" + name, data=FOUND_PROGRAM % self.log, mode=0o755)

    def tearDown(self):
        self.tree.cleanup()
        self.out.cleanup()

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return sorted(f.read().splitlines())

    def test_the_found_file_runs_not_the_program_of_that_name(self):
        for template, shown, logged in [
                ("#1 a", "[./true a]", ["-n a", "ls a", "my prog a", "true a"]),
                ("cd .;#1", "[cd .;./'my prog']", ["-n ", "ls ", "my prog ", "true "]),
                ("#* x", "[./-n ls 'my prog' true x]", ["-n ls my prog true x"]),
        ]:
            if os.path.exists(self.log):
                os.remove(self.log)
            r = query("*; [%s]" % template, self.tree.top, {"C": self.tree.top})
            self.assertEqual(r.status, 0, template + "\n" + r.out + r.err)
            self.assertIn("\n" + shown + "\n", r.out, template)
            self.assertEqual(self.logged(), logged, template)

    def test_an_argument_still_names_the_file_and_a_glued_name_stays(self):
        r = query("*; [echo #1 x#1 >> %s]" % self.log, self.tree.top, {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(self.logged(), ["./-n x-n", "ls xls", "my prog xmy prog", "true xtrue"])


if __name__ == "__main__":
    main()
