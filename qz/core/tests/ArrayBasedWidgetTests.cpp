// The child array of array-based widgets against the child list, walked on its own: seeded random
// sequences of every tree operation and of in-place reorders between beginChildArrayEdit and
// endChildArrayEdit, and index access while the array is being edited.
#include "ToolkitFixture.h"
#include "qz/core/QZWidgetArrayBased.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using ArrayBasedWidget = ToolkitFixture;

std::vector<QZWidget*> listed(const QZWidget* parent) {
    std::vector<QZWidget*> out;
    for (QZWidget* w = parent->firstChild(); w; w = w->nextInList())
        out.push_back(w);
    return out;
}

// Index access answers from the list order whatever the array holds.
void expectIndexAccessFollowsTheList(const QZWidget* parent, const std::vector<QZWidget*>& children) {
    const int32_t count = static_cast<int32_t>(children.size());
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(parent->getChildAt(i), children[i]) << i;
        ASSERT_EQ(parent->indexOfChild(children[i]), i) << i;
    }
    EXPECT_EQ(parent->getChildAt(count), nullptr);
    EXPECT_EQ(parent->getChildAt(-1), nullptr);
}

void expectInStep(const QZWidgetArrayBased* box) {
    ASSERT_TRUE(box->getFlags2() & WidgetFlags2::ArrayBased);
    const std::vector<QZWidget*> children = listed(box);
    ASSERT_EQ(box->getChildArray(), children);
    expectIndexAccessFollowsTheList(box, children);
}

TEST_F(ArrayBasedWidget, RandomTreeOperationsKeepTheArrayEqualToTheList) {
    enum Operation { Insert, RemoveOne, RemoveLast, Replace, RemoveAll, DeleteAll, Edit, kOperations };
    const int weights[kOperations] = {40, 12, 10, 10, 1, 1, 6};
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto* box = new QZWidgetArrayBased;
        mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        QZWidget outsider;
        EXPECT_EQ(box->indexOfChild(&outsider), -1);
        EXPECT_EQ(box->indexOfChild(nullptr), -1);
        auto anyChild = [&] { return box->getChildAt(static_cast<int32_t>(rng() % box->getChildCount())); };
        for (int step = 0; step < 150; ++step) {
            const int op = pick(rng);
            const bool empty = box->getChildCount() == 0;
            switch (op) {
            case Insert: {
                const int32_t relation = (rng() & 1) ? ChildRelation::After : ChildRelation::Before;
                QZWidget* reference = (!empty && (rng() % 3) != 0) ? anyChild() : nullptr;
                box->insertChildRelative(new QZWidget, relation, reference, 0);
                break;
            }
            case RemoveOne:
            case RemoveLast:
                if (empty) break;
                {
                    QZWidget* child = op == RemoveLast ? box->lastChild() : anyChild();
                    box->removeChild(child, 0);
                    delete child;
                }
                break;
            case Replace:
                if (empty) break;
                {
                    QZWidget* old = anyChild();
                    box->replaceChild(new QZWidget, old, 0);
                    delete old;
                }
                break;
            case RemoveAll: {
                const std::vector<QZWidget*> removed = listed(box);
                box->removeAllChildren();
                for (QZWidget* w : removed)
                    delete w;
                break;
            }
            case DeleteAll:
                box->deleteAllChildren();
                break;
            case Edit: {
                // Reorder the list with the array bit clear (the tree leaves the array alone), then bring the
                // array into the same order in place.
                std::vector<QZWidget*>& array = box->beginChildArrayEdit();
                const std::vector<QZWidget*> before = array;
                std::vector<QZWidget*> order = listed(box);
                std::shuffle(order.begin(), order.end(), rng);
                for (QZWidget* w : order) {
                    box->removeChild(w, 1);
                    box->insertChildRelative(w, ChildRelation::Before, nullptr, 1);
                }
                EXPECT_EQ(box->getChildArray(), before);
                expectIndexAccessFollowsTheList(box, order);
                array = order;
                box->endChildArrayEdit();
                break;
            }
            }
            expectInStep(box);
            if (HasFatalFailure()) return;
        }
        delete box;
    }
}

TEST_F(ArrayBasedWidget, EdgeCasesOfTheArray) {
    auto* box = new QZWidgetArrayBased;
    QZWidget* a = new QZWidget;
    QZWidget* b = new QZWidget;
    QZWidget* c = new QZWidget;
    box->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
    box->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
    // After with no reference: first in the list and first in the array.
    box->insertChildRelative(c, ChildRelation::After, nullptr, 0);
    EXPECT_EQ(box->firstChild(), c);
    EXPECT_EQ(box->getChildArray(), (std::vector<QZWidget*>{c, a, b}));
    // The child count as index answers null.
    EXPECT_EQ(box->getChildAt(3), nullptr);
    // Removing the middle child keeps the order of the rest; removing the last shortens the array.
    box->removeChild(a, 0);
    EXPECT_EQ(box->getChildArray(), (std::vector<QZWidget*>{c, b}));
    box->removeChild(b, 0);
    EXPECT_EQ(box->getChildArray(), (std::vector<QZWidget*>{c}));
    // The tree operations leave an array being edited alone; index access walks the list meanwhile.
    std::vector<QZWidget*>& array = box->beginChildArrayEdit();
    EXPECT_FALSE(box->getFlags2() & WidgetFlags2::ArrayBased);
    box->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(array, (std::vector<QZWidget*>{c}));
    EXPECT_EQ(box->getChildAt(1), a);
    EXPECT_EQ(box->indexOfChild(a), 1);
    array.push_back(a);
    box->endChildArrayEdit();
    expectInStep(box);
    box->deleteAllChildren();
    EXPECT_TRUE(box->getChildArray().empty());
    EXPECT_TRUE(box->getFlags2() & WidgetFlags2::ArrayBased);
    delete b;
    delete box;
}

} // namespace
} // namespace qz::testing
