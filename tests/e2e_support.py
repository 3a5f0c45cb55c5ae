"""Shared fixtures for the end-to-end tests: real temporary trees mapped as drives, the real
binary run with piped or pseudo-terminal standard streams, and a small screen model that applies
backspaces and line feeds the way a terminal shows them."""
import argparse
import atexit
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
import unittest

VTQ = None  # path of the binary under test, set by main()

BANNER_FIRST = "*- Orventa V(2.0c/release) * August 10, 1993"
PROMPT_SCAN = "Proceed with scan? ([Y]/N): "
ERASE_SCAN = "\b \b" * len(PROMPT_SCAN)


def main():
    """Runs the unittest cases of the calling script with --vtq PATH taken off the command line."""
    global VTQ
    parser = argparse.ArgumentParser()
    parser.add_argument("--vtq", required=True)
    args, rest = parser.parse_known_args()
    VTQ = os.path.abspath(args.vtq)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def screen(text):
    """The lines a terminal would show for `text`: \\b moves left, \\r to column 0, \\n down,
    \\a rings; every other character overwrites the cell under the cursor."""
    lines = [[]]
    row = col = 0
    for ch in text:
        if ch == "\n":
            row += 1
            col = 0
            if row == len(lines):
                lines.append([])
        elif ch == "\r":
            col = 0
        elif ch == "\b":
            col = max(0, col - 1)
        elif ch == "\a":
            pass
        else:
            line = lines[row]
            while len(line) <= col:
                line.append(" ")
            line[col] = ch
            col += 1
    return ["".join(l).rstrip() for l in lines]


# Trees not removed yet: whatever a test left behind (a setUp that failed while it built one, so
# that no tearDown ran) is removed when the script ends.
_LEFT = []


@atexit.register
def _remove_left_trees():
    for tree in list(_LEFT):
        tree.cleanup()


class Tree:
    """A temporary directory tree under TMPDIR built from small named helpers; removed by
    cleanup(), or when the script ends if nothing did."""

    def __init__(self, name="tree"):
        self.top = tempfile.mkdtemp(prefix="vtq-" + name + "-")
        _LEFT.append(self)

    def path(self, rel=""):
        return os.path.join(self.top, *rel.split("/")) if rel else self.top

    def file(self, rel, size=0, data=None, mode=None):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            if data is not None:
                f.write(data if isinstance(data, bytes) else data.encode())
            else:
                f.truncate(size)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def dir(self, rel, mode=None):
        p = self.path(rel)
        os.makedirs(p, exist_ok=True)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def link(self, rel, target):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        os.symlink(target, p)
        return p

    def cleanup(self):
        try:
            os.chmod(self.top, 0o755)  # a test may have taken its write bits
        except OSError:
            pass
        for root, dirs, _ in os.walk(self.top):
            for d in dirs:
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.top, ignore_errors=True)
        if self in _LEFT:
            _LEFT.remove(self)


def drive_env(drives, home=None):
    """An environment in which exactly `drives` ({"C": path, ...}) exist: C and Z are removed
    unless given, every other VTQ_DRIVE_ setting is cleared."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("VTQ_DRIVE_")}
    env["VTQ_DRIVE_C"] = ""
    env["VTQ_DRIVE_Z"] = ""
    for letter, path in drives.items():
        env["VTQ_DRIVE_" + letter] = path
    if home is not None:
        env["HOME"] = home
    return env


class Result:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    @property
    def lines(self):
        return screen(self.out)


def run(args, cwd, drives, answers=b"", timeout=120, extra_env=None):
    """Runs vtq with `args` (a list of arguments) with piped streams; `answers` is its input;
    `extra_env` adds to its environment."""
    env = dict(drive_env(drives), **(extra_env or {}))
    proc = subprocess.run([VTQ] + list(args), cwd=cwd, env=env, input=answers,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if proc.returncode < 0:
        raise AssertionError("vtq crashed with signal %d\nstderr: %s" %
                             (-proc.returncode, proc.stderr.decode(errors="replace")))
    return Result(proc.returncode, proc.stdout.decode("utf-8", errors="surrogateescape"),
                  proc.stderr.decode("utf-8", errors="surrogateescape"))


def query(text, cwd, drives, answers=b"y", timeout=120):
    """Runs vtq with the one argument `text`, answering the prompts with `answers`."""
    return run([text], cwd, drives, answers, timeout)


def listing(result):
    """The listing rows of a run's screen: the lines with " | " between "Gathering" and the
    summary."""
    rows = []
    started = False
    for line in result.lines:
        if line.startswith("Gathering files ..."):
            started = True
            continue
        if started and line.startswith("*- "):
            break
        if started and " | " in line:
            rows.append(line)
    return rows


def summary(result):
    """(count, grouped bytes) from the summary line."""
    for line in result.lines:
        if line.startswith("*- ") and "match(es) found occupying" in line:
            parts = line.split()
            return int(parts[1]), parts[5]
    raise AssertionError("no summary in:\n" + result.out)


class Terminal:
    """vtq under a pseudo-terminal: its standard streams are the slave side."""

    def __init__(self, args, cwd, drives, rows=40, cols=100, extra_env=None, program=None):
        """Runs vtq with `args`, or `program` (a shell, say) with `args` as its whole argv."""
        env = dict(drive_env(drives), **(extra_env or {}))
        argv = list(args) if program else [VTQ] + list(args)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # The terminal's size, set before vtq starts, so that its first question sees it.
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.chdir(cwd)
                os.execve(program or VTQ, argv, env)
            finally:
                os._exit(127)
        self.buffer = b""
        self.status = None

    def read_until(self, needle, timeout=20, count=1):
        """Reads output until `needle` (bytes) has appeared `count` times; returns everything read
        so far."""
        deadline = time.time() + timeout
        while self.buffer.count(needle) < count:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (needle, self.buffer))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("vtq ended before %r; got %r" % (needle, self.buffer))
                self.buffer += chunk
        return self.buffer

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=20):
        """Reads the rest of the output and returns the exit status."""
        deadline = time.time() + timeout
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if chunk:
                    self.buffer += chunk
                    continue
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                while True:  # drain what is left
                    try:
                        r, _, _ = select.select([self.fd], [], [], 0.05)
                        if not r:
                            break
                        chunk = os.read(self.fd, 65536)
                        if not chunk:
                            break
                        self.buffer += chunk
                    except OSError:
                        break
                os.close(self.fd)
                if os.WIFSIGNALED(status):
                    raise AssertionError("vtq crashed with signal %d; output %r" %
                                         (os.WTERMSIG(status), self.buffer))
                self.status = os.WEXITSTATUS(status)
                return self.status
            if time.time() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                raise AssertionError("vtq did not end; output %r" % self.buffer)

    @property
    def text(self):
        return self.buffer.decode("utf-8", errors="surrogateescape")


def import_pyte():
    """The terminal emulator the screen tests render with (Debian's python3-pyte). An interpreter
    of its own (a virtual environment) may not see Debian's packages, so they are looked for
    there too."""
    try:
        import pyte
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        import pyte
    return pyte


def rendered(data, columns=120, rows=60):
    """The screen a VT terminal of `columns` x `rows` shows after `data` (bytes from a
    pseudo-terminal, whose line feeds the line discipline has turned into CR LF): the pyte
    screen, whose buffer holds one cell per column (a wide character's second cell is empty)."""
    pyte = import_pyte()
    screen = pyte.Screen(columns, rows)
    pyte.ByteStream(screen).feed(data)
    return screen


def rendered_by_clusters(data, columns=120, rows=60):
    """rendered(data) on a terminal that draws emoji sequences as today's terminals (tmux and
    the like) do, where pyte draws every character alone: a pictograph joined by a zero-width
    joiner, a skin tone, and the emoji variation selector join the cell before, and so does the
    second regional indicator of a flag; the cell is two columns wide then."""
    pyte = import_pyte()
    from wcwidth import wcwidth

    class ClusterScreen(pyte.Screen):
        last = None  # (row, column, width, kind) of the cell drawn last: "emoji", "flag", None
        joining = False  # a zero-width joiner follows the emoji drawn last

        def draw(self, data):
            for char in data:
                if not self.join(char):
                    super().draw(char)
                    width = wcwidth(char)
                    kind = ("flag" if 0x1F1E6 <= ord(char) <= 0x1F1FF else
                            "emoji" if unicodedata.category(char) == "So" else None)
                    self.last = ((self.cursor.y, self.cursor.x - width, width, kind)
                                 if width > 0 else None)
                    self.joining = False

        def join(self, char):
            if self.last is None:
                return False
            y, x, width, kind = self.last
            point = ord(char)
            emoji = kind == "emoji" and (point in (0x200D, 0xFE0F) or 0x1F3FB <= point <= 0x1F3FF
                                         or (self.joining and wcwidth(char) > 0))
            if not emoji and not (kind == "flag" and 0x1F1E6 <= point <= 0x1F1FF):
                return False
            line = self.buffer[y]
            line[x] = line[x]._replace(data=line[x].data + char)
            if width == 1:  # drawn as text so far: now an emoji, two columns
                line[x + 1] = line[x]._replace(data="")
                self.cursor.x += 1
            self.last = (y, x, 2, None if kind == "flag" else kind)
            self.joining = point == 0x200D
            return True

    screen = ClusterScreen(columns, rows)
    pyte.ByteStream(screen).feed(data)
    return screen


def rendered_lines(data, columns=120, rows=60):
    """The rows of rendered(data), trailing blanks removed, trailing empty rows dropped."""
    lines = [line.rstrip() for line in rendered(data, columns, rows).display]
    while lines and not lines[-1]:
        lines.pop()
    return lines
