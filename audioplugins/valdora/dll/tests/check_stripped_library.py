#!/usr/bin/python3
"""Checks the library producers get: below its size budget, without debug information, naming its debug
file (by name and CRC, as .gnu_debuglink does) which symbolises the library's own entry points.

Usage: check_stripped_library.py --library Valdora.vst3 --debug-file Valdora.vst3.debug
                                 --objdump x86_64-w64-mingw32-objdump --addr2line x86_64-w64-mingw32-addr2line
Exit code 0 when every check holds; each failed check prints one line."""
import argparse
import os
import re
import subprocess
import sys
import zlib

# What a producer downloads stays below this.
SIZE_BUDGET_BYTES = 16 * 1024 * 1024
# The module's exports, each of which the debug file must place in the module's entry source.
EXPORTS = ("GetPluginFactory", "InitDll", "ExitDll")
ENTRY_SOURCE = "ModuleEntry.cpp"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def section_names(objdump, path):
    """The section names of a PE file, from objdump's section headers."""
    names = []
    for line in run(objdump, "-h", path).splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[0].isdigit():
            names.append(fields[1])
    return names


def section_bytes(objdump, path, name):
    """The contents of one section, from objdump's hexadecimal dump."""
    data = bytearray()
    for line in run(objdump, "-s", "-j", name, path).splitlines():
        match = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if match:
            data += bytes.fromhex(match.group(1).replace(" ", ""))
    return bytes(data)


def debuglink(objdump, path):
    """(file name, CRC-32) from the library's .gnu_debuglink: a NUL-ended name padded to four bytes, then
    the CRC as a little-endian 32-bit word."""
    data = section_bytes(objdump, path, ".gnu_debuglink")
    end = data.index(b"\0")
    crc_at = (end + 4) & ~3
    return data[:end].decode(), int.from_bytes(data[crc_at:crc_at + 4], "little")


def export_addresses(objdump, path):
    """Name to virtual address of the library's exports: the image base plus each export's address, which
    objdump's export address table lists by index and its name table names by the same index."""
    text = run(objdump, "-p", path)
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
    addresses = dict(re.findall(r"^\s*\[\s*(\d+)\]\s+\+base\[\s*\d+\]\s+([0-9a-fA-F]+) Export RVA", text, re.M))
    names = text[text.index("[Ordinal/Name Pointer] Table"):]
    exports = {}
    for index, name in re.findall(r"^\s*\[\s*(\d+)\]\s+(\w+)\s*$", names, re.M):
        if index in addresses:
            exports[name] = base + int(addresses[index], 16)
    return exports


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--debug-file", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--addr2line", required=True)
    args = parser.parse_args()
    failures = []

    size = os.path.getsize(args.library)
    print("library: %d bytes, debug file: %d bytes" % (size, os.path.getsize(args.debug_file)))
    if size >= SIZE_BUDGET_BYTES:
        failures.append("the library is %d bytes, not below %d" % (size, SIZE_BUDGET_BYTES))

    sections = section_names(args.objdump, args.library)
    debug_sections = [name for name in sections if name.startswith(".debug")]
    if debug_sections:
        failures.append("the library keeps debug sections: %s" % " ".join(debug_sections))
    if ".gnu_debuglink" not in sections:
        failures.append("the library names no debug file (.gnu_debuglink)")
    else:
        name, crc = debuglink(args.objdump, args.library)
        with open(args.debug_file, "rb") as f:
            actual = zlib.crc32(f.read())
        if name != os.path.basename(args.debug_file):
            failures.append("the library names the debug file %r, not %r"
                            % (name, os.path.basename(args.debug_file)))
        if crc != actual:
            failures.append("the library's debug link CRC %08x is not the debug file's %08x" % (crc, actual))

    if not any(name.startswith(".debug_line") for name in section_names(args.objdump, args.debug_file)):
        failures.append("the debug file holds no line tables")
    addresses = export_addresses(args.objdump, args.library)
    for export in EXPORTS:
        if export not in addresses:
            failures.append("the library does not export %s" % export)
            continue
        where = run(args.addr2line, "-f", "-e", args.debug_file, "%x" % addresses[export]).split("\n")
        function, place = where[0], where[1] if len(where) > 1 else ""
        print("%s at %x: %s %s" % (export, addresses[export], function, place))
        if export not in function or ENTRY_SOURCE not in place:
            failures.append("the debug file places %s at %s %s, not in %s" % (export, function, place,
                                                                             ENTRY_SOURCE))

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
