#!/usr/bin/python3
"""Makes generated files once for all the build trees of one test run.

CI configures several build trees of the same sources (native, win64, native-release and the fuzzers'),
and each would otherwise install and convert the same fonts and render the same reference glyphs again.
Within one run the sources do not change, so the first tree to need an output makes it and leaves a copy
in the shared folder; the other trees copy it from there. Only for commands that write nothing but their
OUTPUTs. Without the shared folder (a developer's own build, or a run that has ended) the command simply
runs.

Usage: shared-output.py BINARY_DIR SHARED_DIR OUTPUT... -- COMMAND...
"""
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys


def main():
    binary_dir, shared_dir = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    split = rest.index("--")
    outputs, command = rest[:split], rest[split + 1:]
    if not os.path.isdir(shared_dir):
        sys.exit(subprocess.run(command).returncode)

    # The same step in another tree differs only in where its tree is.
    neutral = [arg.replace(binary_dir, "<build>") for arg in command]
    neutral += [os.path.relpath(output, binary_dir) for output in outputs]
    key = hashlib.sha256("\0".join(neutral).encode()).hexdigest()[:24]
    entry = os.path.join(shared_dir, key)
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stored = [os.path.join(entry, str(index)) for index in range(len(outputs))]
        if all(os.path.isfile(path) for path in stored):
            for path, output in zip(stored, outputs):
                os.makedirs(os.path.dirname(output), exist_ok=True)
                # A plain copy, so the output is newer than its inputs in this tree.
                shutil.copyfile(path, output)
            return
        status = subprocess.run(command).returncode
        if status != 0:
            sys.exit(status)
        os.makedirs(entry, exist_ok=True)
        for path, output in zip(stored, outputs):
            shutil.copyfile(output, path)


if __name__ == "__main__":
    main()
