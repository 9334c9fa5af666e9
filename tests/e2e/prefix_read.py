#!/usr/bin/env python3
"""Reads what a program left in a Wine prefix, for the end-to-end checks.

  prefix_read.py reg FILE KEY            lists the key's text values as NAME=VALUE
                                         (exit 1 when the key is absent)
  prefix_read.py lines FILE KEY          prints the key's value lines as the file
                                         stores them ("Name"="text", str(2):..., hex:...)
  prefix_read.py ini FILE SECTION        lists the section's entries as name=value,
                                         sorted by name
  prefix_read.py attributes FILE...      prints each file's attributes as Wine reports
                                         them, in hex, one a line
  prefix_read.py boxes FILE              lists the message box texts traced by
                                         Wine's msgbox channel, one per line,
                                         with line breaks shown as "|" (Wine traces
                                         about 300 characters of a text: a longer
                                         one ends in "...")

FILE for reg is system.reg or user.reg; KEY is written with single
backslashes, e.g. Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool.
Names compare without regard to case, as Windows does; values are exact.
INI entries are read the way the profile functions read them: blanks around
names and values trimmed, names in lower case, the first of duplicates wins.
"""
import os
import re
import stat
import sys


def unescape(text):
    """Undoes Wine's escaping in registry files and debug traces."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "n":
            out.append("\n")
            i += 2
        elif n == "r":
            out.append("\r")
            i += 2
        elif n == "t":
            out.append("\t")
            i += 2
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
            out.append(chr(int(m.group(0), 16)) if m else "x")
            i += 2 + (len(m.group(0)) if m else 0)
        else:
            out.append(n)
            i += 2
    return "".join(out)


def key_lines(path, key):
    """The value lines of KEY in a registry file as stored, or None when the
    key is absent. Wine's "#time=" and other "#" lines are left out."""
    wanted = "[" + key.replace("\\", "\\\\").lower() + "]"
    found = False
    lines = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                header = line[: line.rfind("]") + 1].lower()
                if found:
                    break
                found = header == wanted
                continue
            if found and line and not line.startswith("#"):
                lines.append(line)
    return lines if found else None


def reg(path, key):
    lines = key_lines(path, key)
    if lines is None:
        return 1
    values = []
    for line in lines:
        m = re.match(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line)
        if m:
            values.append(f"{unescape(m.group(1))}={unescape(m.group(2))}")
    for value in sorted(values, key=str.lower):
        print(value)
    return 0


def lines(path, key):
    found = key_lines(path, key)
    if found is None:
        return 1
    for line in found:
        print(line)
    return 0


def ini(path, section):
    current = None
    seen = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and "]" in line:
                current = line[1 : line.index("]")].strip().lower()
                continue
            if current != section.lower() or "=" not in line:
                continue
            name, _, value = line.partition("=")
            name = name.strip().lower()
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
                value = value[1:-1]
            seen.setdefault(name, value)
    for name, value in sorted(seen.items()):
        print(f"{name}={value}")
    return 0


def boxes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r':trace:msgbox:MSGBOX_OnInit L"(.*)"(\.\.\.)?$', line.rstrip("\n"))
            if m:
                print(unescape(m.group(1)).replace("\r\n", "|").replace("\n", "|") + (m.group(2) or ""))
    return 0


def attributes(paths):
    """Wine's view of a file's attributes: archive for a file, directory for
    a directory, read-only when no one may write it, and hidden and system
    from the "user.DOSATTRIB" extended attribute it keeps them in."""
    for path in paths:
        st = os.stat(path)
        attrs = 0x10 if stat.S_ISDIR(st.st_mode) else 0x20
        if st.st_mode & 0o222 == 0:
            attrs |= 0x01
        try:
            attrs |= int(os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0], 16) & 0x06
        except OSError:
            pass
        print(f"0x{attrs:02x}")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "reg":
        return reg(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "lines":
        return lines(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "ini":
        return ini(argv[2], argv[3])
    if len(argv) >= 3 and argv[1] == "attributes":
        return attributes(argv[2:])
    if len(argv) == 3 and argv[1] == "boxes":
        return boxes(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
