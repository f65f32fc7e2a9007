// qz::EditFieldContentFactory and qz::QZTextFragmentContentWidget: widgets embedded in an edit field's
// styled text. A tag "<widget …>" holds one line of resource text; its widgets live in a plain host widget
// that is a child of the field's scroll root and is laid out with the text like a word. Only tags that the
// program set (setText, setTextWithCaret, the "text" key) become widgets: typed, pasted, dropped or
// composed tags, and tags brought back by undo that the program never set, stay literal text.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/TextFragmentContent.h"

#include <set>
#include <string>
#include <string_view>

namespace qz {

class QZEditFieldCustom;
class QZWidget;

class QZTextFragmentContentWidget : public TextFragmentContent {
public:
    QZTextFragmentContentWidget(QZWidget* host, QZEditFieldCustom* owner, std::string_view tag);
    ~QZTextFragmentContentWidget() override;

    void setPosition(StyleEditBlock* block, int32_t x, int32_t y) override;
    int32_t getWidth(StyleEditBlock* block, Font* font, StyleEditFragment* fragment) override;
    int32_t getHeight(StyleEditBlock* block, Font* font, StyleEditFragment* fragment) override;
    // Centred on the text line.
    int32_t getAscent(StyleEditBlock* block, Font* font, StyleEditFragment* fragment) override;
    // The same tag, still one the program set, keeps this host and the state of its widgets.
    bool keepsFor(std::string_view tag) const override;

    QZWidget* getHost() const { return host_.get(); }

private:
    WidgetSafePtrT<QZWidget> host_;
    QZEditFieldCustom* owner_;
    std::string tag_;
};

class EditFieldContentFactory : public TextFragmentContentFactory {
public:
    explicit EditFieldContentFactory(QZEditFieldCustom* owner) : owner_(owner) {}

    TextFragmentContent* create(std::string_view text, int32_t length) override;

    // Replaces the set of program tags with the "<widget …>" tags found in the text.
    void recordProgramTags(std::string_view text);
    bool isProgramTag(std::string_view tag) const { return programTags_.contains(tag); }

private:
    QZEditFieldCustom* owner_;
    std::set<std::string, std::less<>> programTags_;
};

} // namespace qz
