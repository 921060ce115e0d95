#!/usr/bin/python3
"""Checks the Windows executable's headers, imports and resources with pefile."""
import os
import struct
import sys
import unittest

import pefile

EXE = os.environ.get("ZORVIK_EXE", "")
SOURCE = os.environ.get("ZORVIK_SOURCE_DIR", "")
sys.path.insert(0, os.path.join(SOURCE, "icons"))
import generate_icons  # noqa: E402

ENGLISH_US = 1033


def read(*path):
    with open(os.path.join(*path), "rb") as source:
        return source.read()



RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
               "ole32.dll", "comctl32.dll", "msvcrt.dll", "bcrypt.dll", "oleaut32.dll",
               "shlwapi.dll", "ws2_32.dll", "crypt32.dll", "version.dll"}


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.image = read(EXE)
        cls.resources = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = cls.pe.get_data(language.data.struct.OffsetToData,
                                           language.data.struct.Size)
                    cls.resources[(kind.id, name.id, language.id)] = data

    def resource(self, kind, ident):
        return self.resources[(kind, ident, ENGLISH_US)]

    def test_resource_types_ids_and_language(self):
        expected = {(RT_ICON, i, ENGLISH_US) for i in range(1, 7)}
        expected |= {(RT_GROUP_ICON, 32512, ENGLISH_US), (RT_VERSION, 1, ENGLISH_US),
                     (RT_MANIFEST, 1, ENGLISH_US)}
        self.assertEqual(set(self.resources), expected)

    def test_icon_group_lists_the_six_images_in_order(self):
        group = self.resource(RT_GROUP_ICON, 32512)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 6))
        self.assertEqual(len(group), 6 + 6 * 14)
        ico = read(SOURCE, "icons", "icon.ico")
        for index, size in enumerate((32, 16, 24, 48, 64, 256)):
            width, height, colours, reserved, planes, bits, length, ident = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            edge = 0 if size == 256 else size
            self.assertEqual((width, height, colours, reserved, planes, bits, ident),
                             (edge, edge, 0, 0, 1, 32, index + 1))
            image = self.resource(RT_ICON, ident)
            self.assertEqual(length, len(image))
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            # The same bytes as the icon file's image at that place.
            _, _, _, _, _, _, file_length, offset = struct.unpack_from("<BBBBHHII", ico,
                                                                         6 + 16 * index)
            self.assertEqual(image, ico[offset:offset + file_length])
            decoded = generate_icons.decode_png(image)
            self.assertEqual(decoded[:2], (size, size))
            self.assertTrue(all(a == 255 for a in decoded[2][3::4]), "every pixel opaque")

    def test_icon_one_decodes_to_the_window_icon_constant_data(self):
        width, height, pixels = generate_icons.decode_png(self.resource(RT_ICON, 1))
        self.assertEqual((width, height, len(pixels)), (32, 32, 4096))
        self.assertIn(pixels, self.image, "the 4096 window-icon bytes are constant data")

    def test_version_block(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(
            (fixed.Signature, fixed.StrucVersion, fixed.FileVersionMS, fixed.FileVersionLS,
             fixed.ProductVersionMS, fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags,
             fixed.FileOS, fixed.FileType, fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS),
            (0xFEEF04BD, 0x00010000, 0x00000001, 0, 0x00000001, 0, 0x3F, 0, 0x00040004, 1, 0, 0,
             0))
        string_infos = [e for e in self.pe.FileInfo[0] if e.Key == b"StringFileInfo"]
        var_infos = [e for e in self.pe.FileInfo[0] if e.Key == b"VarFileInfo"]
        self.assertEqual(len(string_infos), 1)
        tables = string_infos[0].StringTable
        self.assertEqual([t.LangID for t in tables], [b"000004b0"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"CompanyName", b"quorin"), (b"FileDescription", b"Zorvik"),
            (b"FileVersion", b"0.1.0"), (b"ProductName", b"Zorvik"),
            (b"ProductVersion", b"0.1.0")])
        self.assertEqual(len(var_infos), 1)
        self.assertEqual([v.entry for v in var_infos[0].Var], [{b"Translation": "0x0000 0x04b0"}])

    def test_manifest_bytes(self):
        manifest = self.resource(RT_MANIFEST, 1)
        self.assertEqual(len(manifest), 334)
        self.assertEqual(manifest, read(SOURCE, "resources", "zorvik.manifest"))
        self.assertNotIn(b"\n", manifest)
        self.assertFalse(manifest.startswith(b"\xef\xbb\xbf") or manifest.startswith(b"<?xml"))
        for text in (b'type="win32"', b'name="Microsoft.Windows.Common-Controls"',
                     b'version="6.0.0.0"', b'processorArchitecture="*"',
                     b'publicKeyToken="6595b64144ccf1df"', b'language="*"'):
            self.assertIn(text, manifest)
        self.assertNotIn(b"requestedExecutionLevel", manifest)

    def test_headers(self):
        header, optional = self.pe.FILE_HEADER, self.pe.OPTIONAL_HEADER
        self.assertEqual(header.Machine, 0x8664)
        self.assertEqual(optional.Magic, 0x20B)  # PE32+
        self.assertEqual(optional.Subsystem, 2)  # Windows GUI
        self.assertEqual((optional.MajorOperatingSystemVersion,
                          optional.MinorOperatingSystemVersion,
                          optional.MajorSubsystemVersion, optional.MinorSubsystemVersion),
                         (6, 0, 6, 0))
        # dynamic base, high-entropy ASLR, NX compatible, terminal-server aware; nothing else
        self.assertEqual(optional.DllCharacteristics, 0x0040 | 0x0020 | 0x0100 | 0x8000)
        self.assertEqual((optional.SizeOfStackReserve, optional.SizeOfStackCommit,
                          optional.SizeOfHeapReserve, optional.SizeOfHeapCommit),
                         (0x100000, 0x1000, 0x100000, 0x1000))
        self.assertEqual(optional.CheckSum, 0)
        security = optional.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
        self.assertEqual((security.VirtualAddress, security.Size), (0, 0), "no signature")
        self.assertTrue(header.Characteristics & 0x0020, "large-address aware")
        self.assertFalse(header.Characteristics & 0x0001, "relocations kept")

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower(): {i.name for i in entry.imports}
                    for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(set(imported), SYSTEM_DLLS)
        self.assertIn(b"TaskDialogIndirect", imported["comctl32.dll"])


if __name__ == "__main__":
    if not os.path.isfile(EXE):
        print(f"skipped: the Windows executable was not built ({EXE}); "
              "run: cmake --preset mingw && cmake --build --preset mingw")
        sys.exit(77)
    unittest.main(verbosity=2)
