"""Behaviour that depends on a terminal: the prompts read raw keys and leave no trace, type-ahead
is discarded, the listing pauses every 23 lines, names cannot send control sequences, and the
terminal's mode is the same after vtq ends."""
import os
import pty
import select
import signal
import subprocess
import termios
import time
import tty
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree, screen

CONTINUE = b"Continue? ([Y]/N): "


def attributes(fd):
    return termios.tcgetattr(fd)


class Prompts(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("tty")
        self.tree.file("a.txt", 5)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def start(self, text="*.txt"):
        t = Terminal([text], self.tree.top, self.drives)
        self.before = attributes(t.fd)
        return t

    def test_keys_at_the_scan_prompt(self):
        for key, proceeds in ((b"y", True), (b"Y", True), (b"\r", True), (b"n", False),
                              (b"N", False), (b"\x1b", False), (b" ", False), (b"\x03", False)):
            with self.subTest(key=key):
                t = self.start()
                t.read_until(e.PROMPT_SCAN.encode())
                # A key sent before the read takes single-key mode meets the line discipline.
                self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON))
                t.send(key)
                self.assertEqual(t.wait(), 0)
                self.assertEqual(b"Gathering files ..." in t.buffer, proceeds, t.buffer)

    def test_prompt_leaves_no_trace(self):
        t = self.start()
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn((e.PROMPT_SCAN + e.ERASE_SCAN + "Gathering files ...").encode(), t.buffer)
        lines = screen(t.text)
        self.assertIn("Gathering files ...", lines)
        self.assertFalse([l for l in lines if "Proceed" in l])

    def test_type_ahead_is_discarded(self):
        t = Terminal(["*.txt"], self.tree.top, self.drives)
        t.send(b"nnnn")  # typed before the prompt appears
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn(b"Gathering files ...", t.buffer)

    def test_terminal_mode_is_restored(self):
        for key in (b"y", b"n", b"\x03"):
            with self.subTest(key=key):
                t = self.start()
                t.read_until(e.PROMPT_SCAN.encode())
                self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON))
                t.send(key)
                t.read_until(b"\b \b" * len(e.PROMPT_SCAN))
                after = attributes(t.fd)
                t.wait()
                self.assertEqual(after, self.before)


class Attached(Terminal):
    """A terminal whose child pty.fork has already started."""

    def __init__(self, pid, fd):
        self.pid, self.fd = pid, fd
        self.buffer = b""
        self.status = None


class WholeKeys(unittest.TestCase):
    """A cursor or function key answers no, and nothing of its sequence is left for the program
    that reads the terminal after vtq (the shell)."""

    def test_nothing_of_a_key_is_left_behind(self):
        tree = Tree("keys")
        try:
            tree.file("a.txt")
            for key in (b"\x1b[A", b"\x1b[15~", b"\x1bOP"):
                with self.subTest(key=key):
                    pid, fd = pty.fork()
                    if pid == 0:
                        after_vtq_reads_what_is_left(["*.txt"], tree.top, {"C": tree.top})
                    t = Attached(pid, fd)
                    t.read_until(e.PROMPT_SCAN.encode())
                    t.send(key)
                    t.read_until(b"LEFT=")
                    self.assertEqual(t.wait(), 0)
                    self.assertNotIn(b"Gathering files", t.buffer)
                    self.assertIn(b"STATUS=0 LEFT=b''", t.buffer)
        finally:
            tree.cleanup()


def after_vtq_reads_what_is_left(args, cwd, drives):
    """In the child of pty.fork: runs vtq, then reads whatever input it left on the terminal, as
    the shell would, and reports both."""
    try:
        os.chdir(cwd)
        status = subprocess.call([e.VTQ] + list(args), env=e.drive_env(drives))
        tty.setraw(0, termios.TCSANOW)  # the input queue as vtq left it
        ready, _, _ = select.select([0], [], [], 0.5)
        left = os.read(0, 100) if ready else b""
        os.write(1, b"\r\nSTATUS=%d LEFT=%r\r\n" % (status, left))
    finally:
        os._exit(0)


class JobControl(unittest.TestCase):
    """vtq at a prompt, started by a job-control shell in a process group of its own: a stop
    gives the terminal back, and continuing takes single-key mode again."""

    def setUp(self):
        self.tree = Tree("jobs")
        self.tree.file("a.txt", 5)

    def tearDown(self):
        self.tree.cleanup()

    def start_as_job(self, fg_after_stop=False):
        report_r, report_w = os.pipe()
        pid, fd = pty.fork()
        if pid == 0:
            os.close(report_r)
            as_job_shell(["*.txt"], self.tree.top, {"C": self.tree.top}, report_w, fg_after_stop)
        os.close(report_w)
        t = Attached(pid, fd)
        self.before = attributes(fd)
        with os.fdopen(report_r, "rb") as report:
            job = int(report.readline())
        return t, job

    def test_a_stop_at_the_prompt_and_fg(self):
        for how in ("kill -TSTP", "the suspend key"):
            with self.subTest(how=how):
                t, job = self.start_as_job()
                t.read_until(e.PROMPT_SCAN.encode())
                self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON))
                if how == "kill -TSTP":
                    os.kill(job, signal.SIGTSTP)
                else:
                    t.send(b"\x1a")
                self.assertTrue(wait_for(lambda: process_state(job) == "T"), how)
                self.assertEqual(attributes(t.fd), self.before)  # echo and lines back
                os.kill(job, signal.SIGCONT)
                self.assertTrue(wait_for(lambda: process_state(job) not in ("T", "?")), how)
                self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON), how)
                self.assertFalse(attributes(t.fd)[3] & termios.ECHO, how)
                # Drawn again over its own line: the prompt stands there once.
                t.read_until(e.PROMPT_SCAN.encode(), count=2)
                self.assertEqual(cursor_line(t.buffer), e.PROMPT_SCAN.rstrip(), how)
                t.send(b"y")  # one key, no line end
                t.read_until(b"match(es) found")
                self.assertEqual(t.wait(), 0)

    def test_fg_draws_the_prompt_again(self):
        """The shell reports the stop and, on fg, names the job on a line of its own: the prompt
        comes back below, is answered, and leaves no trace there."""
        t, job = self.start_as_job(fg_after_stop=True)
        t.read_until(e.PROMPT_SCAN.encode())
        self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON))
        t.send(b"\x1a")
        t.read_until(FG_ECHO.replace(b"\n", b"\r\n"))
        t.read_until(e.PROMPT_SCAN.encode(), count=2)
        self.assertEqual(cursor_line(t.buffer), e.PROMPT_SCAN.rstrip())
        self.assertTrue(wait_for(lambda: not attributes(t.fd)[3] & termios.ICANON))
        t.send(b"y")
        t.read_until(b"match(es) found")
        self.assertEqual(t.wait(), 0)
        lines = e.rendered_lines(t.buffer)
        shell = lines.index("$ fg")
        self.assertEqual(lines[shell + 1:shell + 3], ["vtq *.txt", "Gathering files ..."], lines)
        self.assertFalse([l for l in lines[shell:] if "Proceed" in l], lines)  # left no trace
        self.assertIn("a.txt         | C:\\", lines)


# What the shell of as_job_shell writes when its job stops and the person types fg.
# (the terminal turns each line feed into a carriage return and a line feed).
FG_ECHO = b"\n[1]+  Stopped                 vtq *.txt\n$ fg\nvtq *.txt\n"


def cursor_line(data):
    """The text of the row the cursor is on once `data` is shown, trailing blanks removed."""
    screen = e.rendered(data)
    return screen.display[screen.cursor.y].rstrip()


def as_job_shell(args, cwd, drives, report, fg_after_stop=False):
    """In the child of pty.fork (a session leader): starts vtq in a process group of its own in
    the foreground, as a job-control shell does, reports its id on `report`, waits for it. With
    `fg_after_stop`, a stop of the job is answered as a person at the shell would: the shell
    takes the terminal, reports the stop, is told "fg", gives the terminal back and continues
    the job."""
    try:
        os.chdir(cwd)
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            os.tcsetpgrp(0, os.getpgrp())
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            os.execve(e.VTQ, [e.VTQ] + list(args), e.drive_env(drives))
        try:
            os.setpgid(job, job)
        except OSError:
            pass
        os.write(report, b"%d\n" % job)
        os.close(report)
        while True:
            _, status = os.waitpid(job, os.WUNTRACED if fg_after_stop else 0)
            if os.WIFSTOPPED(status):
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                os.tcsetpgrp(0, os.getpgrp())
                os.write(1, FG_ECHO)
                os.tcsetpgrp(0, job)
                os.killpg(job, signal.SIGCONT)
                continue
            if os.WIFEXITED(status) or os.WIFSIGNALED(status):
                os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 100)
    finally:
        os._exit(99)


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "?"


def wait_for(condition, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return False


class Paging(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("paging")
        for i in range(30):
            self.tree.file("f%02d.dat" % i, 1)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def begin(self):
        t = Terminal(["*.dat"], self.tree.top, self.drives)
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        t.read_until(CONTINUE)
        return t

    def test_pause_after_the_23rd_line(self):
        t = self.begin()
        shown = t.text
        self.assertIn("f22.dat", shown)
        self.assertNotIn("f23.dat", shown)
        t.send(b"y")
        self.assertEqual(t.wait(), 0)
        self.assertIn("f29.dat", t.text)
        self.assertIn("*- 30 match(es) found occupying 30 bytes", screen(t.text))

    def test_no_at_continue_stops_with_a_summary(self):
        t = self.begin()
        t.send(b"n")
        self.assertEqual(t.wait(), 0)
        self.assertNotIn("f23.dat", t.text)
        self.assertIn("*- 23 match(es) found occupying 23 bytes", screen(t.text))


class NamesOnATerminal(unittest.TestCase):
    def test_control_characters_are_shown_as_question_marks(self):
        t = Tree("ctl")
        try:
            t.file("evil\x1b[2Jname.txt")
            t.file("caf\u00e9.txt")
            term = Terminal(["*.txt"], t.top, {"C": t.top})
            term.read_until(e.PROMPT_SCAN.encode())
            term.send(b"y")
            self.assertEqual(term.wait(), 0)
            self.assertNotIn(b"\x1b[2J", term.buffer)
            lines = screen(term.text)
            self.assertIn("caf\u00e9.txt      | C:\\", lines)
            self.assertIn("evil?[2Jname.txt | C:\\", lines)
        finally:
            t.cleanup()

    def test_c1_controls_are_shown_as_question_marks(self):
        t = Tree("c1")
        try:
            t.file(b"c1\xc2\x9b2J.txt".decode("utf-8"))      # U+009B, the one-byte CSI
            t.file(b"raw\x9b2J.txt".decode("utf-8", "surrogateescape"))  # the byte alone
            term = Terminal(["*.txt"], t.top, {"C": t.top})
            term.read_until(e.PROMPT_SCAN.encode())
            term.send(b"y")
            self.assertEqual(term.wait(), 0)
            self.assertNotIn(b"\x9b", term.buffer)
            lines = screen(term.text)
            self.assertIn("c1?2J.txt     | C:\\", lines)
            self.assertIn("raw?2J.txt    | C:\\", lines)
        finally:
            t.cleanup()

    def test_the_plan_echo_masks_the_start_directory(self):
        # "." stands for the directory vtq runs in, whose name may hold a sequence that sets
        # the terminal's title.
        t = Tree("plan")
        try:
            start = t.dir("dir\x1b]0;pwned\x07x")
            t.file("dir\x1b]0;pwned\x07x/a.txt")
            term = Terminal([".; *"], start, {"C": t.top})
            term.read_until(e.PROMPT_SCAN.encode())
            term.send(b"y")
            self.assertEqual(term.wait(), 0)
            shown = e.rendered(term.buffer)
            self.assertEqual(shown.title, "")
            lines = [line.rstrip() for line in shown.display]
            self.assertIn("Will search : C:\\DIR?]0;PWNED?X", lines)
            self.assertIn("Looking for : *", lines)
            self.assertIn("a.txt         | C:\\dir?]0;pwned?x", lines)
        finally:
            t.cleanup()


if __name__ == "__main__":
    e.main()
