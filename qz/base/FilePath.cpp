// qz::FilePath: normalisation, joining, questions and pieces of a path.
#include "qz/base/FilePath.h"

#include "qz/base/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qz {

namespace file_path_detail {

// Paths up to this many bytes of output are normalised on the stack.
constexpr size_t kStackBytes = 4096;

bool isAsciiLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Input may use either separator; between segments the normalised text has '/'.
bool isSeparator(char c) noexcept {
    return c == '/' || c == '\\';
}

// 'X:/' at the start of `text`.
bool startsWithDriveRoot(std::string_view text) noexcept {
    return text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':' && text[2] == '/';
}

} // namespace file_path_detail

FilePath::FilePath() noexcept : text_(jx::ImmutableString::fromLiteral(".")) {}

// Unlike assignment, copying normalises again, so a path whose text is the empty string is copied
// as ".". An already normal text is taken over from the other path as it is.
FilePath::FilePath(const FilePath& other) {
    normalizeFrom(other.text_.view(), &other.text_);
}

FilePath::FilePath(const char* text) {
    normalizeFrom(text ? std::string_view(text) : std::string_view(), nullptr);
}

FilePath::FilePath(std::string_view text) {
    normalizeFrom(text, nullptr);
}

FilePath::FilePath(const jx::ImmutableString& text) {
    normalizeFrom(text.view(), &text);
}

FilePath& FilePath::operator=(const FilePath& other) noexcept {
    text_ = other.text_;
    return *this;
}

FilePath& FilePath::operator=(const jx::ImmutableString& text) {
    const jx::ImmutableString keep = text; // `text` may be our own string
    normalizeFrom(keep.view(), &keep);
    return *this;
}

FilePath& FilePath::operator=(const char* text) {
    normalizeFrom(text ? std::string_view(text) : std::string_view(), nullptr);
    return *this;
}

FilePath& FilePath::operator=(std::string_view text) {
    normalizeFrom(text, nullptr);
    return *this;
}

void FilePath::clear() {
    if (text_.equals(".")) return;
    text_ = jx::ImmutableString::fromLiteral(".");
}

// Walks the input once, segment by segment: repeated separators and "." are skipped, ".." takes
// back the last segment written, and the rest is joined with '/'. "a//b/./../c/" grows to "a/b",
// shrinks to "a" and ends as "a/c/". An empty input gives ".". There is no bounds check on `out`;
// normalizeFrom supplies twice the input's size plus 4.
size_t FilePath::normalizeInto(std::string_view in, char* out) noexcept {
    const size_t n = in.size();
    if (n == 0) {
        out[0] = '.';
        return 1;
    }
    size_t i = 0;
    size_t o = 0;
    if (n >= 2 && file_path_detail::isAsciiLetter(in[0]) && in[1] == ':') {
        out[o++] = in[0];
        out[o++] = ':';
        i = 2;
    }
    bool rooted = false;
    if (i < n && file_path_detail::isSeparator(in[i])) {
        // The root separator is copied as it stands. The last step turns it into '/' after a
        // drive, so "C:\a" becomes "C:/a" while "\a" keeps its backslash.
        out[o++] = in[i++];
        rooted = true;
    }
    // ".." never removes output below the floor: the drive and root, or leading ".." segments.
    size_t floor = o;
    bool trailing = false;
    while (i < n) {
        if (file_path_detail::isSeparator(in[i])) {
            // The last separator met decides: "a/" sets the flag, but "a/." does not, because
            // there the separator is not the final character.
            trailing = (i == n - 1);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && !file_path_detail::isSeparator(in[end]))
            ++end;
        const size_t segmentLength = end - i;
        if (segmentLength == 1 && in[i] == '.') {
            i = end;
            continue;
        }
        if (segmentLength == 2 && in[i] == '.' && in[i + 1] == '.') {
            i = end;
            if (o > floor) {
                size_t cut = o;
                while (cut > floor && out[cut - 1] != '/')
                    --cut;
                // `cut` is just past the last separator above the floor; the separator goes too.
                o = cut > floor ? cut - 1 : floor;
                continue;
            }
            // Nothing lies above a root, so "/.." stays "/". A relative path keeps its leading
            // ".." and raises the floor past it, so that a second ".." cannot cancel the first:
            // "../.." stays whole.
            if (rooted) continue;
            if (o > 0) out[o++] = '/';
            out[o++] = '.';
            out[o++] = '.';
            floor = o;
            continue;
        }
        // In a rooted path the floor never moves, so o == floor means only the drive and root.
        const bool onlyRoot = rooted && o == floor;
        // A drive without a root is neither case, so it gets a separator: "C:a" becomes "C:/a".
        const bool emptyRelative = !rooted && o == 0;
        if (!onlyRoot && !emptyRelative) out[o++] = '/';
        std::memcpy(out + o, in.data() + i, segmentLength);
        o += segmentLength;
        i = end;
    }
    if (o == 0) out[o++] = '.';
    // This comes after the "." fallback, so "a/../" ends as "./"; a root that already ends in '/'
    // is not doubled.
    if (trailing && out[o - 1] != '/') out[o++] = '/';
    if (o >= 3 && file_path_detail::isAsciiLetter(out[0]) && out[1] == ':' && out[2] == '\\') out[2] = '/';
    return o;
}

// Normalises `source` into a scratch buffer and sets text_ last, once `source` has been read for
// the last time, so `source` may be a view of text_ itself. `shared`, when given, must hold the
// same text as `source`.
void FilePath::normalizeFrom(std::string_view source, const jx::ImmutableString* shared) {
    // Sources of up to 2046 bytes (2 * 2046 + 4 = 4096) fit the stack buffer; longer ones go to
    // the heap.
    const size_t needed = source.size() * 2 + 4;
    char stackBytes[file_path_detail::kStackBytes];
    std::unique_ptr<char[]> heapBytes;
    char* out = stackBytes;
    if (needed > sizeof(stackBytes)) {
        heapBytes.reset(new char[needed]);
        out = heapBytes.get();
    }
    const size_t length = normalizeInto(source, out);
    const std::string_view result(out, length);
    // When normalising changed nothing, the given string is taken instead of building a new one
    // from the buffer.
    if (shared != nullptr && result == source) {
        text_ = *shared;
        return;
    }
    if (result == ".") {
        text_ = jx::ImmutableString::fromLiteral(".");
        return;
    }
    text_ = jx::ImmutableString(out, length);
}

void FilePath::normalize() {
    const jx::ImmutableString keep = text_;
    normalizeFrom(keep.view(), &keep);
}

void FilePath::append(const char* child) {
    append(child ? std::string_view(child) : std::string_view());
}

// The child always goes below this path, even when it starts with a separator: "/a" with "/b"
// gives "/a/b", and "/a/b" with "../c" gives "/a/c". The join is made in its own buffer first, so
// the child may be a view of this path.
void FilePath::append(std::string_view child) {
    const std::string_view base = text_.view();
    const size_t joinedLength = base.size() + 1 + child.size();
    std::unique_ptr<char[]> joined(new char[joinedLength]);
    std::memcpy(joined.get(), base.data(), base.size());
    joined[base.size()] = '/';
    if (!child.empty()) std::memcpy(joined.get() + base.size() + 1, child.data(), child.size());
    normalizeFrom(std::string_view(joined.get(), joinedLength), nullptr);
}

void FilePath::appendPath(const FilePath& child) {
    append(child.view());
}

// Adds the slash without normalising. The empty path "." becomes "./", which isEmpty() no longer
// counts as empty.
void FilePath::addTrailingSlash() {
    if (hasTrailingSlash()) return;
    const std::string_view base = text_.view();
    std::unique_ptr<char[]> joined(new char[base.size() + 1]);
    std::memcpy(joined.get(), base.data(), base.size());
    joined[base.size()] = '/';
    text_ = jx::ImmutableString(joined.get(), base.size() + 1);
}

void FilePath::removeTrailingSlash() {
    // In "/" and "C:/" the slash is the root itself, and cutting it would change what the path
    // means.
    if (!hasTrailingSlash() || isEmpty() || isRoot()) return;
    text_ = text_.substr(0, text_.length() - 1);
}

void FilePath::makeAbsolute() {
    if (isAbsolute()) return;
    // A relative path is hung below the folder that the process-wide file system returns here; the
    // empty path "." ends as that folder itself.
    FilePath absolute = fileSystem().getSpecialFolder(1);
    absolute.append(text_.view());
    *this = absolute;
}

bool FilePath::isEmpty() const noexcept {
    return text_.length() == 0 || text_.equals(".");
}

bool FilePath::isAbsolute() const noexcept {
    if (isEmpty()) return false;
    // A drive needs its slash: "C:" alone is not absolute, and neither is a path that kept a
    // leading backslash.
    return text_[0] == '/' || file_path_detail::startsWithDriveRoot(text_.view());
}

bool FilePath::isRoot() const noexcept {
    const std::string_view t = text_.view();
    return t == "/" || (t.size() == 3 && file_path_detail::startsWithDriveRoot(t));
}

bool FilePath::hasTrailingSlash() const noexcept {
    return text_.length() != 0 && text_[text_.length() - 1] == '/';
}

bool FilePath::contains(const FilePath& other) const noexcept {
    return contains(other.view());
}

// A prefix test that ends on a segment border: "/a/b" contains itself and "/a/b/c" but not
// "/a/bc". Bytes are compared as they are, so case matters and `other` should already be
// normalised.
bool FilePath::contains(std::string_view other) const noexcept {
    const std::string_view self = text_.view();
    if (other.size() < self.size() || other.compare(0, self.size(), self) != 0) return false;
    if (other.size() == self.size()) return true;
    return other[self.size()] == '/' || (!self.empty() && self.back() == '/');
}

bool FilePath::isParentOf(const FilePath& child) const noexcept {
    return isParentOf(child.view());
}

// True for a direct child only: "/a" is the parent of "/a/b" and "/a/b/", but not of "/a/b/c" or
// of itself.
bool FilePath::isParentOf(std::string_view child) const noexcept {
    const std::string_view self = text_.view();
    if (child.size() <= self.size() || child.compare(0, self.size(), self) != 0) return false;
    std::string_view rest;
    if (!self.empty() && self.back() == '/') {
        rest = child.substr(self.size());
    } else {
        if (child[self.size()] != '/') return false;
        rest = child.substr(self.size() + 1);
    }
    if (rest.empty() || rest[0] == '/') return false;
    const size_t slash = rest.find('/');
    return slash == std::string_view::npos || slash == rest.size() - 1;
}

// Accepts "/" and texts like "/a/b". A drive path, a trailing slash, a backslash, an empty
// segment, "." and ".." are all refused.
bool FilePath::isNormalizedAbsolute(std::string_view text) noexcept {
    if (text.empty() || text[0] != '/') return false;
    if (text.size() == 1) return true;
    if (text.back() == '/') return false;
    // Every segment between two separators (the text starts with one) must be a real name.
    size_t start = 1;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '/') {
            if (text[end] == '\\') return false;
            ++end;
        }
        const std::string_view segment = text.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// Empty when the path ends in '/'. The result is a view of the path's own text, so it must not be
// used after the path changes.
std::string_view FilePath::getFileName() const noexcept {
    const std::string_view t = text_.view();
    const size_t slash = t.rfind('/');
    if (slash == std::string_view::npos) return t;
    return t.substr(slash + 1);
}

// Keeps the slash, so "a/b" gives "a/" and "a/b/" gives itself; a bare name gives an empty view.
std::string_view FilePath::getDirectory() const noexcept {
    const std::string_view t = text_.view();
    const size_t slash = t.rfind('/');
    if (slash == std::string_view::npos) return std::string_view();
    return t.substr(0, slash + 1);
}

std::string_view FilePath::getParentDirectory() const noexcept {
    std::string_view t = text_.view();
    if (t.empty() || t == "/") return std::string_view();
    // One trailing slash is dropped first, so that "/a/b/" gives "/a/" and not itself. "C:/"
    // shrinks to "C:", has no slash left and gives an empty view.
    if (t.back() == '/') t.remove_suffix(1);
    const size_t slash = t.rfind('/');
    if (slash == std::string_view::npos) return std::string_view();
    return t.substr(0, slash + 1);
}

std::string_view FilePath::getExtension(std::string_view text) noexcept {
    const size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot that opens the name marks no extension, so ".rc" gives nothing, while "a/b.tar.gz"
    // gives ".gz" with its dot.
    if (dot == std::string_view::npos || dot == 0) return std::string_view();
    return name.substr(dot);
}

// Holds a view of the path, which must stay alive and unchanged while the cursor is used. The
// empty path "." yields no pieces.
FilePath::ComponentCursor::ComponentCursor(const FilePath& path) noexcept
    : t(path.isEmpty() ? std::string_view() : path.view()) {
    if (t.size() >= 2 && file_path_detail::isAsciiLetter(t[0]) && t[1] == ':')
        driveLength = (t.size() >= 3 && t[2] == '/') ? 3 : 2;
}

bool FilePath::ComponentCursor::next(std::string_view& out) noexcept {
    // A drive comes out once as the first piece, with its slash if it has one ("C:/"); zeroing the
    // length sends later calls on to the plain segments.
    if (driveLength) {
        out = t.substr(0, driveLength);
        i = driveLength;
        driveLength = 0;
        return true;
    }
    while (i < t.size() && t[i] == '/')
        ++i;
    if (i >= t.size()) return false;
    const size_t end = std::min(t.find('/', i), t.size());
    out = t.substr(i, end - i);
    i = end;
    return true;
}

// A '/' root is not a piece of its own, so "/a/b" and "a/b" both give "a" and "b".
std::vector<jx::ImmutableString> FilePath::getComponents() const {
    std::vector<jx::ImmutableString> components;
    ComponentCursor cursor(*this);
    for (std::string_view piece; cursor.next(piece);)
        components.push_back(text_.slice(size_t(piece.data() - text_.data()), piece.size()));
    return components;
}

void FilePath::setComponents(const std::vector<jx::ImmutableString>& components) {
    if (components.empty()) {
        text_ = jx::ImmutableString();
        return;
    }
    size_t length = 0;
    for (const jx::ImmutableString& c : components)
        length += c.length() + 1;
    std::unique_ptr<char[]> joined(new char[length]);
    size_t o = 0;
    for (size_t k = 0; k < components.size(); ++k) {
        const std::string_view c = components[k].view();
        const bool drive = k == 0 && c.size() >= 2 && file_path_detail::isAsciiLetter(c[0]) && c[1] == ':';
        if (!drive) joined[o++] = '/';
        if (!c.empty()) std::memcpy(joined.get() + o, c.data(), c.size());
        o += c.size();
    }
    normalizeFrom(std::string_view(joined.get(), o), nullptr);
}

jx::ImmutableString FilePath::toNativeSeparators() const {
    // Paths rooted at '/' stay as they are; drive and relative paths are converted, so "C:/a/b"
    // gives "C:\a\b".
    if (isEmpty() || text_[0] == '/') return text_;
    std::unique_ptr<char[]> copy(new char[text_.length()]);
    for (size_t k = 0; k < text_.length(); ++k)
        copy[k] = text_[k] == '/' ? '\\' : text_[k];
    return jx::ImmutableString(copy.get(), text_.length());
}

} // namespace qz
