// qz::FilePath: the toolkit's one path type. UTF-8 text with '/' separators, always normalised, so two
// spellings of one location compare equal byte for byte. Paths are virtual: the mount table decides
// which file system answers one.
#pragma once

#include "jx/ImmutableString.h"

#include <string_view>
#include <vector>

namespace qz {

class FilePath {
public:
    // The empty path ".".
    FilePath() noexcept;
    FilePath(const FilePath& other);
    FilePath(FilePath&& other) noexcept = default;
    // A null or empty text gives the empty path.
    FilePath(const char* text);
    FilePath(std::string_view text);
    // Shares the string's buffer when its text is normalised already.
    explicit FilePath(const jx::ImmutableString& text);

    // Shares the other's buffer; no normalisation.
    FilePath& operator=(const FilePath& other) noexcept;
    FilePath& operator=(FilePath&& other) noexcept = default;
    FilePath& operator=(const jx::ImmutableString& text);
    FilePath& operator=(const char* text);
    FilePath& operator=(std::string_view text);

    // Makes the path empty (".").
    void clear();

    // text + "/" + child, normalised; the child may hold several segments, "." and "..".
    void append(const char* child);
    void append(std::string_view child);
    void appendPath(const FilePath& child);
    // Appends '/' unless the text ends in one; a text of length 0 becomes "/". Not normalised.
    void addTrailingSlash();
    // Drops a final '/', except for the empty path, "/" and "X:/".
    void removeTrailingSlash();
    // Prefixes a relative path with the current directory (special folder 1 of the file system).
    void makeAbsolute();

    bool isEmpty() const noexcept;
    bool isAbsolute() const noexcept;
    bool isRoot() const noexcept;
    bool hasTrailingSlash() const noexcept;
    // True when this path is `other` or one of its ancestors: '/a' contains '/a' and '/a/b', not '/ab'.
    bool contains(const FilePath& other) const noexcept;
    bool contains(std::string_view other) const noexcept;
    // True when `child` lies directly in this directory: '/a' is the parent of '/a/b' and '/a/b/'.
    bool isParentOf(const FilePath& child) const noexcept;
    bool isParentOf(std::string_view child) const noexcept;
    // Whether a text is absolute and normalised already ("/" or no trailing '/', no '\', no empty,
    // "." or ".." segment), so that callers can skip normalising it.
    static bool isNormalizedAbsolute(std::string_view text) noexcept;

    // Views into the path's own text; valid while the path lives.
    // The bytes after the last '/'; empty when the text ends in '/'.
    std::string_view getFileName() const noexcept;
    // The bytes up to and including the last '/'; empty without '/'.
    std::string_view getDirectory() const noexcept;
    // As getDirectory, ignoring a trailing '/' first: '/a/b/' gives '/a/'; "/" gives an empty view.
    std::string_view getParentDirectory() const noexcept;
    // The last '.' of the text's final segment to its end ('.png'); empty when there is none or the
    // segment starts with it ('.hidden').
    static std::string_view getExtension(std::string_view text) noexcept;

    // The path cut at its separators; a drive comes first as 'X:/' (or 'X:'), a leading '/' gives no
    // component. The pieces share the path's buffer.
    std::vector<jx::ImmutableString> getComponents() const;
    // Walks the components getComponents gives as views into the path's text, without making any (for
    // lookups done many times over); valid while the path lives.
    class ComponentCursor {
    public:
        explicit ComponentCursor(const FilePath& path) noexcept;
        // The next component; false at the end.
        bool next(std::string_view& out) noexcept;

    private:
        std::string_view t;
        size_t i = 0;
        size_t driveLength = 0;
    };
    // The inverse for absolute paths: "/" + c0 + "/" + c1 ..., without the leading "/" before a drive.
    // An empty list leaves the text of length 0.
    void setComponents(const std::vector<jx::ImmutableString>& components);

    // '/' replaced by '\' unless the path is empty or starts with '/' (toolkit paths keep '/').
    jx::ImmutableString toNativeSeparators() const;

    // Normalises the given text into `out`, which must have room for 2 * text.size() + 4 bytes;
    // answers the length written (never 0).
    static size_t normalizeInto(std::string_view text, char* out) noexcept;

    const jx::ImmutableString& text() const noexcept { return text_; }
    const char* data() const noexcept { return text_.data(); }
    size_t length() const noexcept { return text_.length(); }
    std::string_view view() const noexcept { return text_.view(); }
    operator std::string_view() const noexcept { return text_.view(); }

    friend bool operator==(const FilePath& a, const FilePath& b) noexcept { return a.text_ == b.text_; }
    friend bool operator==(const FilePath& a, std::string_view b) noexcept { return a.text_.equals(b); }
    friend bool operator==(const FilePath& a, const char* b) noexcept { return a.text_ == b; }

private:
    // Replaces the text by the normalised form of `source`; keeps `shared` (whose text is `source`)
    // when normalising changes nothing.
    void normalizeFrom(std::string_view source, const jx::ImmutableString* shared);
    void normalize();

    jx::ImmutableString text_;
};

} // namespace qz
