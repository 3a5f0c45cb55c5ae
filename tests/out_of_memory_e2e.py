"""Running out of memory under an address-space limit: the run ends with what it wrote so far,
the out-of-memory message and status 1, never with an abort. Sanitizer builds reserve far more
address space than any such limit allows, so they skip these tests."""
import os
import resource
import subprocess
import tempfile
import unittest

import e2e_support as e
from depth_e2e import remove_deep_tree
from e2e_support import drive_env

MESSAGE = "\nError creating newNode Data -- Free more memory\n"
MiB = 1 << 20


def sanitized_build():
    with open(e.VTQ, "rb") as binary:
        image = binary.read()
    return b"__asan_init" in image or b"__tsan_init" in image


def run_limited(args, cwd, drives, limit, readers):
    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    env = drive_env(drives)
    env.pop("VTQ_READ_AHEAD", None)
    if readers is not None:
        env["VTQ_READ_AHEAD"] = str(readers)
    proc = subprocess.run([e.VTQ] + args, cwd=cwd, env=env, input=b"y", stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=limit_address_space, timeout=120)
    return proc.returncode, proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")


class OutOfMemory(unittest.TestCase):
    def setUp(self):
        if sanitized_build():
            self.skipTest("sanitizer build")

    def assertEndsOutOfMemory(self, status, out, err):
        self.assertEqual(status, 1, "stderr: " + err[-300:])
        self.assertTrue(out.endswith(MESSAGE), out[-300:])
        self.assertNotIn("terminate", err)

    def test_a_long_query_that_does_not_fit(self):
        # 200,000 specs in arguments of 100 KiB: about 1.8 MB of text, tens of MB of lists.
        specs = ["*.x%d," % i for i in range(200000)]
        args = ["c:;"] + ["".join(specs[i:i + 10000]) for i in range(0, len(specs), 10000)]
        status, out, err = run_limited(args + ["*.y"], tempfile.gettempdir(),
                                       {"C": tempfile.gettempdir()},
                                       32 * MiB, 0)
        self.assertEndsOutOfMemory(status, out, err)
        self.assertTrue(out.startswith("\n*- Orventa V(2.0c/release)"), out[:200])

    def test_every_limit_from_the_first_allocation_on(self):
        # The same 1.8 MB of arguments under limits from just above what the loader needs: the
        # copies of the arguments and the host's own set-up run out first at the lowest ones.
        specs = ["*.x%d," % i for i in range(200000)]
        args = ["c:;"] + ["".join(specs[i:i + 10000]) for i in range(0, len(specs), 10000)]
        for limit in range(4 * MiB, 20 * MiB, MiB // 2):
            status, out, err = run_limited(args + ["*.y"], tempfile.gettempdir(),
                                           {"C": tempfile.gettempdir()}, limit, 0)
            if status == 127 and "error while loading shared libraries" in err:
                continue  # the process never started
            with self.subTest(limit=limit):
                self.assertEndsOutOfMemory(status, out, err)

    def test_a_listing_that_does_not_fit(self):
        # Matches of the later spec are kept until the first spec's walk is over; with a match in
        # each of 1,500 nested directories of 200-character names their directory texts come to
        # over 200 MB.
        name = "n" * 200
        top = tempfile.mkdtemp(prefix="vtq-oom-")
        try:
            open(os.path.join(top, "a.a"), "w").close()
            fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
            for _ in range(1500):
                os.mkdir(name, dir_fd=fd)
                below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = below
                os.close(os.open("f.b", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
            os.close(fd)
            # One thread, and the default readers (these end the run the same way or, where they
            # can give up reading ahead, leave the walk to run out on its own).
            for label, readers in [("one thread", 0), ("readers", None)]:
                with self.subTest(label):
                    status, out, err = run_limited(["c:;*.a,*.b"], top, {"C": top}, 100 * MiB,
                                                   readers)
                    self.assertEndsOutOfMemory(status, out, err)
                    self.assertIn("Gathering files ...\na.a           | C:\\\n" + MESSAGE, out)
        finally:
            remove_deep_tree(top, name)


if __name__ == "__main__":
    e.main()
