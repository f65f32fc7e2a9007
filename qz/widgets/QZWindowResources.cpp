// QZWindow's resource key and loading a window's content from ".qzr" text. A window has no property
// list of its own: its registry record gives it QZWidget's.
#include "qz/widgets/QZWindow.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

static_assert(QZWindow::kTitleTop == int32_t(TitlePosition::Top) &&
                  QZWindow::kTitleLeft == int32_t(TitlePosition::Left) &&
                  QZWindow::kTitleRight == int32_t(TitlePosition::Right) &&
                  QZWindow::kTitleBottom == int32_t(TitlePosition::Bottom),
              "the title sides are numbered as the names of TitlePosition");

void QZWindow::onInflate(InflateContext& context) {
    setTitlePosition(
        readEnumNumber<TitlePosition>(context.node, "title-position", titlePosition, context.logger));
    QZWidget::onInflate(context);
}

bool QZWindow::loadFromText(std::string_view text) {
    const bool loaded = inflateResourceText(this, text);
    onContentLoaded(loaded);
    return loaded;
}

} // namespace qz
