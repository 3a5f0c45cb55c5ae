"""Every example of README.md, the man page and the POSIX help pages, run as written on one small
fixture tree (drives A to J and Z mapped to its folders, vtq started in drive C, the prompt
answered from a pipe), with what it must do: the names it lists, the bytes it counts, the files a
command removes or writes. Rows with `new=` describe behaviour that lands with this release's
other changes: hints on standard error, `#1` as the program word, `#*` refused inside `$(...)` and
comments, roots that go on after one that cannot be entered, range letters passed over in
silence, device names never handed to a command, directories never read-only.
A guard reads the examples out of the documents and fails on any the table does not hold; the
examples for cmd.exe are run under Wine (tests/wine/doc_examples_wine.py)."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import e2e_support as e2e

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The fixture: drive folders a..j and z, media/ for copies, usb/ for the mounted stick. Every
# file name is unique, so that a listing's names say which files were found.
FIXTURE = {
    "c/tool.exe": b"x" * 10,
    "c/bin/run.EXE": b"",
    "c/notes.txt": b"",
    "c/doc.md": b"",
    "c/setup.bat": b"",
    "c/win31.emt": b"",
    "c/win.emt": b"",
    "c/start.gif": b"",
    "c/cmd.com": b"",
    "c/old.bak": b"",
    "c/logs": b"",
    "c/app.log": b"",
    "c/tmp/a.tmp": b"",
    "c/pics/cat.gif": b"x" * 100,
    "c/pics/dog.bmp": b"x" * 200,
    "c/src/main.c": b"",
    "c/src/main.h": b"",
    "c/src/readme.txt": b"",
    "c/projects/p.txt": b"",
    "c/gifs/g.gif": b"",
    "c/games/cg.gif": b"",
    "c/My Projects/plan.txt": b"",
    "c/My Projects/src/x.c": b"",
    "c/My Projects/src/x.h": b"",
    "d/d.exe": b"",
    "d/x.bak": b"",
    "d/sub/y.tmp": b"",
    "d/work/w.txt": b"",
    "d/fun/f.gif": b"",
    "e/e.exe": b"",
    "a/a.exe": b"",
    "a/a.com": b"",
    "a/pix.gif": b"x" * 1000,
    "a/pix.bmp": b"x" * 20,
    "a/games/q.gif": b"",
    "b/b.exe": b"",
    "b/b.GIF": b"x" * 3,
    "b/fun/fun.gif": b"",
    "g/g.bat": b"",
    "h/h.com": b"",
    "i/i.exe": b"",
    "j/j.exe": b"",
    "z/z.gif": b"x" * 5,
    "z/z.bmp": b"x" * 7,
    "usb/book.pdf": b"",
    "media/pictures/": None,
    "media/floppy/": None,
}
DRIVES = "abcdefghijz"


class Row:
    """One example: `doc` as the document shows it; `run` the shell line or the argument words
    that run it (the doc itself when None); what it must list, count, remove or write; `new`
    names the behaviour of this release a row expects."""

    def __init__(self, doc, run=None, listed=None, count=None, bytes=None, removed=(),
                 written=(), kept=(), answers=b"y", status=0, stdout=(), stderr=(), new=None,
                 cwd="c", words=False, extra=None, unmapped="", modes=None):
        self.doc, self.run, self.listed, self.count, self.bytes = doc, run, listed, count, bytes
        self.removed, self.written, self.kept = removed, written, kept
        self.answers, self.status, self.stdout, self.stderr = answers, status, stdout, stderr
        self.new, self.cwd, self.words = new, cwd, words
        self.extra, self.unmapped, self.modes = extra or {}, unmapped, modes or {}


EXE_ON_C = {"tool.exe", "run.EXE"}
ROWS = [
    # README.md
    Row("cmake --workflow --preset release && build/release/vtq '*.md'", run="vtq '*.md'",
        listed={"doc.md"}),
    Row("vtq '*.exe'", listed=EXE_ON_C),
    Row("vtq '*.bat, *.exe, win??.emt, s*.gif'",
        listed=EXE_ON_C | {"setup.bat", "win31.emt", "win.emt", "start.gif"}),
    Row("vtq 'c,d,e; *.exe'", listed=EXE_ON_C | {"d.exe", "e.exe"}),
    Row("vtq 'a,b, h-j; *.exe, *.com'",
        listed={"a.exe", "b.exe", "i.exe", "j.exe", "a.com", "h.com"}),
    Row("vtq 'c:\\src; *.c, *.h'", listed={"main.c", "main.h"}),
    Row("vtq '.; *.txt'", cwd="c/projects", listed={"p.txt"}),
    Row("vtq 'c,d; *.bak, *.tmp; [rm #1]'", removed={"c/old.bak", "c/tmp/a.tmp", "d/x.bak",
                                                      "d/sub/y.tmp"}, kept={"c/notes.txt"},
        stdout=("[rm old.bak]",)),
    Row("vtq 'c,d; *.bak, *.tmp; [rm #*]'", removed={"c/old.bak", "c/tmp/a.tmp", "d/x.bak",
                                                      "d/sub/y.tmp"}, kept={"c/notes.txt"}),
    Row("vtq 'c; *.gif, *.bmp; [ByteCount]'", count=5, bytes="300"),
    Row("cd ~/'My Projects' && vtq '.; *.txt'", listed={"plan.txt"},
        stdout=("Will search : C:\\MY PROJECTS",)),
    Row("vtq '.\\src; *.c, *.h'", cwd="c/My Projects", listed={"x.c", "x.h"}),
    # The man page
    Row("vtq '*.md'", listed={"doc.md"}),
    Row("vtq 'logs, src; *.log; [rm #1]'", answers=b"n", kept={"c/logs", "c/app.log"},
        stdout=("Looking for : LOGS, SRC",),
        stderr=('vtq: note: "*.log; " before "[" is not part of the query',), new="hints"),
    Row("vtq 'c:\\projects; *.txt'", listed={"p.txt"}),
    Row("vtq 'c:\\games, d:\\fun; *.gif'", listed={"cg.gif", "f.gif"}),
    Row("vtq '*.gif; [cp #1 /media/pictures/]'", run="vtq '*.gif; [cp #1 {top}/media/pictures/]'",
        written={"media/pictures/start.gif", "media/pictures/cat.gif", "media/pictures/g.gif",
                 "media/pictures/cg.gif"}),
    Row("vtq 'z; *.gif, *.bmp; [bytecount]'", count=2, bytes="12"),
    Row("vtq --version", stdout=("vtq ",)),
    Row("printf y | VTQ_DRIVE_D=/mnt/usb vtq 'd; *.pdf'",
        run="printf y | VTQ_DRIVE_D={top}/usb vtq 'd; *.pdf'", listed={"book.pdf"}),
    Row("printf y | vtq '*.md'", listed={"doc.md"}, answers=b""),
    Row("vtq '*.md' < /dev/null", answers=b"", stdout=("Proceed with scan",), count=None,
        listed=set()),
    # README.md's prose: #1 as the program word, #* where the shell would not keep it a word
    Row("'*.sh; [#1 --check]'", run="vtq '*.sh; [#1 --check]'", written={"c/ran"},
        stdout=("[./build.sh --check]",), new="program word"),
    Row("[echo $(echo #*)]", run="vtq '*.txt; [echo $(echo #*)]'", status=1,
        stdout=("#* must stand alone as a word",), new="#* in $(...)"),
    Row("[echo x # #*]", run="vtq '*.txt; [echo x # #*]'", status=1,
        stdout=("#* must stand alone as a word",), new="#* in a comment"),
    # What the README and the man page say of roots, device names and read-only trees
    Row("!! Cannot Switch to: [D:\\]!!", run="vtq 'd,c; *.md'", unmapped="d", status=1,
        listed={"doc.md"}, stdout=("!! Cannot Switch to: [D:\\]!!",), new="roots go on"),
    Row("d-f", run="vtq 'k-m,c; *.md'", listed={"doc.md"}, new="range letters in silence"),
    # Only Windows takes them for devices (the Wine table refuses them); here they are names.
    Row("nul.txt, aux.c", run="vtq 'c:\\dev; *.*; [cat #1]'",
        extra={"c/dev/nul.txt": b"n", "c/dev/AUX.c": b"a", "c/dev/plain.txt": b"ok"},
        stdout=("[cat nul.txt]\nn", "[cat AUX.c]\na", "[cat plain.txt]\nok")),
    Row("mode 0555", run="vtq 'c:\\ro; *.txt'", extra={"c/ro/sub/r.txt": b""},
        modes={"c/ro/sub": 0o555, "c/ro": 0o555}, listed={"r.txt"}, new="directories never read-only"),
    # The help pages: the lines for a POSIX shell
    Row("vtq '*.gif; [cp #1 /media/floppy/]'", run="vtq '*.gif; [cp #1 {top}/media/floppy/]'",
        written={"media/floppy/cat.gif"}),
    Row("vtq 'd:\\work; *.txt'", listed={"w.txt"}),
    Row("cd ~/'My Projects'", run="cd ~/'My Projects' && vtq '.; *.c'", listed={"x.c"}),
    Row("vtq '*.bak; [rm #1]'", removed={"c/old.bak"}, kept={"d/x.bak"}),
    Row("vtq 'a,b; *.gif, *.bmp; [bytecount]'", count=5, bytes="1,023"),
    # The help pages: the examples of the pages themselves, typed as DOS took them (words);
    # those that run DEL and COPY are cmd.exe's and run under Wine.
    Row("vTQ *.exe", listed=EXE_ON_C, words=True),
    Row("vTQ *.bat, *.exe, win??.emt, s*.gif", words=True,
        listed=EXE_ON_C | {"setup.bat", "win31.emt", "win.emt", "start.gif"}),
    Row("vTQ c,d,e; *.exe", listed=EXE_ON_C | {"d.exe", "e.exe"}, words=True),
    Row("vTQ g,h,i; *.bat, *.exe, *.com", listed={"g.bat", "i.exe", "h.com"}, words=True),
    Row("vTQ d-f; *.gif", listed={"f.gif"}, words=True),
    Row("vTQ a,b, h-j; *.exe, *.com", words=True,
        listed={"a.exe", "b.exe", "i.exe", "j.exe", "a.com", "h.com"}),
    # FILE-SPECS stands for the specs: *.txt here.
    Row("vTQ d:\\work; FILE-SPECS", run="vTQ d:\\work; *.txt", listed={"w.txt"}, words=True),
    Row("vTQ a:\\games, b:\\fun, c:\\gifs; FILE-SPECS", run="vTQ a:\\games, b:\\fun, c:\\gifs; *.gif",
        words=True, listed={"q.gif", "fun.gif", "g.gif"}),
    Row("vTQ a,b; *.GIF, *.BMP; [BYTECOUNT]", count=5, bytes="1,023", words=True),
]

# Lines of the help pages that show the grammar, not an example.
TEMPLATES = {"vTQ DRIVES ; FILE-SPECS ; [BYTECOUNT] :: for example:"}
# Commands of cmd.exe: their examples run under Wine.
CMD_COMMANDS = re.compile(r"\[(COPY|DEL|del|copy|type) ")


def roff_text(line):
    return (line.replace("\\(aq", "'").replace("\\(dq", '"').replace("\\-", "-")
            .replace("\\e", "\\").replace("\\(ga", "`"))


def readme_examples():
    """The shell lines of README.md's sh blocks that run vtq, their comments removed."""
    found = []
    block = None
    for line in open(os.path.join(SOURCE, "README.md"), encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("```"):
            block = line[3:] if block is None else None
            continue
        if block == "sh" and re.search(r"vtq '", line):
            found.append(re.sub(r"\s{2,}#.*$", "", line).strip())
    return found


def man_examples():
    """The lines of the man page's example blocks that run vtq with a single-quoted query."""
    found = []
    inside = False
    for line in open(os.path.join(SOURCE, "docs", "vtq.1"), encoding="utf-8"):
        line = line.rstrip("\n")
        if line == ".EX":
            inside = True
        elif line == ".EE":
            inside = False
        elif inside and re.search(r"\bvtq ('|--)", roff_text(line)):
            found.append(roff_text(line))
    return found


def help_examples():
    """The example lines of the POSIX help pages, as `vtq help` shows them."""
    result = e2e.run(["help"], tempfile.gettempdir(), {}, answers=b"yyyy")
    found = []
    for line in result.lines:
        if line.startswith("   vtq ") or line.startswith("   cd ") or line.startswith("   vTQ "):
            text = line.strip()
            if text not in TEMPLATES and not CMD_COMMANDS.search(text):
                found.append(text)
    return found


class Fixture:
    def __init__(self, row):
        self.top = tempfile.mkdtemp(prefix="vtq-docs-")
        try:
            self.build(row)
        except BaseException:
            self.cleanup()  # no one else holds it to remove it
            raise

    def build(self, row):
        self.unmapped = row.unmapped
        for rel, data in dict(FIXTURE, **row.extra).items():
            path = os.path.join(self.top, rel)
            if data is None:
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for letter in DRIVES:
            os.makedirs(os.path.join(self.top, letter), exist_ok=True)
        # The found build.sh writes what it was given; one of that name on PATH would not.
        self.script("c/build.sh", 'echo "$@" > ran')
        self.bin = os.path.join(self.top, "bin")
        os.makedirs(self.bin)
        os.symlink(e2e.VTQ, os.path.join(self.bin, "vtq"))
        self.script("bin/build.sh", "echo wrong > \"$HOME/wrong\"")
        for rel, mode in row.modes.items():
            os.chmod(os.path.join(self.top, rel), mode)

    def script(self, rel, body):
        path = os.path.join(self.top, rel)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def env(self):
        env = e2e.drive_env({letter.upper(): os.path.join(self.top, letter) for letter in DRIVES
                             if letter not in self.unmapped},
                            home=os.path.join(self.top, "c"))
        env["PATH"] = self.bin + ":/usr/bin:/bin"
        return env

    def run(self, row):
        command = (row.run or row.doc).replace("{top}", self.top)
        cwd = os.path.join(self.top, *row.cwd.split("/"))
        if row.words:
            argv = [e2e.VTQ] + [w for w in command.split(" ")[1:] if w]
            proc = subprocess.run(argv, cwd=cwd, env=self.env(), input=row.answers,
                                  capture_output=True, timeout=60)
        else:
            proc = subprocess.run(["/bin/sh", "-c", command], cwd=cwd, env=self.env(),
                                  input=row.answers, capture_output=True, timeout=60)
        return e2e.Result(proc.returncode, proc.stdout.decode("utf-8", "surrogateescape"),
                          proc.stderr.decode("utf-8", "surrogateescape"))

    def exists(self, rel):
        return os.path.lexists(os.path.join(self.top, *rel.split("/")))

    def cleanup(self):
        for root, dirs, _ in os.walk(self.top):
            for name in dirs:
                path = os.path.join(root, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(self.top, ignore_errors=True)


class DocumentedExamples(unittest.TestCase):
    def test_every_example_does_what_its_document_says(self):
        for row in ROWS:
            with self.subTest(example=row.doc, new=row.new):
                fixture = Fixture(row)
                try:
                    self.check(row, fixture)
                finally:
                    fixture.cleanup()

    def check(self, row, fixture):
        result = fixture.run(row)
        shown = "%s\n--- stderr\n%s" % (result.out, result.err)
        self.assertEqual(result.status, row.status, shown)
        if row.listed is not None:
            names = {line.split("|")[0].rstrip() for line in e2e.listing(result)}
            self.assertEqual(names, row.listed, shown)
            if row.listed:
                self.assertEqual(e2e.summary(result)[0], len(row.listed), shown)
        if row.count is not None:
            self.assertEqual(e2e.summary(result), (row.count, row.bytes), shown)
        for rel in row.removed:
            self.assertFalse(fixture.exists(rel), rel + "\n" + shown)
        for rel in set(row.written) | set(row.kept):
            self.assertTrue(fixture.exists(rel), rel + "\n" + shown)
        for rel in row.written:
            if rel == "c/ran":
                with open(os.path.join(fixture.top, "c", "ran")) as f:
                    self.assertEqual(f.read(), "--check\n")
                self.assertFalse(fixture.exists("c/wrong"))
        for text in row.stdout:
            self.assertIn(text, result.out)
        for text in row.stderr:
            self.assertIn(text, result.err)


class Coverage(unittest.TestCase):
    """Every example the documents show has a row; a new example needs one."""

    def test_the_table_holds_every_example(self):
        held = {row.doc for row in ROWS}
        for where, examples in (("README.md", readme_examples()), ("docs/vtq.1", man_examples()),
                                ("help", help_examples())):
            self.assertTrue(examples, where)
            for example in examples:
                self.assertTrue(example in held, "%s: %s has no row" % (where, example))


class WindowsReadme(unittest.TestCase):
    def test_it_names_the_folder_the_zip_unpacks_to(self):
        with open(os.path.join(SOURCE, "cmake", "packaging.cmake")) as f:
            folder = re.search(r"CPACK_PACKAGE_FILE_NAME (\S+)\)", f.read()).group(1)
        folder = folder.replace("${PROJECT_VERSION}", "@PROJECT_VERSION@")
        with open(os.path.join(SOURCE, "docs", "README-windows.txt")) as f:
            readme = f.read()
        self.assertIn("C:\\Tools\\" + folder + " now holds vtq.exe", readme)
        self.assertIn("type C:\\Tools\\" + folder + ".", readme)


if __name__ == "__main__":
    e2e.main()
