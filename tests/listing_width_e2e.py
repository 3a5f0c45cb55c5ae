"""The listing pads names to 13 columns by the width a terminal gives them, so that names of
wide characters, emoji (joined sequences and flags too) and combining marks keep the "|" column
in line on the screen a terminal emulator renders; in a pipe the names are padded by characters,
as always."""
import unittest

import e2e_support as e
from e2e_support import Terminal, Tree

NAMES = [
    "plain.txt",
    "\u65e5\u672c.txt",                       # 日本.txt: two wide ideographs
    "\U0001f600.txt",                         # an emoji of emoji presentation
    "cafe\u0301.txt",                         # e and a combining acute accent
    "\ud55c\uae00\ud30c\uc77c.txt",           # Hangul syllables
    "\u4e00" * 6 + "x.txt",                   # wider than 13 columns: never cut
    # Emoji clusters, two columns each as terminals draw them (pyte, alone, would not):
    "\U0001f469\u200d\U0001f469\u200d\U0001f467.txt",  # a family joined by zero-width joiners
    "\U0001f1e9\U0001f1ea.txt",               # a flag: two regional indicators
    "\u2764\ufe0f.txt",                        # a heart with the emoji selector
    "\U0001f44d\U0001f3fd.txt",               # a skin tone
]


class ListingWidth(unittest.TestCase):
    def setUp(self):
        self.tree = Tree("width")
        for name in NAMES:
            self.tree.file(name, 1)
        self.tree.file("sub/\u65e5\u672c\u8a9e.txt", 1)  # 日本語.txt, in a second directory
        self.drives = {"C": self.tree.top}

    def tearDown(self):
        self.tree.cleanup()

    def test_the_bar_lines_up_on_a_terminal(self):
        t = Terminal(["*.txt"], self.tree.top, self.drives)
        t.read_until(e.PROMPT_SCAN.encode())
        t.send(b"y")
        self.assertEqual(t.wait(), 0, t.buffer)
        screen = e.rendered_by_clusters(t.buffer)
        bars = {}
        for y in range(screen.lines):
            row = screen.buffer[y]
            cells = [row[x].data for x in range(screen.columns)]
            text = "".join(cells).rstrip()
            if " | C:" in text:
                bars[text] = [x for x, cell in enumerate(cells) if cell == "|"][0]
        self.assertEqual(len(bars), len(NAMES) + 1, e.rendered_lines(t.buffer))
        long_name = [row for row in bars if row.startswith("\u4e00")]
        self.assertEqual([bars[row] for row in long_name], [18], bars)  # 17 columns and a blank
        del bars[long_name[0]]
        self.assertEqual(set(bars.values()), {14}, bars)

    def test_a_pipe_gets_names_padded_by_characters(self):
        result = e.query("*.txt", self.tree.top, self.drives)
        self.assertEqual(result.status, 0, result.err)
        # Python's ljust counts code points, as vtq counts characters for a pipe.
        expected = [name.ljust(13) + " | C:\\" for name in NAMES]
        expected.append("\u65e5\u672c\u8a9e.txt".ljust(13) + " | C:\\sub")
        self.assertEqual(sorted(e.listing(result)), sorted(expected))


if __name__ == "__main__":
    e.main()
