// Widgets embedded in edit-field text: the factory that makes them from program-set tags, and the content
// object that places the host widget where layout puts its fragment.
#include "qz/widgets/EditFieldContentFactory.h"

#include "qz/core/InflateContext.h"
#include "qz/widgets/QZEditField.h"

namespace qz {

namespace {

constexpr std::string_view kWidgetTag = "<widget ";
constexpr int32_t kUnlimitedHostSize = 30000;

} // namespace

QZTextFragmentContentWidget::QZTextFragmentContentWidget(QZWidget* host, QZEditFieldCustom* owner,
                                                         std::string_view tag)
    : owner_(owner), tag_(tag) {
    host_.set(host);
}

// This object owns the host. The host may already have been destroyed elsewhere, in which case the
// safe pointer is empty and nothing is left to do; otherwise it is detached from its parent before
// deletion.
QZTextFragmentContentWidget::~QZTextFragmentContentWidget() {
    QZWidget* host = host_.get();
    host_.reset();
    if (!host) return;
    if (QZWidget* parent = host->getParent()) parent->removeChild(host, 0);
    delete host;
}

void QZTextFragmentContentWidget::setPosition(StyleEditBlock* block, int32_t x, int32_t y) {
    QZWidget* host = host_.get();
    if (!host) return;
    int32_t dx = 0, dy = 0;
    // The incoming position is relative to the text, so padding, gutter and the text top within
    // the block are added to reach the host parent's coordinates.
    if (owner_) {
        StyleEdit& e = owner_->getEngine();
        dx = e.paddingLeft + e.getGutterWidth();
        dy = e.paddingTop + (e.getFont() ? e.getTextTop(block, e.getFont()) : 0);
    }
    host->setRect({x + dx, y + dy, getWidth(block, nullptr, nullptr), getHeight(block, nullptr, nullptr)});
}

int32_t QZTextFragmentContentWidget::getWidth(StyleEditBlock*, Font*, StyleEditFragment*) {
    QZWidget* host = host_.get();
    if (!host) return 0;
    // A nonzero width on the host wins. The preferred width is therefore asked for only until
    // setPosition has stored it in the rectangle; getHeight works the same way.
    if (host->getRect().w != 0) return host->getRect().w;
    return host->getSizeConstraints(packAvailable(kUnlimitedHostSize, kUnlimitedHostSize)).prefWidth;
}

int32_t QZTextFragmentContentWidget::getHeight(StyleEditBlock*, Font*, StyleEditFragment*) {
    QZWidget* host = host_.get();
    if (!host) return 0;
    if (host->getRect().h != 0) return host->getRect().h;
    return host->getSizeConstraints(packAvailable(kUnlimitedHostSize, kUnlimitedHostSize)).prefHeight;
}

int32_t QZTextFragmentContentWidget::getAscent(StyleEditBlock* block, Font* font,
                                               StyleEditFragment* fragment) {
    // Half of height plus baseline: a host 30 high on a line with baseline 12 gets an ascent of
    // 21, leaving 9 below the baseline.
    int32_t sum = getHeight(block, font, fragment);
    if (owner_ && font) sum += owner_->getEngine().lineBaseline(block, font);
    return sum / 2;
}

bool QZTextFragmentContentWidget::keepsFor(std::string_view tag) const {
    return host_.get() && tag == tag_ && owner_ && owner_->getContentFactory().isProgramTag(tag);
}

void EditFieldContentFactory::recordProgramTags(std::string_view text) {
    programTags_.clear();
    // The search resumes one character after each match, not after the whole tag, so an opening
    // inside another tag is tested too. Openings without a positive tag length are skipped.
    for (size_t at = text.find(kWidgetTag); at != std::string_view::npos;
         at = text.find(kWidgetTag, at + 1)) {
        const int32_t length = getTagLength(text.substr(at));
        if (length > 0) programTags_.emplace(text.substr(at, size_t(length)));
    }
}

TextFragmentContent* EditFieldContentFactory::create(std::string_view text, int32_t length) {
    // A negative length counts as 0, and one past the text is cut to it, so the later substr calls
    // stay in range.
    const size_t n = std::min(text.size(), size_t(std::max(length, 0)));
    const std::string_view tag = text.substr(0, n);
    if (!tag.starts_with(kWidgetTag)) return TextFragmentContentFactory::create(text, length);
    // A tag the program did not set makes no object and shows as text, as unknown tags do.
    if (!isProgramTag(tag) || !owner_) return nullptr;
    QZWidget* host = new QZWidget;
    owner_->getScrollRoot().insertChildRelative(host, ChildRelation::Before, nullptr, 0);
    auto* content = new QZTextFragmentContentWidget(host, owner_, tag);
    // Passes on what lies between the opening and the last character: "<widget ab>" has 11
    // characters, the opening takes 8, and the 2 left before the bracket are inflated. An empty
    // body leaves a plain host.
    if (n > kWidgetTag.size() + 1)
        inflateResourceText(host, tag.substr(kWidgetTag.size(), n - kWidgetTag.size() - 1));
    return content;
}

} // namespace qz
