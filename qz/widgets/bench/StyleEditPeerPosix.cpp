// QScintilla behind the peer functions of StyleEditPeer.h.
#include "StyleEditPeer.h"

#include "testsupport/OffscreenQtApplication.h"

#include <QFont>
#include <QImage>
#include <Qsci/qsciscintilla.h>

#include <memory>

namespace stylepeer {
namespace {

// Drives one QScintilla editor, held in a function-local static, through synchronous Scintilla
// messages. Apart from open and close, the functions dereference that pointer without a check, so
// they may run only between a successful open and close. Caret, scroll position and search target
// live in the editor itself, so each call starts from the state the last one left.
std::unique_ptr<QsciScintilla>& editor() {
    static std::unique_ptr<QsciScintilla> e;
    return e;
}

} // namespace

bool open(const std::string& text, int width, int height, int fontPixels) {
    if (!qz::test::offscreenQtApplication()) return false;
    auto& e = editor();
    e = std::make_unique<QsciScintilla>();
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(fontPixels);
    e->setFont(font);
    // With margins 0 and 1 at zero width, their share of the view goes to the text.
    e->setMarginWidth(0, 0);
    e->setMarginWidth(1, 0);
    e->resize(width, height);
    e->show();
    e->SendScintilla(QsciScintilla::SCI_SETTEXT, uintptr_t(0), text.c_str());
    // Delivers the pending show and resize events, so that later measurements meet a laid out
    // view.
    QApplication::processEvents();
    // SCI_SETTEXT reads up to the first NUL, so a text with a NUL inside is stored shorter than
    // text.size() and open answers false.
    return e->SendScintilla(QsciScintilla::SCI_GETLENGTH) == long(text.size());
}

void close() {
    editor().reset();
}

void placeCaretInLine(int line) {
    auto& e = editor();
    const long start = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, ulong(line));
    const long end = e->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, ulong(line));
    e->SendScintilla(QsciScintilla::SCI_GOTOPOS, ulong((start + end) / 2));
}

int typeAndCaretX(char c) {
    auto& e = editor();
    const char text[2] = {c, 0};
    e->SendScintilla(QsciScintilla::SCI_ADDTEXT, ulong(1), text);
    const long pos = e->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    // SCI_ADDTEXT has moved the caret past the new character, so this x is the one after it.
    return int(e->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, ulong(0), pos));
}

void showEnd() {
    auto& e = editor();
    e->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QApplication::processEvents();
}

int lineHeight() {
    return int(editor()->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, ulong(0)));
}

int positionFromPoint(int x, int y) {
    return int(editor()->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINT, ulong(x), long(y)));
}

unsigned scrollAndRender(int lines) {
    // Kept between calls, so a new image is allocated only on the first call or when the view's
    // size changes.
    static QImage image;
    auto& e = editor();
    e->SendScintilla(QsciScintilla::SCI_LINESCROLL, ulong(0), long(lines));
    QWidget* view = e->viewport();
    if (image.size() != view->size()) image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&image);
    return image.pixel(image.width() / 2, image.height() / 2);
}

int countMatches(const std::string& query) {
    QsciScintilla* e = editor().get();
    const long length = e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    e->SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, ulong(0));
    long from = 0;
    int count = 0;
    for (;;) {
        // A hit shrinks the target to the match, so both ends are set again each round. Searching
        // "aa" in "aaaa" hits 0 to 2, then 2 to 4, then fails on the empty rest: 2 matches.
        e->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, ulong(from));
        e->SendScintilla(QsciScintilla::SCI_SETTARGETEND, ulong(length));
        if (e->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, ulong(query.size()), query.c_str()) < 0)
            break;
        ++count;
        from = e->SendScintilla(QsciScintilla::SCI_GETTARGETEND);
    }
    return count;
}

} // namespace stylepeer
