"""Every example for cmd.exe and PowerShell in README.txt, README.md, the man page and the Windows
help pages, run under Wine as a batch file runs it (so that the line reaches vtq.exe exactly as
typed, quotes and all) on one small fixture, with what it must do: the names it lists, the bytes it
counts, the files a command deletes or copies. The documents' drives C, D, E and H stand for this
script's own drives S, T, U and V (C: is the Wine prefix itself, and the other scripts hold D to
R), so each row has the line it runs beside the line the document shows; A and B are linked as
they are. Rows with `new=` describe behaviour that lands with this release's other changes: the
query kept as typed, `#1` as the program word, hints on standard error, roots that go on after a
missing drive, range letters passed over in silence. A guard reads the
examples out of the documents and fails on any the table does not hold."""
import os
import re
import shutil
import subprocess
import unittest

import wine_support as ws

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LETTERS = "abstuv"

FIXTURE = {
    "s/notes.txt": b"",
    "s/tool.exe": b"",
    "s/setup.bat": b"",
    "s/win31.emt": b"",
    "s/start.gif": b"x" * 4,
    "s/pic.bmp": b"x" * 6,
    "s/old.bak": b"",
    "s/sub/two.bak": b"",
    "s/app.log": b"",
    "s/logs/l.log": b"",
    "s/src/main.c": b"",
    "s/src/main.h": b"",
    "s/projects/a.c": b"",
    "s/projects/a.obj": b"",
    "s/projects/b.obj": b"",
    "s/photos/x.jpg": b"jpeg",
    "s/notes/n.txt": b"hello notes",
    "s/build/z.obj": b"",
    "s/tools/setup1.exe": b"",
    "s/Program Files/App/app.exe": b"",
    "s/Users/John Smith/Documents/report.docx": b"x" * 9,
    "s/old/o.bak": b"",
    "s/big.iso": b"x" * 11,
    "t/t.tmp": b"",
    "t/t.bak": b"x" * 2,
    "t/t.log": b"",
    "t/t.zip": b"x" * 5,
    "t/work/w.txt": b"",
    "u/backup/": None,
    "u/u.exe": b"",
    "v/My Backup/": None,
    "v/q/q.txt": b"",
    "a/a.exe": b"",
    "a/a.gif": b"x" * 100,
    "a/a.bmp": b"x" * 10,
    "b/b.com": b"",
    "b/b.GIF": b"x" * 3,
    "pictures/": None,
}


class Row:
    """`doc` as the document shows it, `run` the batch file's lines (the doc when None), what it
    must list, count, delete or write; `drop` removes fixture paths first; `new` names the
    behaviour of this release a row expects."""

    def __init__(self, doc, run=None, listed=None, count=None, bytes=None, removed=(),
                 written=(), kept=(), answers="y", status=0, stdout=(), stderr=(), drop=(),
                 new=None, cwd="s", unmapped=""):
        self.doc, self.run, self.listed, self.count, self.bytes = doc, run, listed, count, bytes
        self.removed, self.written, self.kept, self.drop = removed, written, kept, drop
        self.answers, self.status, self.stdout, self.stderr = answers, status, stdout, stderr
        self.new, self.cwd, self.unmapped = new, cwd, unmapped


ALL_BAK = {"s/old.bak", "s/sub/two.bak", "s/old/o.bak"}
ROWS = [
    # README.txt
    Row('vtq --version', stdout=("vtq ",)),
    Row('vtq "*.txt"', listed={"notes.txt", "n.txt"}),
    Row('vtq "c,d; *.bak, *.tmp"', run='vtq "s,t; *.bak, *.tmp"',
        listed={"old.bak", "two.bak", "o.bak", "t.tmp", "t.bak"}),
    Row('vtq "c:\\projects; *.c, *.h"', run='vtq "s:\\projects; *.c, *.h"', listed={"a.c"}),
    Row('vtq "c:\\projects; *.obj; [del #1]"', run='vtq "s:\\projects; *.obj; [del #1]"',
        removed={"s/projects/a.obj", "s/projects/b.obj"}, kept={"s/build/z.obj"}),
    Row('vtq "c:\\photos; *.jpg; [copy #1 E:\\backup\\]"',
        run='vtq "s:\\photos; *.jpg; [copy #1 U:\\backup\\]"', written={"u/backup/x.jpg"}),
    # Without the folder, copy refuses: no file named backup takes the photos' place.
    Row('vtq "c:\\photos; *.jpg; [copy #1 E:\\backup\\]"', drop=("u/backup",),
        run='vtq "s:\\photos; *.jpg; [copy #1 U:\\backup\\]"', removed={"u/backup"},
        kept={"s/photos/x.jpg"}),
    Row('vtq "c:\\notes; *.txt; [type #1]"', run='vtq "s:\\notes; *.txt; [type #1]"',
        stdout=("[type n.txt]\nhello notes",)),
    Row('vtq "c,d; *.iso, *.zip; [ByteCount]"', run='vtq "s,t; *.iso, *.zip; [ByteCount]"',
        count=2, bytes="16"),
    Row('vtq "*.log; [ByteCount]"', count=2, bytes="0"),
    Row('vtq "c:\\projects; *.obj; [del #*]"', run='vtq "s:\\projects; *.obj; [del #*]"',
        removed={"s/projects/a.obj", "s/projects/b.obj"}, stdout=("[del a.obj b.obj]",)),
    Row('vtq "h:\\q; *.txt; [copy #1 "H:\\My Backup\\"]"',
        run='vtq "v:\\q; *.txt; [copy #1 "V:\\My Backup\\"]"',
        written={"v/My Backup/q.txt"}, stdout=('[copy q.txt "V:\\My Backup\\"]',),
        new="query kept as typed"),
    Row('echo y| vtq "c:\\build; *.obj; [del #1]"', run='echo y| vtq "s:\\build; *.obj; [del #1]"',
        answers=None, removed={"s/build/z.obj"}),
    Row('echo y| vtq "c,d; *.log" > logs.txt', run='echo y| vtq "s,t; *.log" > logs.txt',
        answers=None, written={"s/logs.txt"}),
    Row('if errorlevel 1 echo Some files could not be deleted.',
        run='echo y| vtq "s:\\build; *.obj; [del #1]"\r\n'
            'if errorlevel 1 echo Some files could not be deleted.',
        answers=None, removed={"s/build/z.obj"}),
    Row('vtq ".; *.exe"', run='cd "S:\\Program Files"\r\nvtq ".; *.exe"', listed={"app.exe"}),
    Row('vtq ".; *.docx; [ByteCount]"',
        run='cd "S:\\Users\\John Smith\\Documents"\r\nvtq ".; *.docx; [ByteCount]"',
        count=1, bytes="9"),
    Row('vtq ".\\old; *.bak"', listed={"o.bak"}),
    Row('vtq "c:\\tools; setup*.exe; [#1 /quiet]"', run='vtq "s:\\tools; setup*.exe; [#1 /quiet]"',
        stdout=("[.\\setup1.exe /quiet]",), new="program word"),
    Row('vtq "logs, src; *.log; [del #1]"', answers="n", kept={"s/app.log", "s/logs/l.log"},
        stderr=('vtq: note: "*.log; " before "[" is not part of the query',), new="hints"),
    Row('vtq ".\\logs, .\\src; *.log; [del #1]"', removed={"s/logs/l.log"}, kept={"s/app.log"}),
    # A letter on its own that names no drive is reported; those of a range are passed over
    Row('!! Cannot Switch to: [A:\\]!!', run='vtq "a,s; *.txt"', unmapped="a", status=1,
        listed={"notes.txt", "n.txt"}, stdout=("!! Cannot Switch to: [A:\\]!!",),
        new="roots go on"),
    Row("d-f", run='vtq "a-b,s:\\notes; *.txt"', unmapped="ab", listed={"n.txt"},
        new="range letters in silence"),
    # README.md and the man page
    Row('vtq "c:\\src; *.c, *.h"', run='vtq "s:\\src; *.c, *.h"', listed={"main.c", "main.h"}),
    Row('vtq "c,d; *.bak; [ByteCount]"', run='vtq "s,t; *.bak; [ByteCount]"', count=4, bytes="2"),
    Row('vtq "*.bak; [del #1]"', removed=ALL_BAK, kept={"t/t.bak"}),
    Row('echo y| vtq "c:\\build; *.obj; [del #*]"', run='echo y| vtq "s:\\build; *.obj; [del #*]"',
        answers=None, removed={"s/build/z.obj"}),
    Row('vtq "c,d; *.bak, *.tmp; [del #1]"', run='vtq "s,t; *.bak, *.tmp; [del #1]"',
        removed=ALL_BAK | {"t/t.tmp", "t/t.bak"}),
    Row('vtq "c,d; *.bak; [del #1]"', run='vtq "s,t; *.bak; [del #1]"',
        removed=ALL_BAK | {"t/t.bak"}, kept={"t/t.tmp"}),
    Row('vtq ".; *.txt; [type #1]"', cwd="s/notes", stdout=("[type n.txt]\nhello notes",)),
    # The Windows help pages: the lines for cmd.exe and PowerShell
    Row('vtq "*.bat, *.exe, win??.emt, s*.gif"',
        listed={"setup.bat", "tool.exe", "setup1.exe", "app.exe", "win31.emt", "start.gif"}),
    Row('vtq "a,b, h-j; *.exe, *.com"', run='vtq "a,b, t-v; *.exe, *.com"',
        listed={"a.exe", "b.com", "u.exe"}),
    Row('vtq "*.gif; [copy #1 A:]"', written={"a/start.gif"}),
    Row('vtq "d:\\work; *.txt"', run='vtq "t:\\work; *.txt"', listed={"w.txt"}),
    Row('vtq "a,b; *.gif, *.bmp; [bytecount]"', count=3, bytes="113"),
    # The examples of the pages themselves that run cmd.exe's commands, typed as DOS took them
    Row('vTQ *.gif; [COPY #1 A:]', run='vtq *.gif; [COPY #1 A:]', written={"a/start.gif"}),
    Row('vTQ c,d; *.BAK, *.TMP; [DEL #1]', run='vtq s,t; *.BAK, *.TMP; [DEL #1]',
        removed=ALL_BAK | {"t/t.tmp", "t/t.bak"}),
    Row('vTQ a,b, d-h; *.Gif, *.bmp, *.pcx; [COPY #1 Z:\\PICTURES\\]',
        run='vtq a,b, s-u; *.Gif, *.bmp, *.pcx; [COPY #1 {top}\\PICTURES\\]',
        written={"pictures/a.gif", "pictures/b.GIF", "pictures/start.gif", "pictures/pic.bmp"}),
    Row('vTQ *.bak; [del #1]', run='vtq *.bak; [del #1]', removed=ALL_BAK),
    Row('vTQ *.bak; [del #*]', run='vtq *.bak; [del #*]', removed=ALL_BAK),
]

TEMPLATES = {'vtq "DRIVES ; FILE-SPECS ; COMMAND"'}
CMD_COMMANDS = re.compile(r"\[(COPY|DEL|del) ")


def readme_txt_examples():
    """Each README.txt line's vtq example: from "vtq " to the line's last quote, "PS C:\\> " and
    PowerShell's "--% " taken off; batch lines whole."""
    found = []
    for line in open(os.path.join(SOURCE, "docs", "README-windows.txt"), encoding="utf-8"):
        text = line.strip().replace("PS C:\\> ", "").replace("vtq --% ", "vtq ")
        if text.startswith("echo y|") or text.startswith("if errorlevel"):
            found.append(text)
            continue
        at = text.find('vtq "')
        if at >= 0 and not text[:at].endswith('"'):  # not the prose's "vtq "
            example = text[at:text.rindex('"') + 1]
            if example not in TEMPLATES:
                found.append(example)
        elif text == "vtq --version":
            found.append(text)
    return found


def readme_md_examples():
    found, block = [], None
    for line in open(os.path.join(SOURCE, "README.md"), encoding="utf-8"):
        if line.startswith("```"):
            block = line[3:].strip() if block is None else None
        elif block == "bat" and "vtq " in line:
            found.append(line.strip())
    return found


def man_examples():
    """The man page's double-quoted queries: \\(dq-delimited in a macro line, to the line's last
    quote in an example block."""
    found = []
    for line in open(os.path.join(SOURCE, "docs", "vtq.1"), encoding="utf-8"):
        line = line.strip().replace("\\e", "\\")
        if line.startswith("."):
            found += ['vtq "%s"' % m for m in re.findall(r"vtq \\\(dq(.*?)\\\(dq", line)]
        elif line.startswith('vtq "'):
            found.append(line[:line.rindex('"') + 1])
    return found


def help_examples():
    whole = ws.run(["/?"], answers="yyyy")
    found = []
    for line in whole.screen():
        text = line.strip()
        if line.startswith("   vtq ") or (line.startswith("   vTQ ") and CMD_COMMANDS.search(text)):
            found.append(text)
    return found


class Fixture:
    def __init__(self, row):
        self.tree = ws.Tree()
        self.top = self.tree.top
        for rel, data in FIXTURE.items():
            if data is None:
                self.tree.dir(rel.rstrip("/"))
            else:
                self.tree.file(rel, data)
        for letter in LETTERS:
            self.tree.dir(letter)
        for rel in row.drop:
            shutil.rmtree(self.tree.path(rel))
        self.drives = [ws.Drive(letter.upper(), self.tree.path(letter)) for letter in LETTERS]
        for drive, letter in zip(self.drives, LETTERS):
            if letter in row.unmapped:
                drive.remove()

    def run(self, row):
        lines = (row.run or row.doc).replace("{top}", ws.dos_path(self.top))
        batch = self.tree.path("example.bat")
        with open(batch, "w", newline="") as f:
            f.write("@echo off\r\nset PATH=%s;%%PATH%%\r\n%s\r\n" %
                    (ws.dos_path(os.path.dirname(ws.VTQ)), lines))
        completed = subprocess.run(
            [ws.WINE, "cmd", "/c", ws.dos_path(batch)],
            input=row.answers.encode() if row.answers is not None else None,
            stdin=subprocess.DEVNULL if row.answers is None else None,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
            cwd=self.tree.path(row.cwd))
        return ws.Result(completed)

    def exists(self, rel):
        return os.path.lexists(self.tree.path(rel))

    def cleanup(self):
        for drive in self.drives:
            drive.remove()
        self.tree.cleanup()


def listed_names(result):
    try:
        lines = ws.after_gathering(result)
    except AssertionError:
        return set()
    return {line.split("|")[0].rstrip() for line in lines if " | " in line}


def summary(result):
    match = re.search(r"\*- ([\d,]+) match\(es\) found occupying ([\d,]+) bytes", result.stdout)
    return (int(match.group(1).replace(",", "")), match.group(2)) if match else None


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
        shown = "%s\n--- stderr\n%s" % (result.stdout, result.stderr)
        if "logs.txt" in row.doc:
            with open(fixture.tree.path("s/logs.txt"), encoding="utf-8") as f:
                shown = f.read()
            self.assertIn("*- 3 match(es) found", shown)
        self.assertEqual(result.status, row.status, shown)
        if row.listed is not None:
            self.assertEqual(listed_names(result), row.listed, shown)
            self.assertEqual(summary(result)[0], len(row.listed), shown)
        if row.count is not None:
            self.assertEqual(summary(result), (row.count, row.bytes), shown)
        for rel in row.removed:
            self.assertFalse(fixture.exists(rel), rel + "\n" + shown)
        for rel in set(row.written) | set(row.kept):
            self.assertTrue(fixture.exists(rel), rel + "\n" + shown)
        for text in row.stdout:
            self.assertIn(text, result.stdout)
        for text in row.stderr:
            self.assertIn(text, result.stderr)
        self.assertNotIn("Some files could not be deleted", result.stdout)


class Coverage(unittest.TestCase):
    """Every example for cmd.exe the documents show has a row; a new example needs one."""

    def test_the_table_holds_every_example(self):
        held = {row.doc for row in ROWS}
        for where, examples in (("README.txt", readme_txt_examples()),
                                ("README.md", readme_md_examples()),
                                ("docs/vtq.1", man_examples()), ("help", help_examples())):
            self.assertTrue(examples, where)
            for example in examples:
                if example.startswith("cd "):
                    continue  # the cd lines run in the rows of the vtq line after them
                self.assertTrue(example in held, "%s: %s has no row" % (where, example))


if __name__ == "__main__":
    ws.main()
