#!/usr/bin/env python3
"""Holds the includes of the tree's libraries to their links.

Reads the description of the libraries the configure run writes (qz_describe_libraries in
cmake/QzTargets.cmake: each library's folders, sources and link closure) and scans every library's
non-test sources and headers. Each quoted include that names a file of the tree must be a header of the
including library or of a library it links, directly or through its links; a header belongs to the library
whose folder holds it. A header of the tree that no library's folder holds (a test's, a tool's) is reported
too; headers outside the tree (generated, third-party) are not checked.

    check_includes.py <libraries.json>            prints every offending include, then their count;
                                                  fails when there is one

It also holds a library's benchmarks and fuzzers to the rule its sources keep by their links: they include
nothing from the developer tools (tools/), which stand above every library; the support they share lives
in a library below those it serves.
    check_includes.py --summary <libraries.json>  prints the offending includes counted by pair of
                                                  top-level folders: upward (the included header's
                                                  library stands on the includer's) and unlinked
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
HEADER_SUFFIXES = (".h", ".hpp", ".inc", ".ipp")
# Folders whose files are tests, benchmarks or fuzzers of an area, never part of its library.
TEST_FOLDERS = {"tests", "bench", "fuzz"}
# The developer tools, and the folders of an area whose files may not include from them.
TOOLS_FOLDER = "tools"
NO_TOOLS_FOLDERS = ("bench", "fuzz")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c") + HEADER_SUFFIXES


def is_test_path(rel):
    return any(part in TEST_FOLDERS for part in rel.split("/")[:-1])


def builds_here(rel, platform):
    # The platform filter of the build (qz_filter_platform): Windows files by name or folder, POSIX twins.
    lower = rel.lower()
    if "win32" in lower and platform != "win32":
        return False
    if "posix" in lower and platform == "win32":
        return False
    return True


def top_folder(rel):
    parts = rel.split("/")
    return "/".join(parts[:2]) if parts[0] == "qz" and len(parts) > 2 else parts[0]


class Tree:
    def __init__(self, description):
        self.root = os.path.realpath(description["root"])
        self.build = os.path.realpath(description["build"])
        self.platform = description["platform"]
        self.links = {}
        self.sources = {}
        self.folder_owners = {}  # folder (relative) -> libraries whose sources or area it holds
        self.stem_owner = {}  # (folder, stem) -> the library that compiles <stem>.cpp there
        for lib in description["libraries"]:
            name = lib["name"]
            self.links[name] = set(lib["links"])
            sources = [self.rel(s) for s in lib["sources"]]
            sources = [s for s in sources if s is not None and not is_test_path(s)]
            self.sources[name] = sources
            folders = {self.rel(d) for d in lib["dirs"]} | {os.path.dirname(s) for s in sources}
            for folder in folders:
                if folder is not None and not is_test_path(folder + "/x"):
                    self.folder_owners.setdefault(folder, set()).add(name)
            for s in sources:
                self.stem_owner[(os.path.dirname(s), os.path.splitext(os.path.basename(s))[0])] = name

    def rel(self, path):
        path = os.path.realpath(os.path.join(self.root, path))
        if path == self.build or path.startswith(self.build + os.sep):
            return None
        if not path.startswith(self.root + os.sep):
            return None
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def owners(self, rel):
        """The libraries a file of the tree belongs to: in a folder several libraries share, the one that
        compiles its twin source, else all of them."""
        folder = os.path.dirname(rel)
        stem = os.path.splitext(os.path.basename(rel))[0]
        if (folder, stem) in self.stem_owner:
            return {self.stem_owner[(folder, stem)]}
        return self.folder_owners.get(folder, set())

    def files_of(self, name):
        """Each library's sources and the headers of its folders that build on this platform."""
        files = set(self.sources[name])
        for folder, owners in self.folder_owners.items():
            if name not in owners:
                continue
            absolute = os.path.join(self.root, folder)
            if not os.path.isdir(absolute):
                continue
            for entry in os.listdir(absolute):
                rel = folder + "/" + entry
                if entry.endswith(HEADER_SUFFIXES) and name in self.owners(rel):
                    files.add(rel)
        return sorted(f for f in files if builds_here(f, self.platform))

    def resolve(self, including, header):
        # As the compiler looks: beside the including file, then from the root of the tree.
        for base in (os.path.dirname(including), ""):
            candidate = os.path.normpath(os.path.join(self.root, base, header))
            if os.path.isfile(candidate):
                return self.rel(candidate)
        return None


def find_violations(tree):
    """(file, line, header, owners, includers, upward) for every include the links do not cover."""
    files = {}
    for name in tree.sources:
        for rel in tree.files_of(name):
            files.setdefault(rel, set()).add(name)
    found = []
    for rel in sorted(files):
        includers = files[rel]
        reachable = set(includers)
        for includer in includers:
            reachable |= tree.links[includer]
        with open(os.path.join(tree.root, rel), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            header = tree.resolve(rel, m.group(1))
            if header is None:
                continue
            owners = tree.owners(header)
            if owners & reachable:
                continue
            upward = any(i in tree.links[o] for o in owners for i in includers)
            found.append((rel, number, header, sorted(owners), "/".join(sorted(includers)), upward))
    return found


def includes_of(path):
    """(line number, included name) of every quoted include of a file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def find_tool_includes(tree):
    """(file, line, header) for every include of a developer tool's header by a benchmark or fuzzer in a
    library's folder."""
    found = []
    for folder in sorted(tree.folder_owners):
        if folder.split("/")[0] == TOOLS_FOLDER:
            continue
        for kind in NO_TOOLS_FOLDERS:
            top = os.path.join(tree.root, folder, kind)
            for dirpath, _, names in os.walk(top):
                for entry in sorted(names):
                    rel = tree.rel(os.path.join(dirpath, entry))
                    if rel is None or not entry.endswith(SOURCE_SUFFIXES) or not builds_here(rel, tree.platform):
                        continue
                    for number, name in includes_of(os.path.join(tree.root, rel)):
                        header = tree.resolve(rel, name)
                        if header is not None and header.split("/")[0] == TOOLS_FOLDER:
                            found.append((rel, number, header))
    return sorted(set(found))


def print_tool_includes(found):
    for rel, number, header in found:
        print(f"{rel}:{number}: includes {header} of the developer tools, which benchmarks and fuzzers "
              f"do not")
    if found:
        print(f"{len(found)} benchmark or fuzzer include(s) from the developer tools")


def print_violations(found):
    for rel, number, header, owners, name, _ in found:
        if owners:
            print(f"{rel}:{number}: includes {header} of {'/'.join(owners)} which {name} does not link")
        else:
            print(f"{rel}:{number}: includes {header}, which no library's folder holds ({name})")
    print(f"{len(found)} include(s) that the links do not cover")


def print_summary(found):
    for title, wanted in (("upward", True), ("unlinked", False)):
        pairs = {}
        for rel, _, header, _, _, upward in found:
            if upward == wanted:
                key = (top_folder(rel), top_folder(header))
                pairs[key] = pairs.get(key, 0) + 1
        total = sum(pairs.values())
        print(f"{title} includes: {total} in {len(pairs)} folder pair(s)")
        for (source, target), count in sorted(pairs.items(), key=lambda item: (-item[1], item[0])):
            print(f"  {count:5d}  {source} -> {target}")


def main(argv):
    summary = "--summary" in argv
    args = [a for a in argv if a != "--summary"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8") as f:
        tree = Tree(json.load(f))
    found = find_violations(tree)
    if summary:
        print_summary(found)
        return 0
    print_violations(found)
    tool_includes = find_tool_includes(tree)
    print_tool_includes(tool_includes)
    return 1 if found or tool_includes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
