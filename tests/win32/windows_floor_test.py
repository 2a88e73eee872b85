#!/usr/bin/env python3
"""The oldest Windows the DLL supports is 7 SP1 / Server 2008 R2 (6.1).

  windows_floor_test.py <list> <dll>...

Fails when a DLL imports a function of the list (windows_floor.txt: what those
versions lack), directly or delay-loaded, or when its PE headers do not give
6.1 as the OS and subsystem version.
"""

import fnmatch
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "release"))
import pe_file  # noqa: E402

FLOOR = (6, 1)


def read_list(path):
    """[(dll pattern, function or "*", version)], lower case."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 3:
                raise SystemExit(f"{path}:{number}: expected <dll> <function> <version>: {line}")
            rows.append((fields[0].lower(), fields[1].lower(), fields[2]))
    return rows


def newer_imports(pe, rows):
    found = []
    for dll, function in pe.imports():
        for pattern, listed, version in rows:
            if fnmatch.fnmatchcase(dll.lower(), pattern) and listed in ("*", function.lower()):
                found.append(f"{dll} {function} (Windows {version})")
                break
    return found


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    rows = read_list(argv[1])
    failed = False
    for path in argv[2:]:
        pe = pe_file.PeFile(path)
        name = os.path.basename(path)
        problems = [f"imports {entry}" for entry in newer_imports(pe, rows)]
        for what, version in (("OS", (pe.os_major, pe.os_minor)),
                              ("subsystem", (pe.subsystem_major, pe.subsystem_minor))):
            if version != FLOOR:
                problems.append(f"{what} version in the PE header is {version[0]}.{version[1]}, not 6.1")
        if problems:
            failed = True
            for problem in problems:
                print(f"{name}: {problem}")
        else:
            count = len(pe.imports())
            print(f"{name}: {count} imported functions, none newer than Windows 7 SP1 "
                  f"({len(rows)} listed); OS and subsystem version 6.1")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
