// A file-dialog request handed to the UI context and completed by the backend's answer: which of the
// three completion forms runs for which answer, and a request whose owner died completes nothing.
#include "qz/core/PlatformRequests.h"
#include "qz/core/tests/ToolkitFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// The tests here share one round trip: add an owner under the main root, submit a request for it,
// then call answer to feed the result in and run the frame that delivers it. Checks on completions
// belong after answer.
class FileDialogCompletion : public ToolkitFixture {
protected:
    // The owner is handed out as a plain pointer. A test that wants it gone calls QZWidget::die
    // and then settle.
    QZWidget* addOwner() {
        auto* widget = new QZWidget();
        mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        return widget;
    }
    // The answer as the window thread's event hands it on, dispatched by the next frame.
    void answer(bool accepted, std::vector<jx::ImmutableString> paths) {
        // This stands in for the backend, so the test alone decides when and with what a pending
        // request is answered.
        toolkit->addFileDialogResult(0, accepted, paths);
        settle();
    }
};

std::vector<jx::ImmutableString> fdrPaths(std::initializer_list<const char*> texts) {
    std::vector<jx::ImmutableString> out;
    for (const char* t : texts)
        out.push_back(jx::ImmutableString::fromView(t));
    return out;
}

// A semicolon follows each path, the last one included. An empty list therefore gives "" and a
// list holding one empty path gives ";", which is how the cancelled and failed rows below are told
// apart.
std::string fdrJoin(const std::vector<jx::ImmutableString>& paths) {
    std::string out;
    for (const jx::ImmutableString& p : paths)
        out += std::string(p.view()) + ";";
    return out;
}

TEST_F(FileDialogCompletion, EachFormRunsForItsAnswers) {
    struct Case {
        const char* name;
        bool accepted;
        std::vector<jx::ImmutableString> paths;
        // Forms that must stay silent have no entry here, so an unwanted call fails the comparison
        // just as a missing one does.
        std::vector<std::string> expected; // what the three forms recorded, in form order
    };
    // Form (a) runs in all four rows and writes kind, accepted flag and paths, as in "a:2:1:" for
    // an accepted SaveFile answer without paths. Forms (b) and (c) appear only in the first row:
    // they need an accepted answer with at least one path, and (b) gets just the first, C:/a.png.
    const Case cases[] = {
        {"accepted with two paths",
         true,
         fdrPaths({"C:/a.png", "C:/b.png"}),
         {"a:2:1:C:/a.png;C:/b.png;", "b:C:/a.png", "c:C:/a.png;C:/b.png;"}},
        {"accepted without a path", true, {}, {"a:2:1:"}},
        {"cancelled with the prepared path", false, fdrPaths({""}), {"a:2:0:;"}},
        {"failed", false, {}, {"a:2:0:"}},
    };
    for (const Case& c : cases) {
        // The rows share the same assertion lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        QZWidget* owner = addOwner();
        // Declared inside the loop so that each row starts with an empty record. The completions
        // hold it by reference and must be answered within this iteration.
        std::vector<std::string> trace;
        // One request per form; form (a) also carries the kind back.
        FileDialogRequest a(FileDialogKind::SaveFile);
        ASSERT_TRUE(a.submit(owner, FileDialogRequest::ResultCompletion([&](const FileDialogResult& r) {
                                 trace.push_back("a:" + std::to_string(r.kind) + ":" +
                                                 (r.accepted ? "1:" : "0:") + fdrJoin(r.paths));
                             })));
        // While the answer is outstanding, the UI context holds the pending request, and its owner
        // can be read there.
        EXPECT_EQ(ui->fileDialog.owner.get(), owner);
        answer(c.accepted, c.paths);
        // Each request is answered before the next one is submitted, which keeps the recorded
        // order equal to the form order.
        FileDialogRequest b(FileDialogKind::SaveFile);
        ASSERT_TRUE(b.submit(owner, FileDialogRequest::PathCompletion([&](const jx::ImmutableString& p) {
                                 trace.push_back("b:" + std::string(p.view()));
                             })));
        answer(c.accepted, c.paths);
        FileDialogRequest r(FileDialogKind::SaveFile);
        ASSERT_TRUE(r.submit(
            owner, FileDialogRequest::PathsCompletion([&](const std::vector<jx::ImmutableString>& p) {
                trace.push_back("c:" + fdrJoin(p));
            })));
        answer(c.accepted, c.paths);
        // One comparison after all three answers covers both which forms ran and what they were
        // given.
        EXPECT_EQ(trace, c.expected);
        EXPECT_FALSE(ui->fileDialog.owner) << "the pending request is cleared";
        // The owner is retired per row, after the pending request was seen to be cleared, so the
        // next row begins with its own widget.
        QZWidget::die(owner);
        settle();
    }
}

TEST_F(FileDialogCompletion, SecondSubmitOfOneFormReplacesItsCompletion) {
    QZWidget* owner = addOwner();
    std::vector<std::string> trace;
    FileDialogRequest request(FileDialogKind::OpenFile);
    request.submit(owner, FileDialogRequest::PathCompletion(
                              [&](const jx::ImmutableString&) { trace.push_back("first"); }));
    // The same request object is submitted again before any answer arrives. Both calls use the
    // path form, so the second completion takes the place of the first, and the single answer
    // below records "second" alone.
    request.submit(owner, FileDialogRequest::PathCompletion(
                              [&](const jx::ImmutableString&) { trace.push_back("second"); }));
    answer(true, fdrPaths({"C:/x.txt"}));
    EXPECT_EQ(trace, std::vector<std::string>{"second"});
    // Both submits reached the backend: the second one is a new dialog request and not merely a
    // swap of the callback.
    EXPECT_EQ(backend.fileDialogRequests, 2);
}

TEST_F(FileDialogCompletion, DeadOwnerCompletesNothing) {
    QZWidget* owner = addOwner();
    int calls = 0;
    FileDialogRequest request(FileDialogKind::OpenFile);
    request.submit(owner, FileDialogRequest::ResultCompletion([&](const FileDialogResult&) { ++calls; }));
    // The owner has to be gone before the answer comes in, hence the settle between the two. The
    // request object itself is still in scope, so the owner's death is what keeps calls at 0.
    QZWidget::die(owner);
    settle();
    answer(true, fdrPaths({"C:/x.txt"}));
    EXPECT_EQ(calls, 0);
}

TEST_F(FileDialogCompletion, RefusedRequestReportsFalse) {
    // With this switch off the backend turns the dialog down, and submit must say so in its return
    // value, without an answer or a frame in between.
    backend.acceptDialogs = false;
    FileDialogRequest request(FileDialogKind::OpenFile);
    EXPECT_FALSE(
        request.submit(addOwner(), FileDialogRequest::PathCompletion([](const jx::ImmutableString&) {})));
}

// A plain TEST without the fixture is enough, because only the request's own fields are set and
// copied and nothing is submitted.
TEST(FileDialogFields, CopyKeepsTheDialogAndDropsOwnerAndCompletion) {
    FileDialogRequest request(FileDialogKind::OpenFiles);
    request.title = jx::ImmutableString::fromView("Pick");
    request.folder = jx::ImmutableString::fromView("C:/data");
    request.fileName = jx::ImmutableString::fromView("x.png");
    request.filters.push_back({jx::ImmutableString::fromView("Images"), fdrPaths({"png", "jpg"})});
    // Set so that the copy has a completion to drop; otherwise the check on copy.onPath would hold
    // trivially.
    request.onPath = [](const jx::ImmutableString&) {};
    const FileDialogRequest copy = request.dialogFields();
    EXPECT_EQ(copy.kind, FileDialogKind::OpenFiles);
    EXPECT_EQ(copy.title.view(), "Pick");
    EXPECT_EQ(copy.folder.view(), "C:/data");
    EXPECT_EQ(copy.fileName.view(), "x.png");
    ASSERT_EQ(copy.filters.size(), 1u);
    // The nested extension list must come across too, in its order: png and jpg join to
    // "png;jpg;".
    EXPECT_EQ(fdrJoin(copy.filters[0].extensions), "png;jpg;");
    EXPECT_FALSE(copy.onPath);
    EXPECT_FALSE(copy.owner);
}

} // namespace
} // namespace qz::testing
