#!/usr/bin/env python3
"""The include check on a small made-up tree: which includes it reports, and how it counts them."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_includes  # noqa: E402

# Three layers: base <- mid <- top, and a side library nobody links; tools/ holds a test helper of no
# library; build/ is the build tree.
FILES = {
    "base/Base.h": "#pragma once\n",
    "base/Base.cpp": '#include "base/Base.h"\n#include "mid/Mid.h"\n',  # upward
    "base/win32/BaseWin32.cpp": '#include "top/Top.h"\n',  # upward, Windows only
    "mid/Mid.h": '#pragma once\n#include "base/Base.h"\n#include "Generated.h"\n',  # generated: not ours
    "mid/Mid.cpp": '#include "mid/Mid.h"\n#include "side/Side.h"\n',  # unlinked
    "mid/MidPosix.cpp": '#include "tools/Helper.h"\n',  # a header no library holds
    "mid/tests/MidTests.cpp": '#include "top/Top.h"\n#include "tools/Helper.h"\n',  # tests are not checked
    "mid/bench/MidBench.cpp": '#include "top/Top.h"\n#include "tools/Helper.h"\n',  # only a tool's header
    "mid/fuzz/support/MidFuzzing.h": '#include "../../../tools/Helper.h"\n',  # however it is named
    "tools/bench/ToolBench.cpp": '#include "tools/Helper.h"\n',  # the tools' own benchmarks
    "base/tests/Tables.cpp": '#include "top/Top.h"\n',  # a test library's source: not checked either
    "top/Top.h": '#pragma once\n#include "mid/Mid.h"\n#include "base/Base.h"\n',
    "top/Top.cpp": '#include "Top.h"\n  #  include "side/Side.h"\n#include <side/Side.h>\n',  # one unlinked
    "side/Side.h": "#pragma once\n",
    "side/Side.cpp": '#include "side/Side.h"\n',
    "shared/One.cpp": '#include "shared/One.h"\n#include "shared/Both.h"\n',
    "shared/One.h": "#pragma once\n",
    "shared/Two.cpp": '#include "shared/One.h"\n',  # One.h is lib one's, which two does not link
    "shared/Both.h": '#pragma once\n#include "base/Base.h"\n',  # no twin: both libraries' header
    "tools/Helper.h": "#pragma once\n",
    "build/Generated.h": "#pragma once\n",
}

LIBRARIES = [
    ("base", ["base"], ["base/Base.cpp", "base/win32/BaseWin32.cpp"], []),
    ("mid", ["mid"], ["mid/Mid.cpp", "mid/MidPosix.cpp"], ["base"]),
    ("top", ["top"], ["top/Top.cpp"], ["mid", "base"]),
    ("side", ["side"], ["side/Side.cpp"], []),
    ("one", [], ["shared/One.cpp"], ["base"]),
    ("two", [], ["shared/Two.cpp"], ["base"]),
    ("tables", [], ["base/tests/Tables.cpp"], ["base"]),
]


def make_tree(root, platform):
    for rel, text in FILES.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    libraries = []
    for name, dirs, sources, links in LIBRARIES:
        # As the configure run writes them: the platform's sources only, absolute paths.
        kept = [s for s in sources if check_includes.builds_here(s, platform)]
        libraries.append({
            "name": name,
            "dirs": [os.path.join(root, d) for d in dirs] + [os.path.join(root, d, "win32") for d in dirs],
            "sources": [os.path.join(root, s) for s in kept],
            "links": links,
        })
    description = {"root": root, "build": os.path.join(root, "build"), "platform": platform,
                   "libraries": libraries}
    path = os.path.join(root, "build", "libraries.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(description, f)
    return path


def run(argv):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = check_includes.main(argv)
    return status, out.getvalue().splitlines()


class IncludeCheck(unittest.TestCase):
    def test_reports_each_include_the_links_do_not_cover(self):
        cases = [
            ("posix", [
                "base/Base.cpp:2: includes mid/Mid.h of mid which base does not link",
                "mid/Mid.cpp:2: includes side/Side.h of side which mid does not link",
                "mid/MidPosix.cpp:1: includes tools/Helper.h, which no library's folder holds (mid)",
                "shared/Two.cpp:1: includes shared/One.h of one which two does not link",
                "top/Top.cpp:2: includes side/Side.h of side which top does not link",
                "5 include(s) that the links do not cover",
                "mid/bench/MidBench.cpp:2: includes tools/Helper.h of the developer tools, which benchmarks "
                "and fuzzers do not",
                "mid/fuzz/support/MidFuzzing.h:1: includes tools/Helper.h of the developer tools, which "
                "benchmarks and fuzzers do not",
                "2 benchmark or fuzzer include(s) from the developer tools",
            ]),
            ("win32", [
                "base/Base.cpp:2: includes mid/Mid.h of mid which base does not link",
                "base/win32/BaseWin32.cpp:1: includes top/Top.h of top which base does not link",
                "mid/Mid.cpp:2: includes side/Side.h of side which mid does not link",
                "shared/Two.cpp:1: includes shared/One.h of one which two does not link",
                "top/Top.cpp:2: includes side/Side.h of side which top does not link",
                "5 include(s) that the links do not cover",
                "mid/bench/MidBench.cpp:2: includes tools/Helper.h of the developer tools, which benchmarks "
                "and fuzzers do not",
                "mid/fuzz/support/MidFuzzing.h:1: includes tools/Helper.h of the developer tools, which "
                "benchmarks and fuzzers do not",
                "2 benchmark or fuzzer include(s) from the developer tools",
            ]),
        ]
        for platform, expected in cases:
            with self.subTest(platform=platform), tempfile.TemporaryDirectory() as root:
                status, lines = run([make_tree(os.path.realpath(root), platform)])
                self.assertEqual(lines, expected)
                self.assertEqual(status, 1)

    def test_a_tree_whose_includes_follow_the_links_passes(self):
        with tempfile.TemporaryDirectory() as root:
            root = os.path.realpath(root)
            path = make_tree(root, "posix")
            for rel in ("base/Base.cpp", "mid/Mid.cpp", "mid/MidPosix.cpp", "top/Top.cpp", "shared/Two.cpp",
                        "mid/bench/MidBench.cpp", "mid/fuzz/support/MidFuzzing.h"):
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write('#include "base/Base.h"\n')
            status, lines = run([path])
            self.assertEqual(lines, ["0 include(s) that the links do not cover"])
            self.assertEqual(status, 0)

    def test_summary_counts_upward_and_unlinked_by_folder_pair(self):
        with tempfile.TemporaryDirectory() as root:
            status, lines = run(["--summary", make_tree(os.path.realpath(root), "win32")])
        self.assertEqual(status, 0)
        self.assertEqual(lines, [
            "upward includes: 2 in 2 folder pair(s)",
            "      1  base -> mid",
            "      1  base -> top",
            "unlinked includes: 3 in 3 folder pair(s)",
            "      1  mid -> side",
            "      1  shared -> shared",
            "      1  top -> side",
        ])


if __name__ == "__main__":
    unittest.main()
