"""Shared fixtures for the tests of the Windows exe under Wine: trees made on the Linux side,
reached through Z: or linked into the Wine prefix as extra drives (dosdevices/d: -> a temporary
directory), and the real vtq.exe run under wine with piped standard streams."""
import argparse
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid

VTQ = None  # the exe under test, set by main()
WINE = "wine"

BANNER_FIRST = "*- Orventa V(2.0c/release) * August 10, 1993"


def main():
    """Runs the unittest cases of the calling script; --vtq EXE and --wine PROGRAM come off the
    command line."""
    global VTQ, WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--vtq", required=True)
    parser.add_argument("--wine", default="wine")
    args, rest = parser.parse_known_args()
    VTQ = os.path.abspath(args.vtq)
    WINE = args.wine
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def prefix():
    return os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")


def dos_path(linux_path):
    """The Z: path of a Linux path, as Wine maps the whole file system there."""
    return "Z:" + linux_path.replace("/", "\\")


# Trees not removed yet: whatever a test left behind (a setUp that failed while it built one, so
# that no tearDown ran) is removed when the script ends.
_LEFT = []


@atexit.register
def _remove_left_trees():
    for tree in list(_LEFT):
        tree.cleanup()


class Tree:
    """A temporary directory tree made from the Linux side, under TMPDIR. Its name is letters and digits only,
    so that it can be written as a start directory of a query; removed by cleanup()."""

    def __init__(self):
        self.top = os.path.join(tempfile.gettempdir(), "vtqw" + uuid.uuid4().hex[:12])
        os.mkdir(self.top)
        _LEFT.append(self)

    def path(self, rel=""):
        return os.path.join(self.top, *rel.split("/")) if rel else self.top

    def file(self, rel, data=b"", size=None, mode=None):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
            if size is not None:
                f.truncate(size)  # sparse: no blocks are written
        if mode is not None:
            os.chmod(p, mode)
        return p

    def dir(self, rel, mode=None):
        p = self.path(rel)
        os.makedirs(p, exist_ok=True)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def link(self, target, rel):
        os.symlink(target, self.path(rel))

    def read(self, rel):
        with open(self.path(rel), "rb") as f:
            return f.read().decode()

    def cleanup(self):
        for root, dirs, _ in os.walk(self.top):
            for d in dirs:
                p = os.path.join(root, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o755)
        shutil.rmtree(self.top, ignore_errors=True)
        if self in _LEFT:
            _LEFT.remove(self)


class Drive:
    """Drive `letter` of the Wine prefix linked to `target` for the life of the test. Each test
    script uses its own letters, so that scripts running side by side never share one: D E
    listing, F commands, G H session, J K everyday, M guards, N batch, P races, R readahead,
    A B S T U V doc examples; Q stays unmapped (session's missing drive)."""

    def __init__(self, letter, target):
        self.link = os.path.join(prefix(), "dosdevices", letter.lower() + ":")
        if os.path.lexists(self.link):
            os.remove(self.link)  # left behind by an interrupted run
        os.symlink(target, self.link)

    def remove(self):
        if os.path.lexists(self.link):
            os.remove(self.link)


def assert_no_drive(test, letter):
    test.assertFalse(os.path.lexists(os.path.join(prefix(), "dosdevices", letter.lower() + ":")),
                     "drive %s: must not exist in the prefix" % letter)


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        raw = completed.stdout.decode("utf-8", errors="replace")
        self.crlf_lines = raw.count("\r\n")
        self.stdout = raw.replace("\r", "")  # Windows ends lines with CR LF
        self.stderr = completed.stderr.decode("utf-8", errors="replace").replace("\r", "")

    def lines(self):
        return self.stdout.split("\n")

    def screen(self):
        """The lines a console shows for standard output: backspace moves left, bell rings,
        every other character overwrites the cell under the cursor."""
        shown = []
        for text in self.lines():
            cells = []
            col = 0
            for ch in text:
                if ch == "\b":
                    col = max(0, col - 1)
                elif ch != "\a":
                    cells[col:col + 1] = [ch]
                    col += 1
            shown.append("".join(cells).rstrip())
        return shown


def run(args, answers=None, cwd=None, timeout=120):
    """Runs vtq.exe under wine with `args`. `answers` are the bytes piped to standard input;
    without them it reads /dev/null, so that no exe ever waits for a keyboard."""
    completed = subprocess.run(
        [WINE, VTQ] + list(args),
        input=answers.encode() if answers is not None else None,
        stdin=subprocess.DEVNULL if answers is None else None,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=cwd or tempfile.gettempdir(),
        timeout=timeout)
    return Result(completed)


def after_gathering(result):
    """The screen lines after "Gathering files ...", for comparing a whole listing."""
    lines = result.screen()
    for i, line in enumerate(lines):
        if line == "Gathering files ...":
            return lines[i + 1:]
    raise AssertionError("no 'Gathering files ...' in:\n" + result.stdout)
