// layoutdump flex: reads one flex box a line,
//   direction wrap justify alignItems alignContent width height mainGap crossGap count
//   then per child: prefW prefH minW maxW minH maxH grow shrink basis alignSelf
// lays each out with qz::QZFlexBox on a headless toolkit and prints the children's rects, "x y w h" each,
// on one line.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/widgets/QZFlexBox.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A child that answers the sizes from the input line whatever argument the box passes, so it adds
// nothing of its own to the layout.
class Leaf : public qz::QZWidget {
public:
    explicit Leaf(qz::PreferredSize sizes) : sizes(sizes) {}
    qz::PreferredSize getPreferredSize(uint32_t) override { return sizes; }
    qz::PreferredSize sizes;
};

// Answers false as soon as a number is missing or malformed; `out` then still holds the previous
// box's text, since it is cleared only after the layout. A count of 0 is a valid box: the answer
// is true with an empty `out`, which main prints as an empty line. Anything after the last child's
// ten numbers is ignored.
bool layOutFlex(const std::string& line, std::string& out) {
    std::istringstream in(line);
    int direction, wrap, justify, alignItems, alignContent, width, height, mainGap, crossGap, count;
    if (!(in >> direction >> wrap >> justify >> alignItems >> alignContent >> width >> height >> mainGap >>
          crossGap >> count))
        return false;
    qz::QZFlexBox box;
    box.setDirection(qz::FlexDirection(direction));
    box.setWrap(qz::FlexWrap(wrap));
    box.setJustifyContent(qz::FlexJustify(justify));
    box.setAlignItems(qz::FlexAlignItems(alignItems));
    box.setAlignContent(qz::FlexAlignContent(alignContent));
    box.setMainGap(mainGap);
    box.setCrossGap(crossGap);
    box.setRect({0, 0, width, height});
    for (int i = 0; i < count; ++i) {
        qz::PreferredSize s;
        float grow, shrink;
        int basis, alignSelf;
        if (!(in >> s.prefWidth >> s.prefHeight >> s.minWidth >> s.maxWidth >> s.minHeight >> s.maxHeight >>
              grow >> shrink >> basis >> alignSelf))
            return false;
        auto* leaf = new Leaf(s);
        box.insertChildRelative(leaf, qz::ChildRelation::Before, nullptr, 0);
        qz::QZFlexBox::setFlexGrow(leaf, grow);
        qz::QZFlexBox::setFlexShrink(leaf, shrink);
        qz::QZFlexBox::setFlexBasis(leaf, basis);
        qz::QZFlexBox::setAlignSelf(leaf, qz::FlexAlignSelf(alignSelf));
    }
    box.layoutNow();
    out.clear();
    for (qz::QZWidget* c = box.firstChild(); c; c = c->nextInList()) {
        // Four ints take at most 11 characters each, so with three inner spaces, the leading one
        // and the terminator the text needs 49 of the 64 bytes.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s%d %d %d %d", out.empty() ? "" : " ", c->rect.x, c->rect.y,
                      c->rect.w, c->rect.h);
        out += buffer;
    }
    box.deleteAllChildren();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "flex") != 0) {
        std::fprintf(stderr, "usage: layoutdump flex < boxes\n");
        return 2;
    }
    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    // The toolkit gets the backend by address, so the backend is declared first and outlives
    // shutdown; the calls at the end undo these steps in reverse.
    toolkit->start(&backend, nullptr, {});
    qz::UIContext* ui = toolkit->createUIContext(0);
    ui->start();
    int status = 0;
    std::string line, out;
    while (std::getline(std::cin, line)) {
        // A blank line gives no output line, so the results match the non-empty input lines in
        // order.
        if (line.empty()) continue;
        if (!layOutFlex(line, out)) {
            // Reading ends at the first bad line: the boxes before it are already written, and the
            // exit code 1 differs from the 2 for wrong arguments.
            std::fprintf(stderr, "layoutdump: cannot read \"%s\"\n", line.c_str());
            status = 1;
            break;
        }
        std::cout << out << '\n';
    }
    ui->stop();
    toolkit->destroyUIContext(ui);
    toolkit->shutdown();
    return status;
}
