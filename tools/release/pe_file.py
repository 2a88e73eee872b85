#!/usr/bin/env python3
"""Reads what the release checks need from a PE file (a DLL or its debug file).

Headers (OS and subsystem versions, time stamp, image base, checksum), the
imported and exported functions, the version resource, the build ID of the
CodeView debug record and the .gnu_debuglink section. Nothing but the file is
read: no Windows, no Wine, no binutils.

As a program it prints one of these, for the shell scripts:

  pe_file.py headers FILE          key=value lines
  pe_file.py imports FILE          "<dll> <function>" lines, delay-loaded ones too
  pe_file.py export-rva FILE NAME  the RVA of an exported function, in hex
  pe_file.py image-base FILE       the preferred load address, in hex
  pe_file.py build-id FILE         the build ID, in hex (empty when none)
  pe_file.py debuglink FILE        "<file name> <crc32 in hex>" (empty when none)
  pe_file.py version FILE          the version resource, key=value lines
"""

import struct
import sys
import zlib

IMAGE_DIRECTORY_EXPORT = 0
IMAGE_DIRECTORY_IMPORT = 1
IMAGE_DIRECTORY_RESOURCE = 2
IMAGE_DIRECTORY_DEBUG = 6
IMAGE_DIRECTORY_DELAY_IMPORT = 13
IMAGE_DEBUG_TYPE_CODEVIEW = 2
RT_VERSION = 16


class PeError(Exception):
    pass


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        d = self.data
        if d[:2] != b"MZ":
            raise PeError(f"{path}: not a PE file")
        self.pe_offset = self._u32(0x3C)
        if d[self.pe_offset:self.pe_offset + 4] != b"PE\0\0":
            raise PeError(f"{path}: no PE signature")
        coff = self.pe_offset + 4
        (self.machine, sections, self.timestamp, symbols_at, symbols, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, coff)
        opt = coff + 20
        self.magic = self._u16(opt)
        plus = self.magic == 0x20B
        self.image_base = struct.unpack_from("<Q", d, opt + 24)[0] if plus else self._u32(opt + 28)
        (self.os_major, self.os_minor, self.image_major, self.image_minor,
         self.subsystem_major, self.subsystem_minor) = struct.unpack_from("<6H", d, opt + 40)
        self.checksum_at = opt + 64
        self.checksum = self._u32(self.checksum_at)
        self.subsystem = self._u16(opt + 68)
        dir_count_at = opt + (108 if plus else 92)
        count = self._u32(dir_count_at)
        self.directories = [struct.unpack_from("<II", d, dir_count_at + 4 + 8 * i) for i in range(count)]
        self.pointer_size = 8 if plus else 4
        # COFF string table, for section names longer than eight bytes ("/<offset>").
        strings_at = symbols_at + 18 * symbols if symbols_at else 0
        self.sections = []
        at = opt + optional_size
        for _ in range(sections):
            raw_name, vsize, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", d, at)
            name = raw_name.rstrip(b"\0").decode("ascii", "replace")
            if name.startswith("/") and strings_at:
                name = self._cstring(strings_at + int(name[1:])).decode("ascii", "replace")
            self.sections.append((name, rva, vsize, raw_at, raw_size))
            at += 40

    # Raw access.
    def _u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def _u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def _cstring(self, at):
        end = self.data.index(b"\0", at)
        return self.data[at:end]

    def offset(self, rva):
        """The file offset of an RVA; PeError when no section holds it in the file."""
        for name, start, vsize, raw_at, raw_size in self.sections:
            if start <= rva < start + max(vsize, raw_size):
                if rva - start >= raw_size:
                    break
                return raw_at + rva - start
        raise PeError(f"{self.path}: RVA {rva:#x} is not in the file")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def section(self, name):
        for s in self.sections:
            if s[0] == name:
                return s
        return None

    # What the checks read.
    def computed_checksum(self):
        """The PE image checksum as the loader computes it (the stored field counts as zero)."""
        d = bytearray(self.data)
        d[self.checksum_at:self.checksum_at + 4] = b"\0\0\0\0"
        if len(d) % 2:
            d.append(0)
        total = 0
        for (word,) in struct.iter_unpack("<H", d):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        return ((total & 0xFFFF) + (total >> 16) + len(self.data)) & 0xFFFFFFFF

    def imports(self):
        """(dll, function) for every imported function; an import by ordinal is "#<n>"."""
        found = []
        rva, size = self.directory(IMAGE_DIRECTORY_IMPORT)
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name_rva, first_thunk = struct.unpack_from("<IIIII", self.data, at)
                if name_rva == 0 and first_thunk == 0:
                    break
                dll = self._cstring(self.offset(name_rva)).decode("ascii", "replace")
                found += [(dll, f) for f in self._thunk_names(lookup or first_thunk)]
                at += 20
        rva, size = self.directory(IMAGE_DIRECTORY_DELAY_IMPORT)
        if rva:
            at = self.offset(rva)
            while True:
                attributes, name, _, _, names, _, _, _ = struct.unpack_from("<8I", self.data, at)
                if name == 0:
                    break
                # Old-style descriptors hold addresses instead of RVAs.
                base = 0 if attributes & 1 else self.image_base
                dll = self._cstring(self.offset(name - base)).decode("ascii", "replace")
                found += [(dll, f) for f in self._thunk_names(names - base, base)]
                at += 32
        return found

    def _thunk_names(self, rva, base=0):
        names = []
        at = self.offset(rva)
        fmt, flag = ("<Q", 1 << 63) if self.pointer_size == 8 else ("<I", 1 << 31)
        while True:
            (entry,) = struct.unpack_from(fmt, self.data, at)
            if entry == 0:
                return names
            if entry & flag:
                names.append(f"#{entry & 0xFFFF}")
            else:
                names.append(self._cstring(self.offset(entry - base) + 2).decode("ascii", "replace"))
            at += self.pointer_size

    def exports(self):
        """Exported name -> RVA."""
        rva, _ = self.directory(IMAGE_DIRECTORY_EXPORT)
        if not rva:
            return {}
        at = self.offset(rva)
        _, _, _, _, _, _, functions, names, functions_rva, names_rva, ordinals_rva = struct.unpack_from(
            "<IIHHIIIIIII", self.data, at)
        result = {}
        for i in range(names):
            name = self._cstring(self.offset(self._u32(self.offset(names_rva) + 4 * i))).decode("ascii")
            ordinal = self._u16(self.offset(ordinals_rva) + 2 * i)
            result[name] = self._u32(self.offset(functions_rva) + 4 * ordinal)
        return result

    def build_id(self):
        """The signature of the CodeView record (GUID and age) as hex, or None."""
        rva, size = self.directory(IMAGE_DIRECTORY_DEBUG)
        if not rva:
            return None
        at = self.offset(rva)
        for i in range(size // 28):
            _, _, _, _, kind, data_size, data_rva, _ = struct.unpack_from("<IIHHIIII", self.data, at + 28 * i)
            if kind != IMAGE_DEBUG_TYPE_CODEVIEW or data_rva == 0:
                continue
            record = self.data[self.offset(data_rva):self.offset(data_rva) + data_size]
            if record[:4] == b"RSDS":
                return record[4:24].hex()
        return None

    def debuglink(self):
        """(debug file name, CRC32) from the .gnu_debuglink section, or None."""
        s = self.section(".gnu_debuglink")
        if s is None:
            return None
        _, _, vsize, raw_at, raw_size = s
        content = self.data[raw_at:raw_at + min(vsize or raw_size, raw_size)]
        name = content[:content.index(b"\0")]
        crc_at = (len(name) + 1 + 3) & ~3
        return name.decode("utf-8"), struct.unpack_from("<I", content, crc_at)[0]

    def version_resource(self):
        """The version resource: {"FileVersion#": (ms, ls), "ProductVersion#": (ms, ls), <strings>...}."""
        blob = self._resource(RT_VERSION)
        if blob is None:
            return None
        result = {}
        self._version_block(blob, 0, len(blob), result)
        return result

    def _resource(self, type_id):
        rva, _ = self.directory(IMAGE_DIRECTORY_RESOURCE)
        if not rva:
            return None
        root = self.offset(rva)

        def first_entry(table, wanted=None):
            named, ids = struct.unpack_from("<HH", self.data, table + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, table + 16 + 8 * i)
                if wanted is None or ident == wanted:
                    return target
            return None

        entry = first_entry(root, type_id)
        while entry is not None and entry & 0x80000000:
            entry = first_entry(root + (entry & 0x7FFFFFFF))
        if entry is None:
            return None
        data_rva, size, _, _ = struct.unpack_from("<IIII", self.data, root + entry)
        at = self.offset(data_rva)
        return self.data[at:at + size]

    def _version_block(self, blob, at, end, result, parent=""):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", blob, at)
            if length == 0:
                return
            key_end = at + 6
            while blob[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = blob[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if key == "VS_VERSION_INFO" and value_length >= 52:
                fixed = struct.unpack_from("<13I", blob, value_at)
                if fixed[0] == 0xFEEF04BD:
                    result["FileVersion#"] = (fixed[2], fixed[3])
                    result["ProductVersion#"] = (fixed[4], fixed[5])
            if parent not in ("", "VS_VERSION_INFO", "StringFileInfo", "VarFileInfo") and kind == 1:
                text = blob[value_at:value_at + 2 * value_length].decode("utf-16-le")
                result[key] = text.rstrip("\0")
            value_bytes = value_length * 2 if kind == 1 else value_length
            children = (value_at + value_bytes + 3) & ~3
            if parent in ("", "VS_VERSION_INFO", "StringFileInfo"):
                self._version_block(blob, children, at + length, result, key)
            at = (at + length + 3) & ~3


def crc32_of(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read()) & 0xFFFFFFFF


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    command, pe = argv[1], PeFile(argv[2])
    if command == "headers":
        print(f"timestamp={pe.timestamp}")
        print(f"os_version={pe.os_major}.{pe.os_minor}")
        print(f"subsystem_version={pe.subsystem_major}.{pe.subsystem_minor}")
        print(f"checksum={pe.checksum:#010x}")
        print(f"computed_checksum={pe.computed_checksum():#010x}")
        print("debug_sections=" + ",".join(s[0] for s in pe.sections if s[0].startswith(".debug")))
    elif command == "imports":
        for dll, function in pe.imports():
            print(dll, function)
    elif command == "export-rva" and len(argv) == 4:
        exports = pe.exports()
        if argv[3] not in exports:
            return 1
        print(f"{exports[argv[3]]:#x}")
    elif command == "image-base":
        print(f"{pe.image_base:#x}")
    elif command == "build-id":
        print(pe.build_id() or "")
    elif command == "debuglink":
        link = pe.debuglink()
        print(f"{link[0]} {link[1]:08x}" if link else "")
    elif command == "version":
        info = pe.version_resource() or {}
        for key, value in info.items():
            if key.endswith("#"):
                value = f"{value[0] >> 16}.{value[0] & 0xFFFF}.{value[1] >> 16}.{value[1] & 0xFFFF}"
            print(f"{key}={value}")
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (PeError, OSError, struct.error, ValueError) as error:
        sys.stderr.write(f"pe_file: {error}\n")
        sys.exit(1)
