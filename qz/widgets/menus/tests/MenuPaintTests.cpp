#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/menus/tests/MenuPicture.h"
#include <cstdio>

namespace qz::testing {
namespace {

using MenuPaint = PaintedTreeFixture;

void dumpTree(QZWidget* w, int depth) {
    auto r = w->getRect();
    std::printf("%*s%s [%s] %d %d %d %d vis=%u\n", depth * 2, "", w->getClassName(), "", r.x, r.y, r.w, r.h, w->getVisibility());
    for (QZWidget* c = w->firstChild(); c; c = c->nextInList()) dumpTree(c, depth + 1);
}

TEST_F(MenuPaint, Explore) {
    addSheet(defaultStyleSheetText());
    QZWidget* r = makeRoot({0, 0, kMenuPictureWidth, kMenuPictureHeight});
    MenuPicture picture;
    picture.build(r, 1.0f, [this] { settleTree(); });
    dumpTree(r, 0);
    list.clear();
    r->paint(&list, PaintProps{}, {0, 0, kMenuPictureWidth, kMenuPictureHeight}, nullptr);
    std::printf("%s\n", printed().c_str());
    root.reset();
}

} // namespace
} // namespace qz::testing
