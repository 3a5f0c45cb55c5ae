"""What keeps a match's command of the Windows exe from being turned against the user: names and
directories Windows would take for others, cmd.exe's registry settings, its line limit, a PATH
that reaches the found file's directory, and a command that would outlive vtq."""
import os
import signal
import subprocess
import time
import unittest

import wine_support as ws

REFUSED_PATH = ("which is not an absolute directory: commands run in each found file's "
                "directory, where the program would then be looked for; remove it from PATH to "
                "run commands\n")
NAME_FAULT = ("the name ends in a dot or a blank, which Windows drops from a path: the command "
              "would act on another file")
LINE_FAULT = "the command line is longer than the 8191 characters cmd.exe takes"


def directory_fault(path):
    return ("the directory %s ends in a dot or a blank, which Windows drops from a path: the "
            "command would run in another directory" % path)


def helper(name):
    return ws.dos_path(os.path.join(os.path.dirname(ws.VTQ), name))


def wine_env(**changes):
    """The environment of a wine run: this one with `changes`; None removes a variable."""
    env = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_with(args, env, answers="y", timeout=120):
    """vtq.exe under wine with `env`; a VTQSET_NAME variable there sets NAME for vtq alone
    (withenv.exe), past what Wine takes from its registry."""
    launcher = [ws.WINE, os.path.join(os.path.dirname(ws.VTQ), "withenv.exe"), ws.VTQ]
    completed = subprocess.run(launcher + list(args), input=answers.encode(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               timeout=timeout)
    return ws.Result(completed)


def cannot_run(line, reason):
    """The lines vtq writes for a command it does not run: on standard output, then standard
    error."""
    return "\n[%s]\n!! Cannot run: [%s]!!\n" % (line, line), "vtq: cannot run %s: %s\n" % (
        line, reason)


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.tree = ws.Tree()
        self.out = ws.Tree()
        self.drive = ws.Drive("M", self.tree.top)

    def tearDown(self):
        self.drive.remove()
        self.tree.cleanup()
        self.out.cleanup()

    def assertRefused(self, result, line, reason):
        shown, said = cannot_run(line, reason)
        self.assertIn(shown, result.stdout, result.stderr)
        self.assertIn(said, result.stderr, result.stdout)

    def test_a_device_name_is_listed_but_never_handed_to_a_command(self):
        devices = {"AUX": "AUX", "COM1": "COM1", "con.txt": "CON", "CON .txt": "CON",
                   "NUL": "NUL", "lpt\u00b9.c": "LPT\u00b9", "CONIN$": "CONIN$"}
        for name in list(devices) + ["plain.txt"]:
            self.tree.file(name, "data")
        listed = ws.run(["m:;", "*"], answers="y", timeout=60)
        self.assertEqual(listed.status, 0, listed.stdout)
        self.assertIn("*- 8 match(es) found", listed.stdout)
        for template in ["type #1", "del #1"]:
            # "type" would wait on a port or on the keyboard: each run must end by itself.
            result = ws.run(["m:;", "*;", "[%s]" % template], answers="y", timeout=60)
            self.assertEqual(result.status, 1, result.stdout + result.stderr)
            for name, device in devices.items():
                line = template.replace("#1", '"%s"' % name if " " in name or "$" in name
                                        or "\u00b9" in name else name)
                self.assertRefused(result, line, "Windows takes the name for the device %s: the "
                                   "command would act on the device, not on the file" % device)
            self.assertEqual(result.stderr.count("vtq: cannot run "), len(devices), result.stderr)
            self.assertIn("*- 8 match(es) found", result.stdout)
        self.assertEqual(sorted(os.listdir(self.tree.top)), sorted(devices))  # plain.txt went

    def test_a_name_ending_in_a_dot_or_blank_is_never_handed_to_a_command(self):
        self.tree.file("report.doc", "victim")
        self.tree.file("report.doc.", "planted")
        result = ws.run(["m:;", "*.;", "[del #1]"], answers="y")
        self.assertRefused(result, "del report.doc.", NAME_FAULT)
        self.assertEqual(sorted(os.listdir(self.tree.top)), ["report.doc", "report.doc."])
        self.assertEqual(result.status, 1, result.stdout)

        # Every name Windows would shorten is refused, and the search goes on to the next.
        for name in ["notes ", "a.b. .", "z."]:
            self.tree.file(name, "planted")
        for name in ["notes", "a.b", "z", "zz.txt"]:
            self.tree.file(name, "<%s>" % name)
        log = ws.dos_path(self.out.path("LOG"))
        result = ws.run(["m:;", "*.*;", "[type #1>> %s]" % log], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        for line in ['type "notes ">> %s' % log, 'type "a.b. .">> %s' % log,
                     "type z.>> %s" % log, "type report.doc.>> %s" % log]:
            self.assertRefused(result, line, NAME_FAULT)
        self.assertEqual(self.out.read("LOG"), "<a.b><notes>victim<z><zz.txt>")

    def test_a_directory_ending_in_a_dot_or_blank_is_read_as_itself_and_runs_no_command(self):
        self.tree.file("keep/in.dat", "keep")
        self.tree.file("keep./in.dat", "dot")
        self.tree.file("keep./own.dat", "own")
        self.tree.file("keep./deep/x.dat", "deep")
        self.tree.file("space /s.dat", "space")
        self.tree.file("space/s.dat", "nospace")
        self.tree.file("zz/last.dat", "last")
        # Listed, keep. shows its own entries, never those of keep.
        result = ws.run(["m:\\keep.;", "*.*"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(ws.after_gathering(result)[:3],
                         ["in.dat        | M:\\keep.", "own.dat       | M:\\keep.",
                          "x.dat         | M:\\keep.\\deep"])
        # Its command would run in keep: nothing there is deleted.
        result = ws.run(["m:\\keep.;", "*.dat;", "[del #1]"], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        self.assertRefused(result, "del in.dat", directory_fault("M:\\keep."))
        self.assertRefused(result, "del x.dat", directory_fault("M:\\keep."))
        self.assertEqual(self.tree.read("keep/in.dat"), "keep")
        self.assertEqual(sorted(os.listdir(self.tree.path("keep."))), ["deep", "in.dat", "own.dat"])
        # A whole walk runs the commands of every other directory.
        log = ws.dos_path(self.out.path("LOG"))
        result = ws.run(["m:;", "*.dat;", "[type #1>> %s]" % log], answers="y")
        self.assertEqual(result.status, 1, result.stdout)
        self.assertRefused(result, "type s.dat>> %s" % log, directory_fault("M:\\space "))
        self.assertEqual(self.out.read("LOG"), "keepnospacelast")
        self.assertIn("*- 7 match(es) found", result.stdout)

    def test_registry_delayed_expansion_and_autorun_never_reach_a_command(self):
        names = ["x!OS!y.txt", "xWindows_NTy.txt", "a^b!c.txt", "a^b.txt", "!.txt"]
        for name in names:
            self.tree.file(name)
        autorun_log = self.out.path("AUTORUN")
        env = wine_env(VTQSET_COMSPEC=helper("regcmd.exe"),
                       VTQTEST_AUTORUN="echo ran>> %s" % ws.dos_path(autorun_log))
        result = run_with(["m:;", "*.txt;", "[echo #1 & del #1]"], env)
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertIn('\n[echo "x!OS!y.txt" & del "x!OS!y.txt"]\n"x!OS!y.txt"', result.stdout)
        # Each del removed its own file and no other: with delayed expansion the first would
        # have removed xWindows_NTy.txt.
        self.assertEqual(os.listdir(self.tree.top), [], result.stdout)
        self.assertFalse(os.path.exists(autorun_log), "the AutoRun command ran")

    def test_the_longest_line_cmd_takes_runs_and_a_longer_one_is_refused(self):
        comspec = subprocess.run([ws.WINE, "cmd", "/c", "echo %COMSPEC%"],
                                 stdout=subprocess.PIPE).stdout.decode().strip()
        self.assertTrue(comspec.lower().endswith("cmd.exe"), comspec)
        log = ws.dos_path(self.out.path("LOG"))
        head = len('"%s" /d /v:off /s /c "' % comspec)
        # "fits.txt" makes the whole line 8191 characters, "fitsx.txt" one more.
        fixed = head + len("echo fits.txt>> %s & rem " % log) + len('"')
        line = "echo #1>> %s & rem %s" % (log, "x" * (8191 - fixed))
        self.tree.file("fits.txt")
        self.tree.file("fitsx.txt")
        result = ws.run(["m:;", "fits*.txt;", "[%s]" % line], answers="y")
        self.assertEqual(result.status, 1, result.stderr)
        self.assertRefused(result, line.replace("#1", "fitsx.txt"), LINE_FAULT)
        self.assertEqual(result.stdout.count("!! Cannot run"), 1, result.stderr[:300])
        self.assertEqual(self.out.read("LOG").split(), ["fits.txt"])

    def test_each_command_has_cmd_look_for_programs_on_path_only(self):
        self.tree.file("a.txt")
        log = ws.dos_path(self.out.path("LOG"))
        result = ws.run(["m:;", "a.txt;", "[echo #1 %%NoDefaultCurrentDirectoryInExePath%%>> %s]"
                         % log], answers="y")
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertEqual(self.out.read("LOG").replace("\r", ""), "a.txt 1\n")

    def test_a_program_planted_beside_a_match_is_not_run(self):
        real = self.out.dir("real")
        with open(os.path.join(real, "foo.bat"), "w") as f:
            f.write("@echo real %%1>> %s\r\n" % ws.dos_path(self.out.path("LOG")))
        self.tree.file("foo.bat", "@echo planted %%1>> %s\r\n" % ws.dos_path(self.out.path("LOG")))
        self.tree.file("a.txt")
        env = wine_env(WINEPATH=ws.dos_path(real))
        probe = subprocess.run([ws.WINE, "cmd", "/c", "foo", "probe"], cwd=self.tree.top,
                               env=wine_env(WINEPATH=ws.dos_path(real),
                                            NoDefaultCurrentDirectoryInExePath="1"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(probe.returncode, 0)
        if self.out.read("LOG").startswith("planted"):
            self.skipTest("this Wine's cmd.exe looks in its current directory whatever "
                          "NoDefaultCurrentDirectoryInExePath says")
        os.remove(self.out.path("LOG"))
        result = run_with(["m:;", "a.txt;", "[foo #1]"], env)
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertEqual(self.out.read("LOG").replace("\r", ""), "real a.txt\n")

    def test_a_path_that_reaches_the_found_files_directory_refuses_commands(self):
        self.tree.file("a.txt", "abc")
        for winepath, shown in [(".", '"."'), ("bin", '"bin"'), ("\\bin", '"\\bin"'),
                                ("C:bin", '"C:bin"'), ("C:\\windows;..\\x", '"..\\x"')]:
            env = wine_env(WINEPATH=winepath)
            result = run_with(["m:;", "a.txt;", "[echo #1]"], env)
            self.assertEqual(result.status, 1, winepath + "\n" + result.stdout)
            self.assertIn("vtq: PATH holds %s, %s" % (shown, REFUSED_PATH), result.stderr,
                          winepath)
            self.assertNotIn("Will search", result.stdout, winepath)
        # Listing and byte count read no PATH.
        env = wine_env(WINEPATH=".")
        result = run_with(["m:;", "a.txt"], env)
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        self.assertIn("*- 1 match(es) found", result.stdout)
        result = run_with(["m:;", "a.txt;", "[ByteCount]"], env)
        self.assertEqual(result.status, 0, result.stdout + result.stderr)
        # cmd.exe skips an empty entry, and a quoted absolute one is a directory like any other.
        log = ws.dos_path(self.out.path("LOG"))
        for winepath in [";;C:\\windows;", '"C:\\windows"', "C:/windows"]:
            result = run_with(["m:;", "a.txt;", "[echo #1>> %s]" % log], wine_env(
                WINEPATH=winepath))
            self.assertEqual(result.status, 0, winepath + "\n" + result.stderr)
        self.assertEqual(self.out.read("LOG").replace("\r", ""), "a.txt\n" * 3)

    def test_a_command_ends_with_vtq(self):
        self.tree.file("a.txt")
        started = self.out.path("STARTED")
        late = self.out.path("LATE")
        line = "echo s> %s & ping -n 4 127.0.0.1 >nul & echo l> %s" % (ws.dos_path(started),
                                                                       ws.dos_path(late))
        for how in [signal.SIGKILL, signal.SIGTERM]:
            vtq = subprocess.Popen([ws.WINE, ws.VTQ, "m:;", "a.txt;", "[%s]" % line],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            vtq.stdin.write(b"y")
            vtq.stdin.close()
            deadline = time.monotonic() + 60
            while not os.path.exists(started) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(started), "the command never started")
            vtq.send_signal(how)  # wine's process for vtq.exe is the one started here
            self.assertEqual(vtq.wait(timeout=60), -how)
            # The command would have written LATE about three seconds after it started.
            time.sleep(5)
            self.assertFalse(os.path.exists(late), "the command outlived vtq (%s)" % how.name)
            os.remove(started)


if __name__ == "__main__":
    ws.main()
