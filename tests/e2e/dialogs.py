#!/usr/bin/env python3
"""Checks the stub's dialog templates against the table they must follow.

Usage: dialogs.py STUB.exe

Reads the resource section of the program file (its own reader, not the
resource compiler's), decodes the DIALOG and DIALOGEX templates 101, 102,
104 and 107 and the icon group 300, and compares each template's language,
style, position, size, caption, font and every control (identifier, class,
style, extended style, position, size, text, in template order) with the
table below. Prints one line per difference; exit status 1 when there is
one.
"""
import struct
import sys

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU = 0xC00000, 0x800000, 0x200000, 0x80000
WS_GROUP, WS_TABSTOP = 0x20000, 0x10000
DS_MODALFRAME, DS_SETFONT, DS_3DLOOK = 0x80, 0x40, 0x4
SS_LEFT, SS_ICON = 0x0, 0x3
ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY = 0x4, 0x40, 0x80, 0x800
BS_PUSHBUTTON = 0x0
WS_EX_NOPARENTNOTIFY, WS_EX_TRANSPARENT = 0x4, 0x20
CHILD = WS_CHILD | WS_VISIBLE
US_ENGLISH = 0x409
FONT = (8, "MS Shell Dlg")

# template: (extended, style, (x, y, w, h), caption, font, controls)
# control: (id, class, style, extended style, (x, y, w, h), text); an icon's
# text is its resource number.
EXPECTED = {
    102: (False, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, (20, 30, 230, 131),
          "Welcome to Setup", FONT, [
              (300, "STATIC", CHILD | SS_ICON | WS_GROUP, 0, (25, 20, 18, 20), 300),
              (1003, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (56, 9, 151, 56), ""),
              (1004, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (27, 71, 177, 42), ""),
          ]),
    107: (False, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK,
          (10, 20, 230, 131), "Where to install?", FONT, [
              (-1, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (11, 33, 19, 7), "Path:"),
              (1024, "EDIT", CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, (35, 31, 138, 12), ""),
              (1007, "BUTTON", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, (179, 30, 36, 13), "Browse"),
              (-1, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (56, 71, 132, 31),
               "If you want to install into a different directory, click the Browse button and/or type in the "
               "new directory name."),
          ]),
    101: (False, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK, (10, 20, 230, 132),
          "Install", FONT, [
              (300, "STATIC", CHILD | SS_ICON | WS_GROUP, 0, (25, 24, 18, 20), 300),
              (1003, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (60, 23, 153, 28), ""),
              (1004, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (31, 61, 180, 55), ""),
          ]),
    104: (True, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK, (10, 20, 252, 218),
          "Software License Agreement", FONT + (0, 0, 1), [
              (1010, "EDIT", CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
               WS_EX_NOPARENTNOTIFY, (7, 32, 238, 130), ""),
              (1011, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (7, 165, 295, 8),
               "Do you accept all of the terms of the preceding License Agreement?"),
              (1012, "STATIC", CHILD | SS_LEFT | WS_GROUP, WS_EX_TRANSPARENT, (7, 174, 233, 16),
               "If you do not choose Accept, Setup will not continue.  To install this program, you must accept "
               "this agreement."),
              (1013, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (53, 8, 199, 9),
               "Please read the following license agreement."),
              (1014, "STATIC", CHILD | SS_LEFT | WS_GROUP, 0, (53, 17, 208, 10),
               "Press the PAGE DOWN key to see the rest of the agreement."),
              (101, "BUTTON", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, (121, 192, 59, 14), "Accept"),
              (102, "BUTTON", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, (190, 192, 56, 14), "Exit Setup"),
              (-1, "STATIC", CHILD | SS_ICON, 0, (16, 6, 18, 20), 300),
          ]),
}

RT_GROUP_ICON, RT_DIALOG = 14, 5
CLASS_ORDINALS = {0x80: "BUTTON", 0x81: "EDIT", 0x82: "STATIC", 0x83: "LISTBOX", 0x84: "SCROLLBAR", 0x85: "COMBOBOX"}


def resources(data):
    """{(type, name): [(language, bytes)]} from the PE file's resource section."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, raw_size, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
        spans.append((vaddr, max(vsize, raw_size), raw))

    def at(rva):
        for vaddr, size, raw in spans:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError(f"RVA {rva:#x} lies in no section")

    base = at(rsrc_rva)

    def entries(offset):
        named, numbered = struct.unpack_from("<12xHH", data, base + offset)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + i * 8)
            yield name, target

    found = {}
    for rtype, t in entries(0):
        for name, n in entries(t & 0x7FFFFFFF):
            for language, leaf in entries(n & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault((rtype, name), []).append((language, data[at(rva):at(rva) + size]))
    return found


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self):
        self.pos = (self.pos + 3) & ~3

    def text(self):
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return value

    def text_or_ordinal(self):
        first = struct.unpack_from("<H", self.data, self.pos)[0]
        if first == 0xFFFF:
            self.pos += 2
            return self.take("H")
        return self.text()


def decode(template):
    """(extended, style, rect, caption, font, controls) of one template."""
    r = Reader(template)
    extended = template[2:4] == b"\xff\xff"
    if extended:
        _, _, _, exstyle, style, count = r.take("HHIIIH")
    else:
        style, exstyle, count = r.take("IIH")
    rect = r.take("hhhh")
    r.text_or_ordinal()  # menu
    r.text_or_ordinal()  # class
    caption = r.text()
    font = None
    if style & DS_SETFONT:
        if extended:
            size, weight, italic, charset = r.take("HHBB")
            font = (size, r.text(), weight, italic, charset)
        else:
            font = (r.take("H"), r.text())
    controls = []
    for _ in range(count):
        r.align()
        if extended:
            _, item_exstyle, item_style = r.take("III")
            x, y, w, h, ident = r.take("hhhhi")
        else:
            item_style, item_exstyle = r.take("II")
            x, y, w, h, ident = r.take("hhhhh")
        cls = r.text_or_ordinal()
        cls = CLASS_ORDINALS.get(cls, cls) if isinstance(cls, int) else cls.upper()
        text = r.text_or_ordinal()
        extra = r.take("H")  # creation data
        r.pos += extra
        controls.append((ident, cls, item_style, item_exstyle, (x, y, w, h), text))
    return extended, style, rect, caption, font, controls


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        found = resources(f.read())
    problems = []
    icon = found.get((RT_GROUP_ICON, 300), [])
    if [language for language, _ in icon] != [US_ENGLISH]:
        problems.append(f"icon group 300: languages {[hex(l) for l, _ in icon]}, expected only 0x409")
    for number, expected in EXPECTED.items():
        versions = found.get((RT_DIALOG, number), [])
        if [language for language, _ in versions] != [US_ENGLISH]:
            problems.append(f"dialog {number}: languages {[hex(l) for l, _ in versions]}, expected only 0x409")
            if not versions:
                continue
        actual = decode(versions[0][1])
        names = ("extended", "style", "position and size", "caption", "font")
        for name, want, got in zip(names, expected[:5], actual[:5]):
            if want != got:
                problems.append(f"dialog {number}: {name} {got!r}, expected {want!r}")
        want_controls, got_controls = expected[5], actual[5]
        if len(want_controls) != len(got_controls):
            problems.append(f"dialog {number}: {len(got_controls)} controls, expected {len(want_controls)}")
        for i, (want, got) in enumerate(zip(want_controls, got_controls)):
            if want != got:
                problems.append(f"dialog {number}, control {i + 1}: {got!r}, expected {want!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
