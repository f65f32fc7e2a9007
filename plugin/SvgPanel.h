// qza::SvgPanel: a plug-in panel built from one SVG blueprint. Groups of the SVG that carry a data-role
// attribute become controls placed at their design rectangle; the scan here reads those groups and the
// SVG's design size with a small tag scanner (the blueprint is our own format, not arbitrary XML).
#pragma once

#include "jx/ImmutableString.h"

#include <string_view>
#include <vector>

namespace qza {

// One role-carrying group of the blueprint, in document order. The rectangle is in SVG units.
struct SvgElement {
    jx::ImmutableString id;
    jx::ImmutableString role;
    jx::ImmutableString options; // "data-options", empty when absent
    jx::ImmutableString param;   // "data-param", empty when absent
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

class SvgPanel {
public:
    // Fills `elements` and the design size from the SVG text. False (elements empty, size 0) for a text
    // without an svg tag or without a positive, finite size given by width and height or by the viewBox.
    static bool scanSvg(std::string_view svg, std::vector<SvgElement>& elements, double& width, double& height);
    // The quoted value of an attribute of a tag (name matched exactly), empty when it has none.
    static std::string_view findAttribute(std::string_view tag, std::string_view name);
    // The design size from an svg tag: width and height when both are positive, else the viewBox's.
    static bool readSvgSize(std::string_view tag, double& width, double& height);
    // The parts between '|' characters; empty parts are dropped.
    static std::vector<jx::ImmutableString> splitOptions(std::string_view text);
};

} // namespace qza
