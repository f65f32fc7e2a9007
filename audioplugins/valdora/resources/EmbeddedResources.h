// The files the editor reads at run time, embedded in the library, and the mount that makes them
// readable: registered in the memory file system under one folder, the icon archive opened as that
// folder's files, the English texts loaded, the fonts registered and the default sheet loaded.
#pragma once

#include "qz/css/DefaultStyleSheet.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qz {
class FileSystem;
class FontRegistry;
} // namespace qz

namespace qz::css {
class StyleContext;
} // namespace qz::css

namespace qza {

using EmbeddedFile = qz::css::EmbeddedFile;

// The embedded tables; names are relative to the mount folder ("fonts/Roboto-Regular.ttf").
std::span<const EmbeddedFile> toolkitArchiveFiles();
std::span<const EmbeddedFile> toolkitFontFiles();
std::span<const EmbeddedFile> toolkitLanguageFiles();
std::span<const EmbeddedFile> productFiles();

// Registers `data` as mount + "/" + name in the memory file system of `files` without copying it.
// False when the file system has no memory mount yet.
bool registerEmbeddedFile(qz::FileSystem& files, std::string_view mount, std::string_view name,
                          const void* data, uint64_t size);
// The toolkit's files: the default sheet and its loose icons, the archives, the fonts, the languages.
bool registerToolkitResources(qz::FileSystem& files, std::string_view mount);
// The toolkit's files, then the product's. False when any one could not be registered.
bool registerEmbeddedFiles(qz::FileSystem& files, std::string_view mount);

// The mount folder of the embedded files.
inline constexpr std::string_view kResourceMount = "/resources";

// Registers every embedded file under kResourceMount in the process-wide file system, mounts the icon
// archive over "/resources/default_css", loads the English texts into the process-wide language table
// and registers the fonts in `fonts` with Roboto at 18 pixels as the default; then `styles` (the editor
// window's style context) gets the root font size 12 at 96 dpi and the default sheet at the theme
// origin. Running it again registers the same files again and changes nothing a reader sees. False when a
// step failed; the steps after a failed one still run.
bool mountEmbeddedResources(qz::FontRegistry& fonts, qz::css::StyleContext& styles);

} // namespace qza
