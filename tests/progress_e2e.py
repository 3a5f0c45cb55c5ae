"""The running count of a long byte count: on a terminal only, after the count has run for a
second, at most five times a second, and wiped before the summary, so that the screen a terminal
emulator renders ends exactly as without it. The walk is made slow by a preloaded library that
delays every opening of a directory named "slow...", so a chain of them takes a known least time
to walk, whatever the machine."""
import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree

PROGRESS = re.compile(rb"\r(\d[\d,]*) match\(es\), (\d[\d,]*) bytes, (\d[\d,]*) directories")
WIPE = re.compile(rb"\r +\r")
# A progress line however it is cut, as long as it reaches its first blank.
CUT_PROGRESS = re.compile(rb"\r\d[\d,]* [^\r\n]*")
QUERY = "*.txt; [bytecount]"

SLOW_LEVELS = 8  # directories in the chain, each opened no sooner than its parent was listed
FAST_PER_LEVEL = 20  # plain directories beside each, entered at once
DELAY = 0.2  # seconds every opening of a "slow..." directory takes

SLOW_OPEN_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

static void slowDown(const char* path) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  if (strncmp(base, "slow", 4) == 0) {
    struct timespec pause = {0, %d};
    nanosleep(&pause, 0);
  }
}

static int openWith(const char* symbol, int dirfd, const char* path, int flags, mode_t mode) {
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(
      RTLD_NEXT, symbol);
  if (flags & O_DIRECTORY) {
    slowDown(path);
  }
  return real(dirfd, path, flags, mode);
}

#define MODE_ARGUMENT                          \
  mode_t mode = 0;                             \
  if (flags & (O_CREAT | O_TMPFILE)) {         \
    va_list rest;                              \
    va_start(rest, flags);                     \
    mode = va_arg(rest, mode_t);               \
    va_end(rest);                              \
  }

int openat(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT
  return openWith("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT
  return openWith("openat64", dirfd, path, flags, mode);
}
""" % int(DELAY * 1e9)


def build_slow_open(folder):
    """Compiles the library that slows directory openings; None without a C compiler."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        return None
    source = os.path.join(folder, "slow_open.c")
    library = os.path.join(folder, "slow_open.so")
    with open(source, "w") as f:
        f.write(SLOW_OPEN_SOURCE)
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"],
                   check=True)
    return library


class SlowWalk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vtq-slow-open-")
        try:
            cls.library = build_slow_open(cls.folder)
            if cls.library is None:
                raise unittest.SkipTest("no C compiler for the library that slows the walk")
        except BaseException:
            cls.tearDownClass()  # not run when setUpClass raises
            raise
        # An AddressSanitizer build wants its runtime first; the preloaded library comes before.
        asan = os.environ.get("ASAN_OPTIONS", "")
        cls.env = {"LD_PRELOAD": cls.library,
                   "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.tree = Tree("progress")
        self.tree.file("top.txt", 1000)
        level = ""
        for depth in range(1, SLOW_LEVELS + 1):
            level += ("/" if level else "") + "slow%d" % depth
            self.tree.file(level + "/m%d.txt" % depth, 100 * depth)
            self.tree.file(level + "/other.dat", 7)
            for fast in range(FAST_PER_LEVEL):
                self.tree.dir(level + "/f%02d" % fast)
        self.directories = 1 + SLOW_LEVELS * (1 + FAST_PER_LEVEL)
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def terminal_run(self, text, cols=100):
        """Runs `text` under a pseudo-terminal `cols` wide, answering the scan prompt. Returns the
        output, the seconds from the answer to the first progress line seen (None without one),
        and the seconds from the answer to the end of the output."""
        t = Terminal([text], self.tree.top, self.drives, cols=cols, extra_env=self.env)
        t.read_until(e.PROMPT_SCAN.encode())
        answered = time.monotonic()
        t.send(b"y")
        first_progress = None
        while True:
            ready, _, _ = select.select([t.fd], [], [], 30)
            self.assertTrue(ready, "vtq went silent; got %r" % t.buffer)
            try:
                chunk = os.read(t.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            t.buffer += chunk
            if first_progress is None and PROGRESS.search(t.buffer):
                first_progress = time.monotonic() - answered
        ended = time.monotonic() - answered
        self.assertEqual(t.wait(), 0, t.buffer)
        return t.buffer, first_progress, ended

    def test_the_count_appears_and_the_screen_ends_as_without_it(self):
        out, first, ended = self.terminal_run(QUERY)
        shown = PROGRESS.findall(out)
        self.assertTrue(shown, out)
        # Seen here only after vtq wrote it, which it did a second after it read the answer.
        self.assertGreaterEqual(first, 1.0, out)
        # Past the first second, at most one line each fifth of a second: far fewer than the
        # directories entered in that time.
        self.assertLessEqual(len(shown), 5 * (ended - 1.0) + 1, shown)
        counts = [tuple(int(n.replace(b",", b"")) for n in line) for line in shown]
        self.assertEqual(counts, sorted(counts), shown)
        self.assertLessEqual(counts[-1][2], self.directories, shown)
        self.assertLessEqual(counts[-1][0], 1 + SLOW_LEVELS, shown)

        # The same output without the count's lines and wipes is what a count without progress
        # writes: rendered by a terminal emulator, both screens are the same.
        without = WIPE.sub(b"", PROGRESS.sub(b"", out))
        self.assertNotIn(b"directories", without)
        lines = e.rendered_lines(out)
        self.assertEqual(lines, e.rendered_lines(without), out)
        total = 1000 + sum(100 * d for d in range(1, SLOW_LEVELS + 1))
        at = lines.index("Suppressing file listing - finding byte count only")
        self.assertEqual(lines[at + 1:at + 3],
                         ["", "*- %d match(es) found occupying %s bytes" %
                          (1 + SLOW_LEVELS, "{:,}".format(total))], lines)
        self.assertFalse([line for line in lines if "directories" in line], lines)

    def test_on_a_narrow_terminal_the_line_is_cut_and_leaves_nothing(self):
        # The whole line, "9 match(es), 4,600 bytes, 169 directories" at most, would wrap at 30
        # columns; it is cut to 29, and the screen ends as without it.
        out, _, _ = self.terminal_run(QUERY, cols=30)
        shown = CUT_PROGRESS.findall(out)
        self.assertTrue(shown, out)
        self.assertTrue(all(len(line) - 1 <= 29 for line in shown), shown)
        self.assertTrue(all(b" match(es), " in line for line in shown), shown)
        without = WIPE.sub(b"", CUT_PROGRESS.sub(b"", out))
        self.assertNotIn(b"match(es), ", without)
        screen = e.rendered_lines(out, columns=30, rows=100)
        self.assertEqual(screen, e.rendered_lines(without, columns=30, rows=100), out)
        self.assertFalse([row for row in screen if re.match(r"\d[\d,]* match", row)], screen)

    def test_no_count_with_a_listing_or_commands(self):
        for text in ("*.txt", "*.txt; [echo #1]"):
            with self.subTest(query=text):
                out, first, _ = self.terminal_run(text)
                self.assertIsNone(first, out)
                self.assertNotIn(b"directories", out)

    def test_no_count_in_a_pipe(self):
        result = e.run([QUERY], self.tree.top, self.drives, answers=b"y", extra_env=self.env)
        self.assertEqual(result.status, 0, result.err)
        self.assertNotIn("directories", result.out)
        self.assertNotIn("\r", result.out)
        self.assertIn("*- %d match(es) found" % (1 + SLOW_LEVELS), result.out)


if __name__ == "__main__":
    e.main()
