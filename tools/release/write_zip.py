#!/usr/bin/env python3
"""Writes a zip archive whose bytes depend only on the files' contents.

  write_zip.py <out.zip> <folder> <epoch> <name>...

The entries are the named files of the folder, in the order given, each with
the same time (the epoch, in UTC: the commit's time), plain file attributes
and no extra fields: no owner, no permissions of this machine, no time of the
build. Names are ASCII, so that every Windows unpacks them unchanged.
"""

import os
import sys
import time
import zipfile

FILE_ATTRIBUTE_ARCHIVE = 0x20


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    out, folder, epoch, names = argv[1], argv[2], int(argv[3]), argv[4:]
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    with zipfile.ZipFile(out, "w") as archive:
        for name in names:
            if not name.isascii():
                raise SystemExit(f"write_zip: {name}: not an ASCII name")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 0  # attributes in the DOS form, as Windows reads them
            info.external_attr = FILE_ATTRIBUTE_ARCHIVE
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
