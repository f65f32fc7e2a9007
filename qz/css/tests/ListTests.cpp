// Transition and animation lists, checked on the layers the store dump prints for each longhand.
#include "qz/css/tests/DeclarationTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::css {
namespace {

using testing::Case;
using testing::expectLines;

// A shorthand such as padding becomes one layer per side, all with the same timing. An unknown
// property loses only its own layer, so the color after bogus survives. The value none prints as
// 65535 with an empty list, apart from 0, which comes with layers.
TEST(CssLists, Transitions) {
    // A longhand on its own leaves the other fields of its layers at their defaults. Times without
    // a unit are milliseconds, so 20 is 20ms. Out-of-range steps are brought into 1 to 65535, and
    // the x values of a cubic-bezier into 0 to 1 while its y values stay: (2, 0.5, -1, 3) becomes
    // (1, 0.5, 0, 3). An unknown timing keyword produces a message and no declaration.
    const Case cases[] = {
        {"transition: opacity 200ms ease-in 50ms",
         "transition-property: 0 [{opacity 200ms 50ms cubic-bezier(0.419999987,0,1,1)}]"},
        {"transition: padding 1s",
         "transition-property: 0 [{padding-top 1000ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{padding-right 1000ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{padding-bottom 1000ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{padding-left 1000ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"transition: bogus 1s, color 2s linear", "transition-property: 0 [{color 2000ms 0ms easing(2)}]"},
        {"transition: none", "transition-property: 65535 []"},
        {"transition: inherit", "transition-property: inherit"},
        {"transition-property: foo, opacity",
         "transition-property: 0 [{opacity 0ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"transition-property: none", "transition-property: 65535 []"},
        {"transition-duration: 1.5s, 20",
         "transition-duration: 0 [{all 1500ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{all 20ms 0ms cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"transition-timing-function: bouncy", "", "Unknown transition-timing-function keyword"},
        {"transition-timing-function: steps(0), steps(3, start), steps(100000), step-end",
         "transition-timing-function: 0 [{all 0ms 0ms steps(1,1)}{all 0ms 0ms steps(3,0)}{all 0ms 0ms "
         "steps(65535,1)}"
         "{all 0ms 0ms step-end}]"},
        {"transition-timing-function: cubic-bezier(2, 0.5, -1, 3)",
         "transition-timing-function: 0 [{all 0ms 0ms cubic-bezier(1,0.5,0,3)}]"},
    };
    expectLines(cases);
}

// Iteration counts print in 256ths: 1.5 is x384 and the default of one is x256. In the shorthand a
// bare number is a count and not a time, so spin 2 has x512 and a duration of 0ms. The first time
// is the duration and the second the delay, which may be negative.
TEST(CssLists, Animations) {
    // A word that is a timing keyword is not taken as a name, so ease alone leaves the name at
    // none. In animation-name a none entry keeps its place in the list, which leaves slide as the
    // second of three layers; the lone none of the shorthand gives an empty list instead.
    const Case cases[] = {
        {"animation: spin 2s infinite linear",
         "animation-name: 0 [{spin 2000ms 0ms xinf/256 dir0 fill0 play0 easing(2)}]"},
        {"animation: spin 2", "animation-name: 0 [{spin 0ms 0ms x512/256 dir0 fill0 play0 "
                              "cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation: fade 1s -500ms alternate both paused",
         "animation-name: 0 [{fade 1000ms -500ms x256/256 dir2 fill3 play1 "
         "cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation: ease", "animation-name: 0 [{none 0ms 0ms x256/256 dir0 fill0 play0 "
                            "cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation: a 1s, b 2s steps(2, jump-both)",
         "animation-name: 0 [{a 1000ms 0ms x256/256 dir0 fill0 play0 cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{b 2000ms 0ms x256/256 dir0 fill0 play0 steps(2,3)}]"},
        {"animation: none", "animation-name: 65535 []"},
        {"animation-iteration-count: 1.5, infinite",
         "animation-iteration-count: 0 [{none 0ms 0ms x384/256 dir0 fill0 play0 "
         "cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{none 0ms 0ms xinf/256 dir0 fill0 play0 cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation-name: none, slide, infinite",
         "animation-name: 0 [{none 0ms 0ms x256/256 dir0 fill0 play0 cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{slide 0ms 0ms x256/256 dir0 fill0 play0 cubic-bezier(0.25,0.100000001,0.25,1)}"
         "{none 0ms 0ms x256/256 dir0 fill0 play0 cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation-delay: -250ms", "animation-delay: 0 [{none 0ms -250ms x256/256 dir0 fill0 play0 "
                                    "cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation-direction: Reverse, reverse", "animation-direction: 0 [{none 0ms 0ms x256/256 dir1 fill0 "
                                                  "play0 cubic-bezier(0.25,0.100000001,0.25,1)}]"},
        {"animation-timing-function: wobble", "", "Unknown animation-timing-function keyword"},
    };
    expectLines(cases);
}

// Missing blur and spread are 0 and a missing colour is opaque black. A negative blur becomes 0,
// and a layer with a single length is dropped while its neighbours stay. Lengths come out in whole
// pixels: 1in is 96 and 0.5px is 1. Text shadows accept a spread and inset but keep neither.
TEST(CssLists, ShadowsPositionsAndSizes) {
    // The background shorthands print as two longhands, one per axis. A single position keyword
    // sets its own axis and centres the other, so bottom gives x 50% and y 100%. A single size
    // leaves the y axis at auto.
    const Case cases[] = {
        {"box-shadow: 1px 2px 3px 4px red inset, 5px 6px",
         "box-shadow: 0 [{1 2 3 4 #FF0000FF inset}{5 6 0 0 #000000FF}]"},
        {"box-shadow: 1px -2px -3px, 7px, 1in 0.5px #00f",
         "box-shadow: 0 [{1 -2 0 0 #000000FF}{96 1 0 0 #0000FFFF}]"},
        {"box-shadow: none", "box-shadow: 65535 []"},
        {"box-shadow: var(--nothing) 1px", "box-shadow: unset"},
        {"text-shadow: 1px 1px 2px 9px inset blue", "text-shadow: 0 [{1 1 2 0 #0000FFFF}]"},
        {"text-shadow: calc(1px + 1px) 2px", "text-shadow: 0 [{0 2 0 0 #000000FF}]",
         "calc() is not supported in a text-shadow length"},
        {"background-position: top left", "background-position-x: 0.0% | background-position-y: 0.0%", "",
         true},
        {"background-position: right 10px", "background-position-x: 100.0% | background-position-y: 10px", "",
         true},
        {"background-position: bottom", "background-position-x: 50.0% | background-position-y: 100.0%", "",
         true},
        {"background-position: 5", "background-position-x: 5px | background-position-y: 50.0%", "", true},
        {"background-size: cover", "background-size: cover", "", true},
        {"background-size: 10px", "background-size: 10.0px | -qz-background-size-y: auto", "", true},
        {"background-size: auto 50%", "background-size: auto | -qz-background-size-y: 50.0%", "", true},
    };
    expectLines(cases);
}

// The easing inside a keyframe belongs to that frame and prints in parentheses after its offset,
// not among its declarations. The 100% frame sets none and prints without parentheses.
TEST(CssLists, KeyframeTakesItsOwnTiming) {
    const char* css =
        "@keyframes k { from { opacity: 0; animation-timing-function: ease-out } to { opacity: 1 } }";
    StyleStore store;
    parseStyleSheet(css, store);
    std::string dump = dumpStyleStore(store, buildNameDictionary(css));
    // from is stored as 0%, and ease-out prints as its curve; 0.579999983 is 0.58 as a float. Only
    // these pieces are searched for, so other parts of the dump may change freely.
    EXPECT_NE(dump.find("  0% (cubic-bezier(0,0,0.579999983,1)) opacity: 0;"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  100% opacity: 1;"), std::string::npos) << dump;
}

} // namespace
} // namespace qz::css
