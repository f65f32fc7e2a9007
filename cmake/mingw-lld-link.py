#!/usr/bin/python3
"""Links a mingw-w64 executable with lld.

Debian's cross compiler is built to call the GNU linker and ignores -fuse-ld, and the GNU linker spends
half a minute on each of our test executables where lld needs a second. So this launcher asks the
compiler driver for the linker command it would run (-###), puts ld.lld in the GNU linker's place and
runs that: the same objects, libraries, start files and flags, in the same order.

Usage (as CMake's linker launcher): mingw-lld-link.py LLD COMPILER ARGS...
"""
import os
import shlex
import subprocess
import sys


def linker_command(lld, compiler_command):
    driver = subprocess.run(compiler_command + ["-###"], capture_output=True, text=True)
    if driver.returncode != 0:
        return None
    args = None
    for line in driver.stderr.splitlines():
        words = shlex.split(line) if line.startswith(" ") else []
        if words and os.path.basename(words[0]) == "collect2":
            args = words
    if args is None:
        return None
    command = [lld]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        # The LTO plugin belongs to the GNU linker; nothing here is built with LTO.
        if arg == "-plugin":
            skip = True
            continue
        if arg.startswith("-plugin-opt"):
            continue
        command.append(arg)
    return command


def main():
    lld, compiler_command = sys.argv[1], sys.argv[2:]
    command = linker_command(lld, compiler_command)
    if command is None:
        sys.stderr.write("mingw-lld-link: the compiler did not show its linker command; linking as it would\n")
        command = compiler_command
    sys.exit(subprocess.run(command).returncode)


if __name__ == "__main__":
    main()
