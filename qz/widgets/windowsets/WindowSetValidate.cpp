// Window-set validation: the shape the applier can build, checked in a fixed order; the first violation
// is logged at Error level under "[WindowSet <name>]".
#include "qz/widgets/windowsets/WindowSet.h"

#include "qz/base/Logger.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/EnumInfo.h"

#include <string>

namespace qz {

namespace {

// The gravities the side layouts around the path to the central area must have.
constexpr int32_t kGravityBeforeX = 13; // left, top, bottom
// Gravity is a bit set: left 1, right 2, top 4, bottom 8. So 14 is 2 + 4 + 8, and each of the four
// side values leaves out just the edge that faces the centre.
constexpr int32_t kGravityAfterX = 14;  // right, top, bottom
constexpr int32_t kGravityBeforeY = 7;  // left, right, top
constexpr int32_t kGravityAfterY = 11;  // left, right, bottom
// The four edge bits together. Layouts nested inside content need this value, while a side layout
// itself carries one of the four values above.
constexpr int32_t kContentGravity = 15;
// The only autoDelete value accepted for nested layouts; the structure view words it as "Delete
// when 1 child".
constexpr int32_t kAutoDeleteOne = 2;

std::string gravityText(int32_t gravity) {
    jx::ImmutableString text;
    flagsToText(Gravity(uint32_t(gravity)), text, " ");
    return std::string(text.view());
}

// Both gravities are spelled out as flag names, so the log shows at once which edge is missing or
// extra.
std::string wrongGravity(const char* side, int32_t found, int32_t want) {
    return std::string("Side layout (") + side + ") has wrong gravity (" + gravityText(found) +
           "). Should be (" + gravityText(want) + ")";
}

// Logs "[WindowSet <name>] <message>" (or "[WindowSet] ..." for an unnamed set) and answers false.
class Reporter {
public:
    // A null logger falls back to the current one, so validate() and validateContent() can pass
    // theirs on unchecked.
    Reporter(const WindowSet& set, Logger* logger) : set_(set), logger_(logger ? logger : currentLogger()) {}

    // The constant false lets a check log and leave in one return statement.
    bool fail(const std::string& message) const {
        const std::string name(set_.name.view());
        logger_->logFormat(LogLevel::Error, {}, "[WindowSet%s%s] %s", name.empty() ? "" : " ", name.c_str(),
                           message.c_str());
        return false;
    }

private:
    const WindowSet& set_;
    Logger* logger_;
};

} // namespace

// Checks the descendants of `ref` but not `ref` itself. That matters for side layouts, whose own
// gravity would fail the test for 15 below; validate() checks it before calling here. A node
// without children passes.
bool WindowSet::validateContent(Ref ref, Logger* logger) {
    const Reporter report(*this, logger);
    for (uint16_t c = links(ref.handle).firstChild; c != jx::kNoNode; c = links(c).nextSibling) {
        const Node& n = data(c);
        if (n.kind == Window) {
            if (links(c).childCount) return report.fail("Nodes of Kind::Window cannot have children.");
        } else if (n.kind == Tabs) {
            // Tabs hold plain windows only, so a layout or a nested tab container is refused here,
            // before the recursion below could accept it.
            for (uint16_t t = links(c).firstChild; t != jx::kNoNode; t = links(t).nextSibling) {
                if (data(t).kind != Window) return report.fail("Illegal node kind in tab container");
                if (links(t).childCount) return report.fail("Windows cannot have children.");
            }
        } else if (n.kind != Layout) {
            return report.fail("Illegal node kind inside content layout.");
        } else if (n.gravity != kContentGravity) {
            return report.fail("Wrong gravity inside content layout.");
        } else if (n.autoDelete != kAutoDeleteOne) {
            return report.fail("Layout node inside content layout needs to autodelete with one child.");
        }
        // For a window the recursion ends at once, and for tabs it revisits windows already
        // accepted; only layouts lead to deeper levels.
        if (!validateContent(node(c), logger)) return false;
    }
    return true;
}

// The order matters: later steps use the handles that earlier ones have proved to exist, and the
// caller gets one message, for the first violation.
bool WindowSet::validate(Logger* logger) {
    const Reporter report(*this, logger);
    if (data(root()).kind != Root) return report.fail("Root is not root");
    const Ref container = findFirstOfKind(rootRef(), DockContainer);
    if (container.isEmpty()) return report.fail("No DockContainer found");
    // The recorded handle must exist and equal the node found by the search, since a set could
    // hold one without the other.
    if (dockContainer == jx::kNoNode)
        return report.fail("WindowSet has a DockContainer but DockContainer not set");
    if (container.handle != dockContainer) return report.fail("DockContainer found != DockContainer set");
    // An empty container passes this test and is then reported by the missing DockContainerMain
    // below.
    if (links(container.handle).childCount >= 2) return report.fail("DockContainer may only have one child");
    const Ref main = findFirstOfKind(container, DockContainerMain);
    if (main.isEmpty()) return report.fail("No DockContainerMain");
    if (dockContainerMain == jx::kNoNode)
        return report.fail("WindowSet has a DockContainerMain but DockContainerMain not set");
    if (main.handle != dockContainerMain)
        return report.fail("DockContainerMain found != DockContainerMain set");

    // Children of the root are the one dock container plus floating windows, single or in a
    // ContainerWindow whose content follows the usual content rules.
    for (uint16_t c = links(root()).firstChild; c != jx::kNoNode; c = links(c).nextSibling) {
        const uint8_t kind = data(c).kind;
        if (kind == DockContainer) {
            if (c != container.handle) return report.fail("Multiple DockContainers");
        } else if (kind == Window) {
            if (links(c).childCount) return report.fail("Nodes of Kind::Window cannot have children");
        } else if (kind == ContainerWindow) {
            if (!validateContent(node(c), logger)) return false;
        } else {
            const std::string kindText(kindName(kind));
            return report.fail("Illegal node type as child of root: " + kindText);
        }
    }

    // Climbs from the central area to the dock container, checking the neighbours on both sides at
    // each level. With children A, v, B along X, A needs gravity 13 and B 14.
    for (uint16_t v = main.handle; v != jx::kNoNode; v = links(v).parent) {
        const Node& n = data(v);
        if (n.kind == DockContainer) break;
        const uint16_t parent = links(v).parent;
        // The central node itself is exempt from the kind and count rules, which apply to the
        // layouts wrapped around it.
        if (v != main.handle) {
            if (n.kind != Layout) {
                const std::string kindText(kindName(n.kind));
                return report.fail(
                    "Illegal Node Type " + kindText +
                    ". Nodes between dock container and dock container must be of Kind::Layout,");
            }
            // The count includes `v` itself, so 3 means one side layout before it and one after
            // it.
            const uint16_t siblings = parent == jx::kNoNode ? 0 : links(parent).childCount;
            if (siblings == 0 || siblings > 3)
                return report.fail(
                    "Nodes between dock container and dock container root may only have 1 to 3 "
                    "children");
            if (siblings == 3 && (links(v).prevSibling == jx::kNoNode || links(v).nextSibling == jx::kNoNode))
                return report.fail(
                    "Nodes between dock container and dock container root need to be in the center");
        }
        // The parent's axis decides whether the neighbours are left and right or top and bottom,
        // and so which gravity they need.
        const bool alongY = parent != jx::kNoNode && data(parent).axis == 1;
        if (const uint16_t s = links(v).prevSibling; s != jx::kNoNode) {
            // A second node before `v` would leave two side layouts on the same side.
            if (links(s).prevSibling != jx::kNoNode)
                return report.fail(std::string("Side layout (") + (alongY ? "top" : "left") +
                                   ") has to be first");
            const int32_t want = alongY ? kGravityBeforeY : kGravityBeforeX;
            if (data(s).gravity != want)
                return report.fail(wrongGravity(alongY ? "top" : "left", data(s).gravity, want));
            // The side layout's own gravity was checked just above, so only what it contains
            // remains to be checked.
            if (!validateContent(node(s), logger)) return false;
        }
        if (const uint16_t s = links(v).nextSibling; s != jx::kNoNode) {
            if (links(s).nextSibling != jx::kNoNode)
                return report.fail(std::string("Side layout (") + (alongY ? "bottom" : "right") +
                                   ") has to be last");
            const int32_t want = alongY ? kGravityAfterY : kGravityAfterX;
            if (data(s).gravity != want)
                return report.fail(wrongGravity(alongY ? "bottom" : "right", data(s).gravity, want));
            if (!validateContent(node(s), logger)) return false;
        }
    }
    // The walk looked at the surroundings of the central area; its own content comes last.
    return validateContent(main, logger);
}

} // namespace qz
