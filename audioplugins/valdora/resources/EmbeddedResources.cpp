// Registration of the embedded tables and the mount that makes them readable.
#include "audioplugins/valdora/resources/EmbeddedResources.h"

#include "qz/base/FilePath.h"
#include "qz/base/FileSystem.h"
#include "qz/base/Language.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/StyleContext.h"
#include "qz/text/FontDescription.h"
#include "qz/text/FontRegistry.h"

namespace qza {

namespace {

// The default sheet's table names its files by their full path below this folder.
constexpr std::string_view kDefaultSheetRoot = "/resources/";
// Weight class 8: the medium face of a family.
constexpr uint32_t kWeightClassMedium = 8;
constexpr float kDefaultFontPixels = 18.0f;
constexpr float kRootFontPixels = 12.0f;

// Each call stands to the left of `&& all`, so a file that fails turns the result false without
// keeping the files after it from being registered. An empty table gives true.
bool registerTable(qz::FileSystem& files, std::string_view mount, std::span<const EmbeddedFile> table) {
    bool all = true;
    for (const EmbeddedFile& file : table)
        all = registerEmbeddedFile(files, mount, file.path, file.data, file.size) && all;
    return all;
}

std::string resourcePath(std::string_view name) {
    qz::FilePath path(kResourceMount);
    path.append(name);
    return std::string(path.view());
}

} // namespace

bool registerEmbeddedFile(qz::FileSystem& files, std::string_view mount, std::string_view name,
                          const void* data, uint64_t size) {
    qz::FilePath path(mount);
    path.append(name);
    return files.addMemoryFile(path.view(), data, size);
}

bool registerToolkitResources(qz::FileSystem& files, std::string_view mount) {
    bool all = true;
    for (const EmbeddedFile& file : qz::css::defaultStyleSheetFiles()) {
        std::string_view name(file.path);
        // The sheet's table carries the folder in its paths, the other tables do not:
        // "/resources/default_css/default.css" becomes "default_css/default.css", which can then
        // go under whichever mount the caller names. A path without the prefix is kept whole.
        if (name.starts_with(kDefaultSheetRoot)) name.remove_prefix(kDefaultSheetRoot.size());
        all = registerEmbeddedFile(files, mount, name, file.data, file.size) && all;
    }
    all = registerTable(files, mount, toolkitArchiveFiles()) && all;
    all = registerTable(files, mount, toolkitFontFiles()) && all;
    return registerTable(files, mount, toolkitLanguageFiles()) && all;
}

bool registerEmbeddedFiles(qz::FileSystem& files, std::string_view mount) {
    // Held in a variable first, so that the product's files are registered even when one of the
    // toolkit's failed.
    const bool toolkit = registerToolkitResources(files, mount);
    return registerTable(files, mount, productFiles()) && toolkit;
}

bool mountEmbeddedResources(qz::FontRegistry& fonts, qz::css::StyleContext& styles) {
    qz::FileSystem& files = qz::fileSystem();
    bool all = registerEmbeddedFiles(files, kResourceMount);
    // The archive is itself one of the files registered above and is opened through its virtual
    // path, so this step has to come after the registration.
    all =
        files.mountZip(resourcePath("default_css/svg.zip"), qz::FilePath(resourcePath("default_css"))) && all;
    all = qz::translations().load(resourcePath("default_language/lng_en.qzr")) && all;
    fonts.registerFace("FontAwesome", 0, resourcePath("fonts/forkawesome-webfont.ttf"), 0);
    fonts.registerFace("Roboto", 0, resourcePath("fonts/Roboto-Regular.ttf"), 0);
    // Same family name, different spec: a request for class 8 draws from the Medium file, while
    // the face registered with spec 0 stays the regular one.
    fonts.registerFace("Roboto", qz::FontSpec::make(kWeightClassMedium, 0, 0),
                       resourcePath("fonts/Roboto-Medium.ttf"), 0);
    fonts.setDefaultFont("Roboto", kDefaultFontPixels);
    // Last, because the sheet is read from the files mounted above. The root font size given here
    // is separate from the registry's default font size.
    return qz::css::loadDefaultStyleSheets(&styles, nullptr, kRootFontPixels) && all;
}

} // namespace qza
