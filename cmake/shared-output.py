#!/usr/bin/python3
"""Makes generated files once for all the build trees of one test run.

CI configures several build trees of the same sources (native, win64, native-release and the fuzzers'),
and each would otherwise install and convert the same fonts, render the same reference glyphs and compute
the same tables of test cases again. Within one run the sources do not change, so the first tree to need
an output makes it and leaves a copy in the shared folder; the other trees copy it from there. Only for
commands that write nothing but their OUTPUTs. An OUTPUT that ends in "/" is a folder of the tree that
the command owns: everything the command leaves in it is kept and copied (a case script that writes
fixtures beside its table). Without the shared folder (a developer's own build, or a run that has ended)
the command simply runs.

Usage: shared-output.py BINARY_DIR SHARED_DIR OUTPUT... -- COMMAND...
"""
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys


def store(output, path):
    """Copies one output into the shared folder; a folder lands under a temporary name first, so that a
    run cut short mid-copy leaves nothing another tree would take for complete."""
    if not output.endswith("/"):
        shutil.copyfile(output, path)
        return
    partial = path + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    shutil.copytree(output, partial)
    os.rename(partial, path)


def restore(path, output):
    # Plain copies, so the outputs are newer than their inputs in this tree.
    if not output.endswith("/"):
        os.makedirs(os.path.dirname(output), exist_ok=True)
        shutil.copyfile(path, output)
        return
    shutil.copytree(path, output, copy_function=shutil.copyfile, dirs_exist_ok=True)


def main():
    binary_dir, shared_dir = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    split = rest.index("--")
    outputs, command = rest[:split], rest[split + 1:]
    if not os.path.isdir(shared_dir):
        sys.exit(subprocess.run(command).returncode)

    # The same step in another tree differs only in where its tree is. The source files the command names
    # (its script) count by their contents too, so that a script edited while the folder lives is run again.
    neutral = [arg.replace(binary_dir, "<build>") for arg in command]
    neutral += [os.path.relpath(output, binary_dir) + ("/" if output.endswith("/") else "") for output in outputs]
    for arg in command:
        if os.path.isfile(arg) and not arg.startswith(binary_dir + os.sep):
            with open(arg, "rb") as source:
                neutral.append(hashlib.sha256(source.read()).hexdigest())
    key = hashlib.sha256("\0".join(neutral).encode()).hexdigest()[:24]
    entry = os.path.join(shared_dir, key)
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stored = [os.path.join(entry, str(index)) for index in range(len(outputs))]
        if all(os.path.isdir(path) if output.endswith("/") else os.path.isfile(path)
               for path, output in zip(stored, outputs)):
            for path, output in zip(stored, outputs):
                restore(path, output)
            return
        status = subprocess.run(command).returncode
        if status != 0:
            sys.exit(status)
        os.makedirs(entry, exist_ok=True)
        for path, output in zip(stored, outputs):
            store(output, path)


if __name__ == "__main__":
    main()
