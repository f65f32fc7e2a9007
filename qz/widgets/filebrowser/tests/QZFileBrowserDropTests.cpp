// Dropped file lists on the file browser: move within one browser, copy with ctrl, move from a second
// browser, copy from a plain widget, the refused drops onto a dragged folder and its subtree, and the
// expansion of a closed folder after half a second of hovering.
#include "FileBrowserViewFixture.h"

#include "qz/core/DragData.h"
#include "qz/core/WidgetEvent.h"

namespace {

using namespace qz;

class FileBrowserDrop : public fbtest::FileBrowserViewFixture {
protected:
    // A drag of `paths` from `source`, over the row of `relative` (empty: over no row).
    WidgetEvent dragEvent(uint32_t type, QZFileBrowser* b, const std::string& relative,
                          uint32_t modifiers = 0) {
        WidgetEvent e(type);
        e.target = b;
        if (!relative.empty()) {
            QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf(relative)));
            EXPECT_NE(row, nullptr) << relative;
            if (row) e.target = &row->innerRow;
        }
        e.x = 10;
        e.y = 5;
        e.modifiers = modifiers;
        e.payload = &drag;
        return e;
    }
    void carry(QZWidget* source, std::initializer_list<std::string> relatives) {
        auto list = std::make_unique<DragFileList>();
        for (const std::string& r : relatives)
            list->paths.push_back(jx::ImmutableString::fromView(pathOf(r)));
        drag.data.payload = std::move(list);
        drag.data.source.set(source);
    }
    // Delivers the drag events to the browser as the drag handler would: to the target, bubbling up.
    static bool send(WidgetEvent e) { return dispatchEvent(e.target, e); }

    DragDataObject drag;
};

TEST_F(FileBrowserDrop, SourceAndCtrlChooseBetweenMoveAndCopy) {
    struct Case {
        const char* name;
        int source; // 0 this browser, 1 another browser, 2 a plain widget
        uint32_t modifiers;
        int32_t effect;
        bool moved;
    };
    const Case cases[] = {
        {"within one browser", 0, 0, DropEffect::Move, true},
        {"within one browser with ctrl", 0, KeyModifier::Ctrl, DropEffect::Copy, false},
        {"from a second browser", 1, 0, DropEffect::Move, true},
        {"from a plain widget", 2, 0, DropEffect::Copy, false},
    };
    for (const Case& c : cases) {
        writeFile("from/doc.txt", 4);
        makeDir("to");
        QZFileBrowser* b = makeBrowser();
        QZFileBrowser* other = makeBrowser(true, {300, 0, 300, 400});
        auto* plain = new QZWidget();
        mainRoot()->insertChildRelative(plain, ChildRelation::Before, nullptr, 0);
        ASSERT_TRUE(idle());
        QZWidget* sources[] = {b, other, plain};
        carry(sources[c.source], {"from/doc.txt"});

        EXPECT_TRUE(send(dragEvent(EventType::DragEnter, b, "to/", c.modifiers))) << c.name;
        EXPECT_EQ(drag.data.allowedEffects, c.effect) << c.name;
        EXPECT_EQ(b->dropTargetRow.get(), b->rowForItem(indexOf(b, pathOf("to/")))) << c.name;
        EXPECT_TRUE(send(dragEvent(EventType::DragDrop, b, "to/", c.modifiers))) << c.name;
        EXPECT_EQ(b->dropTargetRow.get(), nullptr) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return idle() && exists("to/doc.txt"); })) << c.name;
        EXPECT_EQ(exists("from/doc.txt"), !c.moved) << c.name;

        for (QZWidget* w : {static_cast<QZWidget*>(b), static_cast<QZWidget*>(other), plain})
            QZWidget::die(w);
        settle();
        ASSERT_TRUE(idle());
        std::filesystem::remove_all(dir / "from");
        std::filesystem::remove_all(dir / "to");
    }
}

TEST_F(FileBrowserDrop, DraggedFolderRefusesItselfAndItsSubtree) {
    makeDir("tree/sub/deeper");
    makeDir("elsewhere");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    b->setItemExpanded(indexOf(b, pathOf("tree/")), true);
    ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("tree/sub/")).isValid(); }));
    ASSERT_TRUE(idle());
    struct Case {
        const char* over;
        int32_t effect;      // dragging "tree/" alone
        int32_t mixedEffect; // dragging "tree/" and "elsewhere/x"
    };
    const Case cases[] = {
        // A folder onto itself or into its subtree refuses the whole drag, whatever else comes along.
        {"tree/", DropEffect::None, DropEffect::None},
        {"tree/sub/", DropEffect::None, DropEffect::None},
        // A move needs one entry from another folder.
        {"elsewhere/", DropEffect::Move, DropEffect::Move},
        {"", DropEffect::None, DropEffect::Move},
    };
    carry(b, {"tree/", "elsewhere/x"});
    for (const Case& c : cases) {
        drag.data.allowedEffects = -1;
        send(dragEvent(EventType::DragOver, b, c.over));
        EXPECT_EQ(drag.data.allowedEffects, c.mixedEffect) << c.over;
    }
    carry(b, {"tree/"});
    for (const Case& c : cases) {
        drag.data.allowedEffects = -1;
        send(dragEvent(EventType::DragOver, b, c.over));
        EXPECT_EQ(drag.data.allowedEffects, c.effect) << c.over;
        EXPECT_EQ(b->dropTargetRow.get() != nullptr, c.effect != DropEffect::None && *c.over) << c.over;
    }
    send(dragEvent(EventType::DragDrop, b, "tree/sub/"));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(exists("tree/sub/deeper"));
    EXPECT_FALSE(exists("tree/sub/tree"));
}

TEST_F(FileBrowserDrop, HoveringAClosedFolderHalfASecondOpensIt) {
    writeFile("moving.txt");
    makeDir("closed/inside");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    carry(b, {"moving.txt"});
    const ItemIndex closed = indexOf(b, pathOf("closed/"));
    send(dragEvent(EventType::DragEnter, b, "closed/"));
    EXPECT_TRUE(b->dropHoverItem.isValid());
    backend.now += 0.3;
    send(dragEvent(EventType::DragOver, b, "closed/"));
    EXPECT_FALSE(b->isItemExpanded(closed));
    backend.now += 0.2;
    send(dragEvent(EventType::DragOver, b, "closed/"));
    EXPECT_TRUE(b->isItemExpanded(indexOf(b, pathOf("closed/"))));
    EXPECT_TRUE(b->dropHoverItem.isEmpty());

    // Leaving drops the hover and the target marking.
    send(dragEvent(EventType::DragLeave, b, "closed/"));
    EXPECT_EQ(b->dropTargetRow.get(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("closed/inside/")).isValid(); }));
}

} // namespace
