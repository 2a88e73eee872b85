#!/usr/bin/env python3
"""Takes one version's changes out of CHANGELOG.md, for the release archive.

  changelog.py <CHANGELOG.md> <version> <out.md>

The section is the one under "## <version>", up to the next "## " heading;
the file's title comes first. Written with a byte-order mark and CRLF line
ends, so that Notepad on any Windows shows it right. Fails when the version
has no section: a release says what changed.
"""

import re
import sys


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, version, out = argv[1:]
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    title = next((l for l in lines if l.startswith("# ")), "# Changelog")
    heading = re.compile(r"^## +" + re.escape(version) + r"(\s|$)")
    start = next((n for n, l in enumerate(lines) if heading.match(l)), None)
    if start is None:
        sys.stderr.write(f"changelog: {source} has no section \"## {version}\"\n")
        return 1
    end = next((n for n in range(start + 1, len(lines)) if lines[n].startswith("## ")), len(lines))
    section = lines[start:end]
    while section and not section[-1].strip():
        section.pop()
    with open(out, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join([title, ""] + section) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
