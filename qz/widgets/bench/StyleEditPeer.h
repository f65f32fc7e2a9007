// The peer of the text engine benchmarks: a QScintilla editor on Qt's offscreen platform, behind plain
// functions so that no Qt header meets the toolkit's.
#pragma once

#include <string>

namespace stylepeer {

// Creates the application (once) and an editor of the given view size holding the text; false when Qt or
// QScintilla cannot start.
bool open(const std::string& text, int width, int height, int fontPixels);
void close();
// Caret to the middle of a line.
void placeCaretInLine(int line);
// Types one character at the caret and answers the caret's x.
int typeAndCaretX(char c);
// Scrolls the last screen into view.
void showEnd();
int lineHeight();
// Document position under a view point.
int positionFromPoint(int x, int y);
// Scrolls the view by `lines` and paints it into an image of the view's size; answers one of its pixels.
unsigned scrollAndRender(int lines);
// Counts the non-overlapping occurrences of the query in the whole text with SCI_SEARCHINTARGET, letters
// compared without case.
int countMatches(const std::string& query);

} // namespace stylepeer
