// qz::QZNode: path lookup, typed getters, reference resolution with its messages, and deep copies.
#include "qz/base/Language.h"
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeRefTree.h"

#include "QZNodeTestSupport.h"

#include "jx/Hash.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using qz::QZNode;
using qz::QZNodeRefTree;
using qz::test::describeChildren;
using qz::test::LogCapture;

TEST(QZNode, RunTimeTypeAndCreation) {
    QZNode* node = QZNode::createNamed("abc");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->getClassName(), "QZNode");
    EXPECT_EQ(node->getTypeDepth(), 1);
    EXPECT_TRUE(qz::isOfType<qz::TypedObject>(node));
    EXPECT_EQ(node->name(), "abc");
    EXPECT_TRUE(node->value().isNull());
    EXPECT_EQ(node->firstChild(), nullptr);
    EXPECT_EQ(node->position().line, 0);

    node->getNode("x>y", true)->value().setInt(3);
    node->clear();
    EXPECT_EQ(node->name(), "") << "a cleared name compares as the empty text";
    EXPECT_EQ(node->childCount(), 0);
    delete node;
}

TEST(QZNode, GetNodeWalksPaths) {
    QZNode root;
    QZNode* firstA = root.getNode("a", true);
    QZNode* secondA = QZNode::createNamed("a");
    root.appendChild(secondA);
    QZNode* firstB = firstA->getNode("b", true);
    secondA->getNode("b", true);
    QZNode* topB = root.getNode("b", true);
    QZNode* empty = root.getNode("", true);
    EXPECT_EQ(empty, &root) << "the empty path is the node itself, nothing is created";
    QZNode* unnamed = QZNode::createNamed("");
    root.appendChild(unnamed);

    struct Case {
        const char* path;
        QZNode* expected;
    };
    const Case cases[] = {
        {"a>b", firstB},  // the first 'a' only
        {"a>..>b", topB}, // up again from a child
        {"..", nullptr},  // nothing above a root
        {"..>a", nullptr},  {".", &root},   {".>a", firstA},
        {"a>.>b", firstB},  {"A", nullptr}, // no case folding
        {"a>b>c", nullptr}, {"a>", firstA}, // nothing follows the last '>'
        {">a", nullptr}, // the empty segment is a name; the root's unnamed child has no 'a'
        {"", &root},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root.getNode(c.path), c.expected) << c.path;
    EXPECT_EQ(root.getNode(">"), unnamed) << "an empty segment picks the child with the empty name";
}

TEST(QZNode, GetNodeCreatesMissingSegmentsOnce) {
    QZNode root;
    QZNode* z = root.getNode("x>y>z", true);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->name(), "z");
    EXPECT_EQ(z->parent()->name(), "y");
    EXPECT_EQ(z->parent()->parent()->parent(), &root);
    EXPECT_EQ(root.getNode("x>y>z", true), z);
    EXPECT_EQ(describeChildren(root), "x=-{y=-{z=-}}");
    EXPECT_EQ(root.getNode("..>q", true), nullptr) << "creation does not reach above the root";
}

TEST(QZNode, GettersConvertAndFallBackOnlyForMissingNodes) {
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData("n 42\nd 2.5\nb true\ns hello\nempty\nref: @>n\n"));

    EXPECT_EQ(root.getValueInt("n", -1), 42);
    EXPECT_EQ(root.getValueInt("ref", -1), 42) << "references are followed";
    EXPECT_EQ(root.getValueInt("missing", -1), -1);
    EXPECT_EQ(root.getValueInt("empty", -1), 0) << "an existing node without value converts null";
    EXPECT_DOUBLE_EQ(root.getValueDouble("d", -1), 2.5);
    EXPECT_FLOAT_EQ(root.getValueFloat("d", -1), 2.5f);
    EXPECT_FLOAT_EQ(root.getValueFloat("missing", -1), -1.0f);
    EXPECT_TRUE(root.getValueBool("b", false));
    EXPECT_FALSE(root.getValueBool("empty", true));
    EXPECT_TRUE(root.getValueBool("missing", true));

    EXPECT_EQ(root.getValueOptionalInt("n", std::nullopt), 42);
    EXPECT_EQ(root.getValueOptionalInt("empty", 7), 7) << "the optional forms treat no value as absent";
    EXPECT_EQ(root.getValueOptionalInt("missing", std::nullopt), std::nullopt);
    EXPECT_EQ(root.getValueOptionalDouble("d", std::nullopt), 2.5);
    EXPECT_EQ(root.getValueOptionalDouble("empty", std::nullopt), std::nullopt);

    EXPECT_EQ(root.getValueString("s", "x"), "hello");
    EXPECT_EQ(root.getValueString("missing", "x"), "x");
    EXPECT_EQ(root.getValueStringOrEmpty("empty"), "");
    EXPECT_EQ(root.getValueString("n", ""), "42");
    EXPECT_EQ(root.getNode("n")->value().type(), qz::Value::kString)
        << "reading the text keeps it as the value";
    EXPECT_EQ(root.getNode("ref")->getResolvedValue().getInt(), 42);
    EXPECT_TRUE(log.records().empty());
}

TEST(QZNode, GetValueStringTranslatesLanguageKeys) {
    qz::test::ExpectLogWarning noTree("QZNodeRefTree::ResolveNode - No tree found");
    qz::Language& table = qz::translations();
    table.clear();
    QZNode language;
    ASSERT_TRUE(language.readData("cut Cut\n"));
    table.addEntries(language);

    QZNode root;
    ASSERT_TRUE(root.readData("a: @cut\nb: @paste\nc: @missing>x\nd: @\n"));
    LogCapture log;
    EXPECT_EQ(root.getValueString("a", ""), "Cut");
    EXPECT_EQ(root.getValueString("b", "fallback"), "") << "an absent key gives the empty text, not the key";
    EXPECT_EQ(root.getValueString("c", ""), "@missing>x") << "an unresolved reference answers itself";
    EXPECT_EQ(root.getValueString("d", "fallback"), "");
    EXPECT_EQ(log.matching("No tree found").size(), 1u);
    table.clear();
}

// root > settings > size = 5, root > holder > child = 6 with its sibling "up", and a reference in each form.
constexpr std::string_view kReferenceTree = "settings\n"
                                            "\tsize 5\n"
                                            "holder: @.>child\n"
                                            "\tchild 6\n"
                                            "\tup: @..>child\n"
                                            "sibling 7\n"
                                            "toRoot: @>settings>size\n"
                                            "chain: @>toRoot\n";

TEST(QZNodeRefTree, ResolvesEachReferenceForm) {
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData(kReferenceTree));
    struct Case {
        const char* from;
        const char* expected;
    };
    const Case cases[] = {
        {"toRoot", "settings>size"},   {"holder", "holder>child"},
        {"holder>up", "holder>child"}, {"chain", "settings>size"}, // chains are followed to their end
        {"sibling", "sibling"},                                    // no reference: the node itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZNodeRefTree::ResolveNode(root.getNode(c.from), log.logger()), root.getNode(c.expected))
            << c.from;
    EXPECT_EQ(QZNodeRefTree::ResolveNode(nullptr, log.logger()), nullptr);
    EXPECT_EQ(root.getNodeFollowRefs("chain", log.logger()), root.getNode("settings>size"));
    EXPECT_EQ(root.getResolvedNode("holder>up"), root.getNode("holder>child"));
    EXPECT_TRUE(log.records().empty());
}

TEST(QZNodeRefTree, LogsEachFailureOnceAtTheValue) {
    qz::test::ExpectLogWarning unresolved("QZNodeRefTree::ResolveNode");
    struct Case {
        const char* text;
        const char* asked;
        const char* expectedMessage;
        const char* endsAt;   // the node the resolution answers
        const char* loggedAt; // whose value position the record carries
    };
    const Case cases[] = {
        {"x 1\nref: @missing>x\n", "ref",
         "QZNodeRefTree::ResolveNode - No tree found for request '@missing>x' from node '@missing>x'", "ref",
         "ref"},
        {"x 1\nref: @>nothing>here\n", "ref",
         "QZNodeRefTree::ResolveNode - Node not found on request '@>nothing>here'", "ref", "ref"},
        {"a: @>b\nb: @>a\n", "a",
         "QZNodeRefTree::ResolveNode - Reference loop detected on request '@>b' from node '@>a'", "a", "b"},
        {"a: @>b\nb: @>c\nc: @>b\n", "a",
         "QZNodeRefTree::ResolveNode - Reference loop detected on request '@>b' from node '@>c'", "a", "b"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QZNode root;
        ASSERT_TRUE(root.readData(c.text));
        log.clear();
        EXPECT_EQ(QZNodeRefTree::ResolveNode(root.getNode(c.asked), log.logger()), root.getNode(c.endsAt))
            << c.text;
        ASSERT_EQ(log.records().size(), 1u) << c.text;
        const qz::LogRecord& record = log.records()[0];
        EXPECT_EQ(record.message, c.expectedMessage);
        EXPECT_EQ(record.level, qz::LogLevel::Error);
        const qz::TokenPosition& at = root.getNode(c.loggedAt)->position();
        EXPECT_EQ(record.line, at.line) << c.text;
        EXPECT_EQ(record.offset, at.valueOffset) << c.text;
        EXPECT_EQ(record.column, at.valueOffset - at.lineStart) << c.text;
    }
}

TEST(QZNodeRefTree, EveryResolutionHasItsOwnNumber) {
    qz::nodeRefRegistry().resolutionCounter = 0xFFFFFFFEu; // the next two resolutions wrap the counter
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData("a: @>b\nb 1\n"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QZNodeRefTree::ResolveNode(root.getNode("a"), log.logger()), root.getNode("b")) << i;
    EXPECT_TRUE(log.records().empty()) << "a node marked by an earlier resolution is no loop";
}

TEST(QZNode, CloneChildrenCopiesDeeplyWithOrWithoutFollowing) {
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData("source\n"
                              "\ta 1\n"
                              "\t\tdeep x\n"
                              "\tb: @>target\n"
                              "target 9\n"
                              "\tinner 2\n"));
    QZNode plain;
    ASSERT_TRUE(plain.cloneChildren(root.getNode("source"), log.logger(), false));
    EXPECT_EQ(describeChildren(plain), "a=i:1{deep=s:x} b=s:@>target");
    EXPECT_EQ(plain.getNode("a>deep")->position().line, 3) << "positions are copied";

    QZNode followed;
    ASSERT_TRUE(followed.cloneChildren(root.getNode("source"), log.logger(), true));
    EXPECT_EQ(describeChildren(followed), "a=i:1{deep=s:x} b=i:9{inner=i:2}")
        << "the name stays, value and children are the target's";
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(describeChildren(*root.getNode("source")), "a=i:1{deep=s:x} b=s:@>target")
        << "the source is untouched";
}

// Short names, and names far longer than any a layout uses, around 65535 bytes, where a node stops holding
// the length itself: made by code, read from text (into a read's chunks) and copied, each keeps every byte,
// and its value, position and neighbours stay whole. Value and position share their unused bytes with the
// node's small fields, so writing them through their references must leave the name as it was.
TEST(QZNode, NamesOfAnyLengthKeepEveryByte) {
    const size_t lengths[] = {2, 9, 65534, 65535, 65536, 70001};
    for (const size_t length : lengths) {
        std::string name(length, 'n');
        name.front() = 'a';
        name.back() = 'z';

        QZNode* made = QZNode::createNamed(name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->name(), name) << length;
        made->value().setInt(5);
        qz::TokenPosition position;
        position.line = 4;
        position.valueLength = 3;
        position.hasValue = 1;
        made->position() = position;
        EXPECT_EQ(made->name(), name) << length << ": setting the value and position keeps the name";
        EXPECT_EQ(made->position().line, 4) << length;
        EXPECT_EQ(made->value().getInt(), 5) << length;
        made->clear();
        EXPECT_EQ(made->name(), "") << length;
        delete made;

        QZNode root;
        ASSERT_TRUE(root.readData("before 1\n" + name + " 7\n\tinner 2\nafter 3\n"));
        EXPECT_EQ(describeChildren(root), "before=i:1 " + name + "=i:7{inner=i:2} after=i:3") << length;
        const QZNode* read = root.firstChild()->nextSibling();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->position().line, 2) << length;
        EXPECT_EQ(read->position().tokenOffset, 9) << length;
        EXPECT_EQ(read->position().tokenLength, static_cast<int32_t>(length)) << length;
        EXPECT_EQ(read->position().valueLength, 1) << length;

        QZNode copy;
        ASSERT_TRUE(copy.cloneChildren(&root, nullptr, false));
        EXPECT_EQ(describeChildren(copy), describeChildren(root)) << length;
        EXPECT_EQ(copy.getNode(name + ">inner"), copy.firstChild()->nextSibling()->firstChild()) << length;
    }
}

TEST(QZNode, CloneChildrenRefusesCopiesThatContainThemselves) {
    qz::test::ExpectLogWarning loop("Reference loop detected");
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData("node\n\tfirst 1\n\tback: @>node\n\tlast 3\n"));
    QZNode copy;
    EXPECT_FALSE(copy.cloneChildren(root.getNode("node"), log.logger(), false))
        << "a child referring back to the node being copied stops the copy";
    EXPECT_EQ(describeChildren(copy), "first=i:1") << "what was copied before stays";
    EXPECT_TRUE(log.records().empty()) << "this stop is silent";

    // Copying a node into itself or below itself.
    QZNode* node = root.getNode("node");
    EXPECT_FALSE(node->getNode("first")->cloneChildren(node, log.logger(), false));
    const auto loops = log.matching("QZNode::cloneChildren: Reference loop detected. Node: 'node' - ''");
    EXPECT_EQ(loops.size(), 1u);
    EXPECT_EQ(node->getNode("first")->childCount(), 0);
}

} // namespace

namespace {

// Nodes of one read share chunks, yet each stays separately owned: taken out and deleted on its own, kept
// after its tree is gone, or deleted on another thread. AddressSanitizer reports a chunk freed too early
// (use after free) or never (leak).
TEST(QZNode, NodesOfOneReadAreOwnedOneByOne) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "n" + std::to_string(i) + " " + std::to_string(i) + "\n\tchild x\n";

    QZNode* tree = QZNode::createNamed("tree");
    ASSERT_TRUE(tree->readData(text));
    ASSERT_EQ(tree->childCount(), 3000);

    QZNode* first = tree->firstChild();
    QZNode* middle = tree->getNode("n1500");
    QZNode* last = tree->lastChild();
    for (QZNode* node : {first, middle, last})
        tree->removeChild(node);
    delete first;
    delete tree;
    EXPECT_EQ(middle->getValueInt("", -1), 1500) << "a node taken out outlives its tree";
    EXPECT_EQ(middle->getValueString("child", {}).view(), "x");

    std::thread other([middle] { delete middle; });
    other.join();
    EXPECT_EQ(last->name(), "n2999");
    QZNode again;
    ASSERT_TRUE(again.readData("a 1\n"));
    again.appendChild(last);
    EXPECT_EQ(again.getValueInt("n2999", -1), 2999) << "nodes of two reads live in one tree";
}

// An object value that counts its destructions.
struct CountedObject : qz::TypedObject {
    explicit CountedObject(int* destroyed) : destroyed(destroyed) {}
    ~CountedObject() override { ++*destroyed; }
    int* destroyed;
};

// Replacing or clearing a tree frees every node and value below it at once, whatever each node came from
// (this read, another read, code), and leaves alone what lives on outside it: a subtree taken out before, a
// string shared with the caller. AddressSanitizer reports a block freed twice, too early, or never.
TEST(QZNode, TearingATreeDownFreesAllOfItAndNothingElse) {
    const std::string text = "keep\n\tname: \"kept text\"\n"
                             "list 1 2 3\n"
                             "title Some words here\n"
                             "deep\n\tdeeper\n\t\tdeepest 4\n";
    struct Case {
        const char* name;
        bool reread; // replace by reading again, else removeAllChildren
    };
    const Case cases[] = {{"reread", true}, {"removeAllChildren", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZNode root;
        ASSERT_TRUE(root.readData(text));
        QZNode* kept = root.getNode("keep");
        root.removeChild(kept);
        const jx::ImmutableString shared = root.getValueString("title", {});

        int destroyed = 0;
        QZNode* built = QZNode::createNamed("built");
        ASSERT_NE(built, nullptr);
        built->value().setObject(new CountedObject(&destroyed));
        root.getNode("deep>deeper>deepest")->appendChild(built);
        QZNode other;
        ASSERT_TRUE(other.readData("moved\n\tinner 7\n"));
        QZNode* moved = other.firstChild();
        other.removeChild(moved);
        root.getNode("list")->appendChild(moved);

        if (c.reread) {
            ASSERT_TRUE(root.readData("fresh 1\n\tchild 2\n"));
            EXPECT_EQ(describeChildren(root), "fresh=i:1{child=i:2}");
        } else {
            root.removeAllChildren();
            EXPECT_EQ(root.childCount(), 0);
            EXPECT_EQ(root.firstChild(), nullptr);
            EXPECT_EQ(root.lastChild(), nullptr);
            root.appendChild(QZNode::createNamed("after"));
            EXPECT_EQ(describeChildren(root), "after=-");
        }
        EXPECT_EQ(destroyed, 1) << "the object value of a node deep in the tree";
        EXPECT_EQ(shared.view(), "Some words here");
        EXPECT_EQ(kept->getValueString("name", {}).view(), "kept text");
        EXPECT_EQ(describeChildren(other), "");
        delete kept;
    }
}

// Values read into a tree and then changed, or taken out of it, end correctly with the tree: number lists
// whose elements were given something to release, grown lists, lists and strings moved or copied out and
// used after the tree is gone. AddressSanitizer reports what is freed twice, too early, or never.
TEST(QZNode, ValuesChangedAfterTheReadEndWithTheTree) {
    const std::string text = "rect 1 40 800 600\n"
                             "weights 0.25 0.5 0.25\n"
                             "title Some words here\n";
    struct Outside {
        jx::ImmutableString shared{"shared text"};
        int destroyed = 0;
        qz::Value kept;
    };
    struct Case {
        const char* name;
        void (*change)(QZNode& root, Outside& outside);
        int sharedCountAfter; // references to the shared string once the tree is gone
        int destroyedAfter;   // objects destroyed by then
        // What the value kept outside (its first element for a list) reads as; null when nothing is kept.
        const char* keptText;
    };
    const Case cases[] = {
        {"element given a shared string",
         [](QZNode& root, Outside& o) {
             root.getNode("rect")->value().getArray()->get(1)->setString(o.shared);
         },
         1, 0, nullptr},
        {"element given an object",
         [](QZNode& root, Outside& o) {
             root.getNode("weights")->value().getArray()->get(0)->setObject(new CountedObject(&o.destroyed));
         },
         1, 1, nullptr},
        {"element given a list of its own",
         [](QZNode& root, Outside&) {
             root.getNode("rect")->value().getArray()->get(3)->setFromText("5 6 7");
         },
         1, 0, nullptr},
        {"list grown past its block",
         [](QZNode& root, Outside& o) {
             qz::ValueArray* array = root.getNode("weights")->value().getArray();
             for (int i = 0; i < 8; ++i)
                 array->addNew()->setString(o.shared);
         },
         1, 0, nullptr},
        {"list moved out, then changed",
         [](QZNode& root, Outside& o) {
             o.kept = std::move(root.getNode("rect")->value());
             o.kept.getArray()->get(0)->setString(o.shared);
         },
         2, 0, "shared text"},
        {"list copied out",
         [](QZNode& root, Outside& o) { o.kept.copyFrom(root.getNode("weights")->value()); }, 1, 0, "0.25"},
        {"string moved out",
         [](QZNode& root, Outside& o) { o.kept = std::move(root.getNode("title")->value()); }, 1, 0,
         "Some words here"},
        {"string copied out",
         [](QZNode& root, Outside& o) { o.kept.copyFrom(root.getNode("title")->value()); }, 1, 0,
         "Some words here"},
    };
    for (const Case& c : cases) {
        for (const bool reread : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reread ? ", reread" : ", removeAllChildren"));
            Outside outside;
            {
                QZNode root;
                ASSERT_TRUE(root.readData(text));
                c.change(root, outside);
                if (reread) {
                    ASSERT_TRUE(root.readData("fresh 1 2\n"));
                } else {
                    root.removeAllChildren();
                }
                EXPECT_EQ(outside.shared.buffer()->count.load(), c.sharedCountAfter);
                EXPECT_EQ(outside.destroyed, c.destroyedAfter);
            }
            if (!c.keptText) continue;
            const qz::ValueArray* array = outside.kept.getArray();
            const qz::Value* first = array ? array->get(0) : &outside.kept;
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->toString().view(), c.keptText);
        }
    }
}

// Tearing a tree down takes no stack per level: a chain far deeper than any stack could hold one frame per
// node goes, with read subtrees hanging from its middle and its end, so that the walk climbs from arena
// nodes back into code-built ones. A recursive walk overflows the stack here; AddressSanitizer reports a
// block freed twice or never.
TEST(QZNode, TearingDownAChainOfAnyDepth) {
    constexpr int kDepth = 500'000;
    constexpr int kObjectEvery = 1000;
    struct Case {
        const char* name;
        bool deleteTop; // delete the chain's top node, else clear it from the root with removeAllChildren
    };
    const Case cases[] = {{"removeAllChildren", false}, {"delete", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZNode root;
        int destroyed = 0;
        int made = 0;
        QZNode* top = QZNode::createNamed("top");
        ASSERT_NE(top, nullptr);
        root.appendChild(top);
        QZNode* bottom = top;
        for (int level = 1; level < kDepth; ++level) {
            QZNode* node = QZNode::createNamed("n");
            ASSERT_NE(node, nullptr);
            if (level % kObjectEvery == 0) {
                node->value().setObject(new CountedObject(&destroyed));
                ++made;
            }
            if (level == kDepth / 2) {
                QZNode read;
                ASSERT_TRUE(read.readData("side 1\n\tinner \"text\"\nlist 1 2 3\n"));
                while (QZNode* child = read.firstChild()) {
                    read.removeChild(child);
                    node->appendChild(child);
                }
            }
            bottom->appendChild(node);
            bottom = node;
        }
        ASSERT_TRUE(bottom->readData("leaf 1\n\tdeeper x\n\t\tdeepest 2\nnext y\n", QZNode::kAppend));

        if (c.deleteTop) {
            root.removeChild(top);
            delete top;
        } else {
            root.removeAllChildren();
        }
        EXPECT_EQ(destroyed, made) << "every object value along the chain";
        EXPECT_EQ(root.firstChild(), nullptr);
        ASSERT_TRUE(root.readData("again 1\n"));
        EXPECT_EQ(describeChildren(root), "again=i:1");
    }
}

} // namespace
