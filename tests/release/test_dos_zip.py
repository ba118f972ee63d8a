"""The DOS release file: RINGSIFT.COM as built and a README.TXT that DOS
shows as written (8.3 names, CR LF, code page 437), saying how to run the
program and what its statuses mean."""

import os
import re
import unittest
import zipfile

ZIP = os.environ.get("RINGSIFT_DOS_ZIP", "")
COM = os.environ.get("RINGSIFT_COM", "")
EIGHT_DOT_THREE = re.compile(r"^[A-Z0-9_~!#$%&'()@^{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^{}-]{1,3})?$")


class DosZip(unittest.TestCase):
    def setUp(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.assertIsNone(archive.testzip())
            self.files = {info.filename: archive.read(info) for info in archive.infolist()}

    def test_it_holds_the_built_program_and_its_readme_under_dos_names(self):
        self.assertEqual(sorted(self.files), ["README.TXT", "RINGSIFT.COM"])
        for name in self.files:
            self.assertRegex(name, EIGHT_DOT_THREE)
        with open(COM, "rb") as built:
            self.assertEqual(self.files["RINGSIFT.COM"], built.read())

    def test_the_readme_is_dos_text(self):
        text = self.files["README.TXT"]
        self.assertTrue(text.endswith(b"\r\n"))
        self.assertNotRegex(text, rb"[^\r]\n|\r[^\n]|^\n")  # every line ends CR LF
        lines = text.decode("cp437").split("\r\n")
        # TYPE and a DOS editor show 80 columns: none wraps.
        self.assertEqual([l for l in lines if len(l) >= 80], [])
        self.assertEqual(text.decode("cp437").encode("cp437"), text)
        self.assertNotIn(b"\t", text)

    def test_the_readme_says_how_to_run_it_and_what_each_status_means(self):
        text = self.files["README.TXT"].decode("cp437").replace("\r\n", "\n")
        for needed in ("RINGSIFT C:2 B:1200", "RINGSIFT H", "RINGSIFT E", "386", "MS-DOS 3",
                       "IF ERRORLEVEL", "if errorlevel 2 goto failed"):
            self.assertIn(needed, text)
        statuses = re.findall(r"^  ([0-9])  ", text, re.M)
        self.assertEqual(statuses, ["0", "1", "2"])


if __name__ == "__main__":
    unittest.main()
