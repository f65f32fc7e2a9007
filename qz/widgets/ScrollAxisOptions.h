// qz::ScrollAxisOptions: one scroll axis' policy of a scroll container, how resources spell it (a node
// of six keys) and the sub-field table of the composite properties that hold it.
#pragma once

#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"

namespace qz {

class Logger;
class QZNode;

struct ScrollAxisOptions {
    ScrollbarMode scrollbar = ScrollbarMode::On;
    AlignContent align = AlignContent::Start;
    AdaptContent adaptContent = AdaptContent::Grow; // flags: shrink below preferred, grow to the view
    AdaptToContent adaptToContent =
        AdaptToContent::None; // flags: the container's min, pref, max follow the content's
    bool overlay = false;     // the bar floats over the content
    bool autoHide = false;    // an overlay bar fades out after scrolling
    friend bool operator==(const ScrollAxisOptions&, const ScrollAxisOptions&) = default;
    bool shrinks() const noexcept { return uint32_t(adaptContent) & uint32_t(AdaptContent::Shrink); }
    bool grows() const noexcept { return uint32_t(adaptContent) & uint32_t(AdaptContent::Grow); }
    bool adaptsToContent() const noexcept { return adaptToContent != AdaptToContent::None; }
};

// Reads "scrollbar", "adapt-content", "adapt-to-content", "align", "overlay" and "auto-hide" from the
// node into the record; a missing key or a name that matches nothing keeps the field.
void readScrollAxisOptions(QZNode* node, ScrollAxisOptions& options, Logger* logger = nullptr);

// The six sub-fields of a composite holding the options by value (a changed field goes back through the
// composite's setter), added to it in order by the constructor.
struct ScrollAxisOptionFields {
    template <typename M>
    using Field = PropertyDetailT<M ScrollAxisOptions::*, M ScrollAxisOptions::*, ScrollAxisOptions>;

    explicit ScrollAxisOptionFields(MultiPropertyBase& composite);

    Field<ScrollbarMode> scrollbar{"scrollbar", &ScrollAxisOptions::scrollbar, &ScrollAxisOptions::scrollbar};
    Field<AlignContent> align{"align", &ScrollAxisOptions::align, &ScrollAxisOptions::align};
    Field<AdaptContent> adaptContent{"adapt-content", &ScrollAxisOptions::adaptContent,
                                     &ScrollAxisOptions::adaptContent};
    Field<AdaptToContent> adaptToContent{"adapt-to-content", &ScrollAxisOptions::adaptToContent,
                                         &ScrollAxisOptions::adaptToContent};
    Field<bool> overlay{"overlay", &ScrollAxisOptions::overlay, &ScrollAxisOptions::overlay};
    Field<bool> autoHide{"auto-hide", &ScrollAxisOptions::autoHide, &ScrollAxisOptions::autoHide};
};

} // namespace qz
