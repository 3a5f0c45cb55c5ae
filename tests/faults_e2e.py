"""Faults seen from outside: standard output that fails (a full disk, a closed stream, a reader
that went away) ends the run with a write error, and a directory that cannot be entered is
named on standard error with the host's reason."""
import os
import resource
import signal
import subprocess
import time
import unittest

import e2e_support as e
from e2e_support import Tree

FULL_DISK = "vtq: write error: No space left on device\n"


def start(args, cwd, drives, stdin=subprocess.PIPE, stdout=subprocess.PIPE, sigpipe=None,
          preexec=None):
    """Starts vtq; `sigpipe` sets SIGPIPE's action in it (the default when None)."""
    def setup():
        signal.signal(signal.SIGPIPE, sigpipe if sigpipe is not None else signal.SIG_DFL)
        if preexec is not None:
            preexec()
    return subprocess.Popen([e.VTQ] + list(args), cwd=cwd, env=e.drive_env(drives), stdin=stdin,
                            stdout=stdout, stderr=subprocess.PIPE, preexec_fn=setup,
                            restore_signals=False)


class WriteErrors(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("faults")
        self.tree.file("a.txt", 3)
        self.tree.dir("work")
        for i in range(3000):  # more listing than one buffer holds
            self.tree.file("work/sub/f%04d.txt" % i, 1)
        self.drives = {"C": self.tree.top}
        self.start_dir = self.tree.path("work")

    def tearDown(self):
        self.tree.cleanup()

    def run_to(self, stdout, args=("*.txt",)):
        proc = start(args, self.start_dir, self.drives, stdout=stdout)
        _, err = proc.communicate(b"y", timeout=60)
        return proc.returncode, err.decode()

    def test_a_full_disk_and_a_closed_output(self):
        with open("/dev/full", "wb") as full:
            status, err = self.run_to(full)
        self.assertEqual((status, err), (1, FULL_DISK))
        # Standard output closed: the descriptor is not there at all.
        proc = subprocess.Popen([e.VTQ, "*.txt"], cwd=self.start_dir, env=e.drive_env(self.drives),
                                stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: os.close(1))
        _, err = proc.communicate(b"y", timeout=60)
        self.assertEqual((proc.returncode, err.decode()), (1, "vtq: write error: Bad file descriptor\n"))

    def test_every_mode_and_the_usage_and_help_to_a_full_disk(self):
        # A command would leave a marker: with the output gone before the first one, none runs.
        cases = [("byte count", ["*.txt; [ByteCount]"]),
                 ("command", ["*.txt;", "[touch", "#1.ran]"]),
                 ("usage", []), ("help", ["help"])]
        for label, args in cases:
            with self.subTest(label), open("/dev/full", "wb") as full:
                proc = start(args, self.start_dir, self.drives, stdout=full)
                _, err = proc.communicate(b"yyyyyy", timeout=60)
                self.assertEqual((proc.returncode, err.decode()), (1, FULL_DISK))
        ran = [n for _, _, names in os.walk(self.tree.top) for n in names if n.endswith(".ran")]
        self.assertEqual(ran, [])

    def test_intact_output_reports_nothing(self):
        status, err = self.run_to(subprocess.DEVNULL)
        self.assertEqual((status, err), (0, ""))

    def test_a_reader_gone_with_sigpipe_ignored_runs_no_further_command(self):
        # Each command leaves a marker, then waits until the test has closed the pipe, so that
        # the flush before the second command is the first write to find the reader gone.
        t = Tree("pipe")
        try:
            for i in range(5):
                t.file("m%d.bak" % i)
            closed = t.path("closed")
            t.file("mark.sh", data='touch "$1.ran"; while [ ! -e %s ]; do sleep 0.01; done\n' % closed)
            proc = start(["*.bak; [sh mark.sh #1]"], t.top, {"C": t.top}, sigpipe=signal.SIG_IGN)
            proc.stdin.write(b"y")
            proc.stdin.close()
            seen = b""
            while b"[sh mark.sh" not in seen:
                chunk = proc.stdout.read1(4096)
                self.assertTrue(chunk, seen)
                seen += chunk
            deadline = time.time() + 20
            while not [n for n in os.listdir(t.top) if n.endswith(".ran")]:
                self.assertLess(time.time(), deadline)
                time.sleep(0.01)
            proc.stdout.close()
            open(closed, "w").close()
            err = proc.stderr.read().decode()
            proc.stderr.close()
            self.assertEqual(proc.wait(timeout=60), 1)
            self.assertEqual(err, "vtq: write error: Broken pipe\n")
            ran = sorted(n for n in os.listdir(t.top) if n.endswith(".ran"))
            self.assertEqual(ran, ["m0.bak.ran"])
            self.assertEqual(len(os.listdir(t.top)), 5 + 3)  # nothing else was touched
        finally:
            t.cleanup()

    def test_a_reader_gone_with_sigpipe_default_ends_vtq_quietly(self):
        proc = start(["*.txt"], self.start_dir, self.drives)
        proc.stdin.write(b"y")
        proc.stdin.close()
        proc.stdout.read(100)
        proc.stdout.close()
        err = proc.stderr.read().decode()
        proc.stderr.close()
        self.assertEqual(proc.wait(timeout=60), -signal.SIGPIPE)
        self.assertEqual(err, "")


class EntryFailures(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("enter")
        self.tree.file("top.txt")
        path = "deep"
        for i in range(30):
            path += "/d%02d" % i
        self.tree.file(path + "/x.txt")
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def test_few_open_files_and_a_missing_start(self):
        # Twelve descriptors are fewer than the walk would hold 30 levels down: it keeps fewer
        # and finds everything, with readers or without.
        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (12, 12))
        for readers in ("0", "4"):
            with self.subTest(readers=readers):
                env = dict(e.drive_env(self.drives), VTQ_READ_AHEAD=readers)
                proc = subprocess.run([e.VTQ, "*.txt"], cwd=self.tree.top, env=env, input=b"y",
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      preexec_fn=few_descriptors, timeout=60)
                self.assertEqual((proc.returncode, proc.stderr), (0, b""), proc.stdout)
                self.assertIn(b"*- 2 match(es) found", proc.stdout)
        r = e.query("c:\\nope;*.txt", self.tree.top, self.drives)
        self.assertEqual(r.status, 1)
        self.assertIn("!! Cannot Switch to: [\\NOPE]!!", r.out)
        # The host was asked for the name as typed first, so that is the name it could not find.
        self.assertEqual(r.err, "vtq: cannot enter %s/nope: No such file or directory\n" %
                         os.path.realpath(self.tree.top))

    def test_the_reason_follows_its_line_in_one_file(self):
        # Both streams into one pipe, as `vtq ... > log 2>&1` has them: the reason comes right
        # after the line it explains, not before output written earlier.
        proc = subprocess.run([e.VTQ, "c:\\nope;*.txt"], cwd=self.tree.top,
                              env=e.drive_env(self.drives), input=b"y", stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("Gathering files ...\n\a\n!! Cannot Switch to: [\\NOPE]!!\n"
                      "vtq: cannot enter %s/nope: No such file or directory\n\n*- 0 match(es)" %
                      os.path.realpath(self.tree.top), proc.stdout.decode())

    def test_a_drive_without_a_directory(self):
        r = e.query("q:;*.txt", self.tree.top, self.drives)
        self.assertEqual(r.status, 1)
        self.assertIn("!! Cannot Switch to: [Q:\\]!!", r.out)
        self.assertEqual(r.err, "vtq: cannot enter Q:\\: no host directory is mapped to this drive "
                         "(VTQ_DRIVE_Q)\n")


if __name__ == "__main__":
    e.main()
