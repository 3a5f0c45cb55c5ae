"""Commands that cannot be turned against the user: a PATH that would find a program planted
beside a match is refused, a command that cannot start says why and fails the run, a start
location that cannot be restored says why, and a signal that ends vtq ends its command first."""
import os
import resource
import signal
import subprocess
import time
import unittest

import e2e_support as e
from e2e_support import Tree, query

PLANTED = "#!/bin/sh\necho planted >> %s\n"


class PlantedPrograms(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("planted")
        self.tree.file("work/old.bak", 3)
        self.marker = self.tree.path("planted-ran")
        self.tree.file("work/rm", data=PLANTED % self.marker, mode=0o755)
        self.tree.file("work/bin/rm", data=PLANTED % self.marker, mode=0o755)
        self.saved_path = os.environ["PATH"]

    def tearDown(self):
        os.environ["PATH"] = self.saved_path
        self.tree.cleanup()

    def run_with_path(self, path, text="*.bak; [rm #1]"):
        os.environ["PATH"] = path
        return query(text, self.tree.path("work"), {"C": self.tree.top})

    def test_a_path_that_searches_the_found_files_directory_is_refused(self):
        system = "/usr/bin:/bin"
        cases = [(":" + system, "an empty entry"), (system + ":", "an empty entry"),
                 ("/usr/bin::/bin", "an empty entry"), (".:" + system, '"."'),
                 ("bin:" + system, '"bin"'), ("./bin:" + system, '"./bin"')]
        for path, named in cases:
            r = self.run_with_path(path)
            self.assertEqual(r.status, 1, path)
            self.assertEqual(
                r.err, "vtq: PATH holds %s, which is not an absolute directory: commands run in "
                "each found file's directory, where the program would then be looked for; remove "
                "it from PATH to run commands\n" % named, path)
            self.assertNotIn("Will search", r.out, path)  # refused before the plan
            self.assertFalse(os.path.exists(self.marker), path)
            self.assertTrue(os.path.exists(self.tree.path("work/old.bak")), path)

    def test_listing_and_byte_count_do_not_look_at_path(self):
        for text in ("*.bak", "*.bak; [ByteCount]"):
            r = self.run_with_path(":/usr/bin:/bin", text)
            self.assertEqual((r.status, r.err), (0, ""), text)
            self.assertEqual(e.summary(r), (1, "3"), text)

    def test_an_absolute_path_runs_the_real_program(self):
        r = self.run_with_path("/usr/bin:/bin")
        self.assertEqual((r.status, r.err), (0, ""), r.out)
        self.assertIn("\n[rm old.bak]\n", r.out)
        self.assertFalse(os.path.exists(self.tree.path("work/old.bak")))
        self.assertFalse(os.path.exists(self.marker))


def as_unprivileged_with(limits):
    """A preexec function: the resource limits, and for root an ordinary user first, since
    root's processes are not counted against a process limit."""
    def setup():
        if os.geteuid() == 0:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    return setup


class Failures(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("failures")
        os.chmod(self.tree.top, 0o755)  # an ordinary user runs vtq here as well
        self.tree.file("a/b/c/d/one.bak", 1)
        self.tree.file("a/b/c/d/two.bak", 1)
        self.marker = self.tree.path("ran")

    def tearDown(self):
        self.tree.cleanup()

    def start(self, text, cwd, limits):
        env = e.drive_env({"C": self.tree.top})
        # A sanitizer build's leak check starts a thread at exit, which a process limit refuses.
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        return subprocess.run([e.VTQ, text], cwd=cwd, env=env,
                              input=b"y", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=as_unprivileged_with(limits), timeout=60)

    def test_a_command_that_cannot_start_says_why_and_fails_the_run(self):
        r = self.start("*.bak; [touch %s]" % self.marker, self.tree.top,
                       [(resource.RLIMIT_NPROC, 1)])
        out, err = r.stdout.decode(), r.stderr.decode()
        self.assertEqual(r.returncode, 1, out + err)
        for name in ("one.bak", "two.bak"):  # the search goes on after the first
            line = "touch %s" % self.marker
            self.assertIn("\n[%s]\n!! Cannot run: [%s]!!\n" % (line, line), out)
        self.assertEqual(err, ("vtq: cannot run touch %s: Resource temporarily unavailable\n" %
                               self.marker) * 2)
        self.assertIn("*- 2 match(es) found", out)
        self.assertFalse(os.path.exists(self.marker))

    def test_a_program_that_runs_and_fails_leaves_the_status_alone(self):
        r = query("*.bak; [false #1]", self.tree.top, {"C": self.tree.top})
        self.assertEqual((r.status, r.err), (0, ""), r.out)

    def test_a_start_location_moved_away_is_no_failure(self):
        # The command moves the start directory's parent away: vtq never left its directory, so
        # nothing has to be found again by its names at the end.
        start = self.tree.path("a/b/c")
        moved = self.tree.path("a/b-moved")
        r = query("c:\\; *.bak; [mv %s %s]" % (self.tree.path("a/b"), moved), start,
                  {"C": self.tree.top})
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertNotIn("cannot return", r.err)
        self.assertTrue(os.path.isdir(moved))

class Missing(unittest.TestCase):
    def test_a_missing_drive_is_named_as_the_query_holds_it(self):
        tree = Tree("missing")
        try:
            r = query("q:\\work\\NOpe; *.txt", tree.top, {"C": tree.top})
            self.assertIn("\a\n!! Cannot Switch to: [Q:\\WORK\\NOPE]!!\n", r.out)
            self.assertEqual(r.status, 1)
        finally:
            tree.cleanup()


# Waits in the shell itself (a redirection and a builtin, nothing forked) until the test writes a
# line to the fifo "release", so that whether it went on is a fact, never a matter of how long
# the test waited; a stop can only find it waiting.
LONG_COMMAND = "[sh -c 'touch %s/started; read line < %s; touch %s/finished-#1']"


def release(fifo, wait=False):
    """Lets the long command go on once it waits on the fifo: at once when it waits there now
    (nothing when nobody does), or with `wait` as soon as it does."""
    deadline = time.time() + 20
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            if not wait or time.time() > deadline:
                return
            time.sleep(0.01)
    os.write(fd, b"go\n")
    os.close(fd)


def command_processes(marks):
    """The pids of the processes whose command line names `marks` (the long command's)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if marks.encode() in f.read():
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


class Signals(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("signals")
        self.tree.file("work/slow.bak")
        self.marks = self.tree.dir("marks")
        self.fifo = self.tree.path("release")
        os.mkfifo(self.fifo)

    def tearDown(self):
        self.tree.cleanup()

    def wait_for_start(self):
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(self.marks, "started")):
            self.assertLess(time.time(), deadline, "the command never started")
            time.sleep(0.02)

    def assert_command_ended(self):
        # Released now, a command that went on would finish at once and leave its mark.
        release(self.fifo)
        deadline = time.time() + 20
        while command_processes(self.marks):
            self.assertLess(time.time(), deadline, "the command still runs")
            time.sleep(0.02)
        self.assertEqual(sorted(os.listdir(self.marks)), ["started"])

    def test_a_signal_that_ends_vtq_ends_its_command_first(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            for entry in os.listdir(self.marks):
                os.remove(os.path.join(self.marks, entry))
            command = LONG_COMMAND % (self.marks, self.fifo, self.marks)
            proc = subprocess.Popen([e.VTQ, "*.bak; " + command],
                                    cwd=self.tree.path("work"),
                                    env=e.drive_env({"C": self.tree.top}), stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    restore_signals=False, start_new_session=True)
            proc.stdin.write(b"y")
            proc.stdin.close()
            self.wait_for_start()
            proc.send_signal(sig)
            proc.wait(timeout=20)
            self.assertEqual(proc.returncode, -sig, sig)  # vtq ends as the signal says
            self.assert_command_ended()

    def test_the_break_key_ends_the_command_and_vtq_together(self):
        term = e.Terminal(["*.bak; " + LONG_COMMAND % (self.marks, self.fifo, self.marks)],
                          self.tree.path("work"), {"C": self.tree.top})
        term.read_until(b"Proceed with scan?")
        term.send(b"y")
        self.wait_for_start()
        term.send(b"\x03")
        _, status = os.waitpid(term.pid, 0)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, status)
        self.assert_command_ended()

    def test_the_suspend_key_stops_the_command_and_vtq_together_until_both_go_on(self):
        # Under a shell with job control, as a person types it: Ctrl-Z, then fg.
        shell = e.Terminal(["/bin/bash", "--norc", "--noprofile", "-i"], self.tree.path("work"),
                           {"C": self.tree.top}, program="/bin/bash", extra_env={"PS1": "$ "})
        shell.read_until(b"$ ")
        command = "*.bak; " + LONG_COMMAND % (self.marks, self.fifo, self.marks)
        shell.send(("printf y | %s \"%s\"\n" % (e.VTQ, command)).encode())
        self.wait_for_start()
        shell.send(b"\x1a")
        shell.read_until(b"Stopped")
        # The command is stopped too: every process of it stands still.
        running = command_processes(self.marks)
        self.assertTrue(running)
        self.assertEqual({process_state(pid) for pid in running} - {None}, {"T"})
        self.assertEqual(sorted(os.listdir(self.marks)), ["started"])
        shell.send(b"fg\n")
        release(self.fifo, wait=True)  # a stop breaks the wait off; it waits anew once continued
        shell.read_until(b"match(es) found", timeout=30)
        shell.send(b"echo status=$?\n")
        shell.read_until(b"status=0")
        self.assertEqual(sorted(os.listdir(self.marks)), ["finished-slow.bak", "started"])
        shell.send(b"exit\n")
        shell.wait()

if __name__ == "__main__":
    e.main()
