"""The Windows exe lists real trees under Wine: two linked drives line for line, Wine's hidden
and read-only files, links never entered, and byte counts beyond 4 GiB through Z:."""
import os
import unittest

import wine_support as ws


class ListingTest(unittest.TestCase):
    def setUp(self):
        self.d = ws.Tree()
        self.e = ws.Tree()
        self.drives = [ws.Drive("D", self.d.top), ws.Drive("E", self.e.top)]

    def tearDown(self):
        for drive in self.drives:
            drive.remove()
        self.d.cleanup()
        self.e.cleanup()

    def test_two_drives_listed_line_for_line(self):
        d, e = self.d, self.e
        d.file("alpha.txt", "abc")
        d.file("Beta.TXT", "12345")
        d.file("_first.txt", "x")
        d.file("notes.md", "not a match")
        d.file("sub/gamma.txt", "gg")
        d.file("sub/deeper/delta.txt", "dddd")
        d.dir("OLD.DIR")
        d.file("OLD.DIR/in.dir.txt", "i")
        e.file("e1.txt", "e")
        e.file("Sub/e2.txt", "ee")
        result = ws.run(["d,e;", "*.txt"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn("Will search : D:\\, E:\\", result.screen())
        self.assertIn("Looking for : *.TXT", result.screen())
        self.assertEqual(ws.after_gathering(result), [
            "_first.txt    | D:\\",
            "alpha.txt     | D:\\",
            "Beta.TXT      | D:\\",
            "in.dir.txt    | D:\\OLD.DIR",
            "gamma.txt     | D:\\sub",
            "delta.txt     | D:\\sub\\deeper",
            "e1.txt        | E:\\",
            "e2.txt        | E:\\Sub",
            "",
            "*- 8 match(es) found occupying 19 bytes",
            "*- Running time: 0 second(s)",
            "",
        ])
        # Every line break reached the pipe as CR LF.
        self.assertEqual(result.crlf_lines, result.stdout.count("\n"))

    def test_hidden_read_only_and_linked_entries(self):
        d = self.d
        d.file("plain.txt", "p")
        d.file(".dotted.txt", "Wine shows dot files as hidden")
        d.file("cloaked.txt", "hidden through the attribute Wine stores")
        os.setxattr(d.path("cloaked.txt"), "user.DOSATTRIB", b"0x2")
        d.file(".cache/cached.txt", "a hidden directory is not entered")
        d.file("locked.txt", "ro", mode=0o444)
        d.file("rodir/inside.txt", "in")
        os.chmod(d.path("rodir"), 0o555)  # read-only means nothing on a Windows directory
        d.file("real/target.txt", "t")
        d.link("real", "dirlink")  # a reparse point to Windows: never entered
        d.link("real/target.txt", "filelink.txt")  # an ordinary file with its target's size
        result = ws.run(["d:\\;*.txt"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(ws.after_gathering(result)[:-4], [
            "filelink.txt  | D:\\",
            "locked.txt    | D:\\",
            "plain.txt     | D:\\",
            "target.txt    | D:\\real",
            "inside.txt    | D:\\rodir",
        ])
        self.assertIn("*- 5 match(es) found occupying 7 bytes", result.stdout)

    def test_byte_count_beyond_four_gib_through_z(self):
        d = self.d
        d.file("Images/one.BIN", size=3 << 30)
        d.file("Images/two.bin", size=(2 << 30) + 1)
        d.file("Images/small.bin", "abc")
        root = ws.dos_path(d.path("images"))  # typed in another case than stored
        result = ws.run([root + ";", "*.bin;", "[ByteCount]"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        self.assertIn("Suppressing file listing - finding byte count only", result.stdout)
        self.assertNotIn("| Z:", result.stdout)
        self.assertIn("*- 3 match(es) found occupying 5,368,709,124 bytes", result.stdout)

    def test_long_paths_and_names_windows_cannot_hold(self):
        d = self.d
        deep = "/".join("level_directory_number_%02d" % i for i in range(15))
        d.file(deep + "/deep.txt", "deep")  # a path far beyond the 260 characters of MAX_PATH
        d.file("back\\slash/hidden.txt")  # Wine shows these Linux names as they are; no
        d.file("what?/hidden.txt")  # Windows path reaches them, so they are passed by
        d.file("star*.txt")
        result = ws.run(["d:;*.txt"], answers="y")
        self.assertEqual(result.status, 0, result.stdout)
        listing = ws.after_gathering(result)
        self.assertEqual(listing[0], "deep.txt      | D:\\" + deep.replace("/", "\\"))
        self.assertIn("*- 1 match(es) found occupying 4 bytes", result.stdout)


if __name__ == "__main__":
    ws.main()
