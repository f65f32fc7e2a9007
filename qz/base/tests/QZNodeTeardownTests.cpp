// qz::QZNode teardown: trees of every shape, built from nodes of every origin, go in every way a tree can
// go, and free exactly what they own. AddressSanitizer reports a block freed twice, too early or never.
#include "qz/base/QZNode.h"

#include "QZNodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qz::QZNode;
using qz::Value;
using qz::test::describe;
using qz::test::describeChildren;

// An object value that counts its destructions.
struct CountedValueObject : qz::TypedObject {
    explicit CountedValueObject(int* destroyed) : destroyed(destroyed) {}
    ~CountedValueObject() override { ++*destroyed; }
    int* destroyed;
};

// Nodes taken from trees read in one go, so that they share chunks with many others: leaves, and nodes
// with a small subtree of their own. Whatever is not taken goes with the pools.
struct ReadPools {
    QZNode leaves;
    QZNode subtrees;

    explicit ReadPools(int nodes) {
        std::string leafText;
        std::string subtreeText;
        for (int i = 0; i < nodes; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 3) {
            case 0:
                leafText += "r" + n + " " + n + " 2 3\n";
                break;
            case 1:
                leafText += "r" + n + " words of " + n + "\n";
                break;
            default:
                leafText += "r" + n + " " + n + "\n";
                break;
            }
            subtreeText += "m" + n + " 0.5 " + n + "\n\tinner \"text " + n + "\"\n\t\tdeeper 7\n\tnext 1 2\n";
        }
        EXPECT_TRUE(leaves.readData(leafText));
        EXPECT_TRUE(subtrees.readData(subtreeText));
    }
    static QZNode* take(QZNode& pool) {
        QZNode* node = pool.firstChild();
        if (node) pool.removeChild(node);
        return node;
    }
};

// What must hold once a tree is gone: every object value destroyed, the outside string referenced only by
// the copies kept outside, and every kept value unchanged.
struct Outside {
    jx::ImmutableString shared{"shared outside"};
    int destroyed = 0;
    int made = 0;
    std::vector<std::unique_ptr<Value>> kept;
    std::vector<std::string> keptText; // describe() of each kept value when it was taken
    int keptShared = 0;                // kept values holding the shared string
    int keptObjects = 0;               // object values moved out of the tree
};

// Builds the node with index `i` from one of three origins (made by code, read, read with a subtree and
// moved) and gives some of them values of their own (objects, the outside string, lists, numbers), as
// code does after a read. Every seventh value is copied out and every eleventh moved out.
QZNode* makeNode(int i, ReadPools& pools, Outside& outside) {
    QZNode* node = nullptr;
    switch (i % 3) {
    case 0:
        node = QZNode::createNamed("h" + std::to_string(i));
        break;
    case 1:
        node = ReadPools::take(pools.leaves);
        break;
    default:
        node = ReadPools::take(pools.subtrees);
        break;
    }
    if (!node) return nullptr;
    switch (i % 5) {
    case 0:
        if (i % 3 == 0) node->value().setFromText("4 5 6");
        break;
    case 1:
        node->value().setObject(new CountedValueObject(&outside.destroyed));
        ++outside.made;
        break;
    case 2:
        node->value().setString(outside.shared);
        break;
    case 3:
        if (qz::ValueArray* array = node->value().getArray()) {
            array->get(0)->setString(outside.shared);
        } else {
            node->value().setInt(i);
        }
        break;
    default:
        break;
    }
    const bool copyOut = i % 7 == 0;
    const bool moveOut = i % 11 == 0;
    if (copyOut || moveOut) {
        auto value = std::make_unique<Value>();
        if (moveOut) {
            *value = std::move(node->value());
        } else {
            value->copyFrom(node->value());
        }
        outside.keptText.push_back(describe(*value));
        // A moved object goes with the value kept outside, not with the tree (a copy holds no object).
        outside.keptObjects += moveOut && value->getObject() != nullptr;
        outside.keptShared += outside.keptText.back().find("shared outside") != std::string::npos;
        outside.kept.push_back(std::move(value));
    }
    return node;
}

// The shapes: `fanOut` children per node for `depth` levels below the top node.
struct TreeShape {
    const char* name;
    int fanOut;
    int depth;
};

int nodeCount(const TreeShape& shape) {
    if (shape.fanOut == 1) return shape.depth;
    int count = 0;
    for (int level = 1, width = shape.fanOut; level <= shape.depth; ++level, width *= shape.fanOut)
        count += width;
    return count;
}

// Appends `depth` levels of `fanOut` children below `parent`, first children first, and answers the count.
int buildShape(QZNode& parent, const TreeShape& shape, int depth, int& index, ReadPools& pools,
               Outside& outside) {
    int made = 0;
    for (int c = 0; c < shape.fanOut; ++c) {
        QZNode* child = makeNode(index++, pools, outside);
        if (!child) return made;
        parent.appendChild(child);
        ++made;
        if (depth > 1) made += buildShape(*child, shape, depth - 1, index, pools, outside);
    }
    return made;
}

// A chain is built without recursion: no stack frame per level.
int buildChain(QZNode& parent, int depth, int& index, ReadPools& pools, Outside& outside) {
    QZNode* bottom = &parent;
    for (int level = 0; level < depth; ++level) {
        QZNode* node = makeNode(index++, pools, outside);
        if (!node) return level;
        bottom->appendChild(node);
        bottom = node;
    }
    return depth;
}

enum class Teardown { RemoveAllChildren, ReadAgain, Clear, DeleteTop, RootGoes };

TEST(QZNodeTeardown, EveryShapeFromEveryOriginFreesWhatItOwns) {
    const TreeShape shapes[] = {
        {"no children", 0, 1},         {"one child", 1, 1},     {"two children", 2, 1},
        {"three children", 3, 1},      {"five children", 5, 1}, {"64 children", 64, 1},
        {"200 children", 200, 1},      {"five by five", 5, 2},  {"three levels of three", 3, 3},
        {"chain of 20000", 1, 20'000},
    };
    struct Way {
        const char* name;
        Teardown teardown;
    };
    const Way ways[] = {{"removeAllChildren", Teardown::RemoveAllChildren},
                        {"read again", Teardown::ReadAgain},
                        {"clear", Teardown::Clear},
                        {"delete the top node", Teardown::DeleteTop},
                        {"root goes out of scope", Teardown::RootGoes}};
    for (const TreeShape& shape : shapes) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(shape.name) + ", " + way.name);
            Outside outside;
            int index = 0;
            int built = 0;
            {
                ReadPools pools(nodeCount(shape) / 3 + 1);
                std::optional<QZNode> root; // a root kept by value, which one way lets go of early
                root.emplace();
                QZNode* top = &*root;
                if (way.teardown == Teardown::DeleteTop) {
                    top = QZNode::createNamed("top");
                    ASSERT_NE(top, nullptr);
                    root->appendChild(top);
                }
                built = shape.fanOut == 1 ? buildChain(*top, shape.depth, index, pools, outside)
                                          : buildShape(*top, shape, shape.depth, index, pools, outside);
                ASSERT_EQ(built, nodeCount(shape)) << "every node could be made";
                ASSERT_EQ(top->childCount(), shape.fanOut);

                switch (way.teardown) {
                case Teardown::RemoveAllChildren:
                    root->removeAllChildren();
                    break;
                case Teardown::ReadAgain:
                    ASSERT_TRUE(root->readData("fresh 1 2\n\tchild x\n"));
                    break;
                case Teardown::Clear:
                    root->clear();
                    break;
                case Teardown::DeleteTop:
                    root->removeChild(top);
                    delete top;
                    break;
                case Teardown::RootGoes:
                    root.reset();
                    break;
                }
                if (root) {
                    EXPECT_EQ(describeChildren(*root),
                              way.teardown == Teardown::ReadAgain ? "fresh=a[i:1 i:2]{child=s:x}" : "");
                    EXPECT_EQ(root->childCount(), way.teardown == Teardown::ReadAgain ? 1 : 0);
                    ASSERT_TRUE(root->readData("again 3\n"));
                    EXPECT_EQ(describeChildren(*root), "again=i:3") << "the root takes a new tree";
                }
                EXPECT_EQ(outside.destroyed, outside.made - outside.keptObjects)
                    << "every object value in the tree";
                EXPECT_EQ(outside.shared.buffer()->count.load(), 1 + outside.keptShared)
                    << "the outside string is held only by the copies kept outside";
            }
            // The pools are gone too: what was kept still reads as it did.
            ASSERT_EQ(outside.kept.size(), outside.keptText.size());
            for (size_t k = 0; k < outside.kept.size(); ++k)
                EXPECT_EQ(describe(*outside.kept[k]), outside.keptText[k]) << "kept value " << k;
            outside.kept.clear();
            EXPECT_EQ(outside.destroyed, outside.made);
            EXPECT_EQ(outside.shared.buffer()->count.load(), 1);
        }
    }
}

} // namespace
