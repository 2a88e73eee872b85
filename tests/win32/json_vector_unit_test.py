#!/usr/bin/env python3
"""Only the vector unit's kernel of the JSON library uses SSE2.

  json_vector_unit_test.py <objdump> <dll>

The DLL is built for i686 without SSE2, so that it runs on every processor
Windows 7 runs on; the library's sixteen-byte paths are built for SSE2 in a
kernel of their own (src/json/kernels.h), which it calls only on a processor
that has the unit. Fails when any function outside that kernel's namespace
(tovrel::detail::vector_kernel) has an instruction on an XMM register: code
that an old processor could meet.
"""

import re
import subprocess
import sys

KERNEL = "tovrel::detail::vector_kernel::"
DATA_IN_TEXT = (".gcc_except_table", ".ctors", ".dtors")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    listing = subprocess.run([argv[1], "-d", "-C", "--no-show-raw-insn", "-j", ".text", argv[2]],
                             check=True, capture_output=True, text=True).stdout
    function = None
    kernel = outside = 0
    found = {}
    for line in listing.splitlines():
        m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if m:
            function = m.group(1)
            continue
        if "%xmm" not in line:
            continue
        # The linker puts the exception tables and the constructor lists in
        # .text too; they are data, and their bytes can read as anything.
        if function and function.startswith(DATA_IN_TEXT):
            continue
        if function and KERNEL in function:
            kernel += 1
        else:
            outside += 1
            found.setdefault(function or "?", line.strip())
    if kernel == 0:
        print("no SSE2 instruction in the vector kernel: is it built for the unit?")
        return 1
    if found:
        for function, line in found.items():
            print(f"SSE2 outside the vector kernel: {function}: {line}")
        return 1
    print(f"{kernel} SSE2 instructions, all in the vector kernel")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
