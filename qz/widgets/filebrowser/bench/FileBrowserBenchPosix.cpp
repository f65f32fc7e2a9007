// The file browser's sorting and listing against GLib in the same run: names sorted by the natural order
// against g_utf8_collate_key_for_filename keys compared with strcmp, and a 20 000-entry folder listed into
// sorted nodes against g_file_enumerate_children followed by that key sort.
#include "qz/base/FileSystem.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// File names as people make them: words, numbers with and without padding, mixed case, some UTF-8.
std::vector<std::string> generatedNames(size_t count) {
    // The fixed seed makes every call give the same sequence, so the 20 000 names of the folder
    // are the first 20 000 of the sorting set.
    std::mt19937 random(76);
    const char* words[] = {"Report", "report", "IMG_", "track", "Scene", "draft", "été", "mix", "v", "Take"};
    const char* extensions[] = {".txt", ".wav", ".png", "", ".tar.gz", ".JPG"};
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string name = words[random() % std::size(words)];
        // About one name in three gets a leading zero and one in four a number in brackets, as in
        // "IMG_04821 (3).png".
        if (random() % 3 == 0) name += "0";
        name += std::to_string(random() % 100000);
        if (random() % 4 == 0) name += std::string(" (") + std::to_string(random() % 20) + ")";
        name += extensions[random() % std::size(extensions)];
        names.push_back(std::move(name));
    }
    return names;
}

const std::vector<std::string>& benchNames() {
    // Made once and shared by the three sorting benchmarks, so they order the same input, and
    // views into the strings stay valid.
    static const std::vector<std::string> names = generatedNames(100000);
    return names;
}

void BM_SortNames_NaturalOrder(benchmark::State& state) {
    const auto& names = benchNames();
    std::vector<std::string_view> views(names.begin(), names.end());
    for (auto _ : state) {
        // Each iteration sorts a fresh copy, since a second sort of the same vector would start
        // from ordered input. The copy is part of the measured time.
        std::vector<std::string_view> order = views;
        std::sort(order.begin(), order.end(), [](std::string_view a, std::string_view b) {
            return qz::compareNaturalThenBytes(a, b) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    // Counts names rather than sorts, which makes the items per second of the three sorting
    // benchmarks comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_SortNames_NaturalOrder)->Unit(benchmark::kMillisecond);

// The loader's way: one natural-order key per name, then memcmp.
void BM_SortNames_NaturalOrderKeys(benchmark::State& state) {
    const auto& names = benchNames();
    std::vector<std::string_view> views(names.begin(), names.end());
    // Declared outside the loop, so storage grown in one iteration can serve the next.
    std::vector<uint32_t> order;
    for (auto _ : state) {
        qz::naturalOrderPermutation(views, order);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_SortNames_NaturalOrderKeys)->Unit(benchmark::kMillisecond);

// GLib's way: one collation key per name, then strcmp.
void sortByGlibKeys(std::vector<std::pair<char*, std::string_view>>& keyed) {
    // strcmp compares the bytes of the ready-made keys. Names with equal keys may come out in
    // either order, as std::sort is not stable.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
}

void BM_SortNames_GlibCollateKeys(benchmark::State& state) {
    const auto& names = benchNames();
    for (auto _ : state) {
        std::vector<std::pair<char*, std::string_view>> keyed;
        keyed.reserve(names.size());
        // The keys are made inside the timed loop, because making them is part of the cost of this
        // way of sorting.
        for (const std::string& name : names)
            keyed.emplace_back(g_utf8_collate_key_for_filename(name.data(), gssize(name.size())), name);
        sortByGlibKeys(keyed);
        benchmark::DoNotOptimize(keyed.data());
        // GLib allocates each key separately and the caller owns it; freeing them is timed here
        // too.
        for (auto& entry : keyed)
            g_free(entry.first);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_SortNames_GlibCollateKeys)->Unit(benchmark::kMillisecond);

const std::string& benchFolder() {
    // The folder is filled on the first call, which both listing benchmarks make before their
    // timed loops.
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("qzfb-bench-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, which would add to the
        // entry count.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        const auto names = generatedNames(20000);
        for (size_t i = 0; i < names.size(); ++i) {
            // Indices 0, 10, 20 and so on become folders: 2000 of the 20 000 names. No generated
            // file name ends in "_d", so a folder cannot clash with a file. A repeated file name
            // just rewrites the same file, so the folder may hold slightly fewer entries.
            if (i % 10 == 0)
                std::filesystem::create_directories(path / (names[i] + "_d"));
            else
                std::ofstream(path / names[i]) << "x";
        }
        // The path is worked out again because an atexit handler cannot capture. It could not read
        // the static string either: that is destroyed before this handler runs, having finished
        // construction after the handler was registered.
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("qzfb-bench-" + std::to_string(::getpid())));
        });
        return path.string();
    }();
    return folder;
}

void BM_ListFolder_FileSourceLoader(benchmark::State& state) {
    // The mounts are set up before the loop, so their cost stays out of the listing time.
    qz::fileSystem().createDefaultMounts();
    const qz::FilePath folder(benchFolder());
    const qz::ItemSourceFileBrowser::FileVisibility visibility{true, true, true};
    // Stays false, so no listing is cut short by it.
    const std::atomic<bool> cancelled{false};
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<qz::ItemNodeFileBrowser*> folders, files;
        qz::listFolderNodes(folder, visibility, cancelled, folders, files);
        listed = folders.size() + files.size();
        // Releasing the nodes is not timed, just as the GLib benchmark leaves out its own
        // clean-up; what remains is listing and sorting.
        state.PauseTiming();
        for (auto* node : folders)
            qz::FileNodePool::destroyAndRelease(node);
        for (auto* node : files)
            qz::FileNodePool::destroyAndRelease(node);
        state.ResumeTiming();
    }
    // The count of the last iteration, to be checked against the same counter of the GLib
    // benchmark: the times compare only if both saw the same entries.
    state.counters["entries"] = double(listed);
}
BENCHMARK(BM_ListFolder_FileSourceLoader)->Unit(benchmark::kMillisecond);

void BM_ListFolder_GioEnumerate(benchmark::State& state) {
    GFile* folder = g_file_new_for_path(benchFolder().c_str());
    size_t listed = 0;
    for (auto _ : state) {
        // Only the name and type are read below; the size, hidden flag and times are requested so
        // that GLib has to fetch them as well.
        GFileEnumerator* entries =
            g_file_enumerate_children(folder,
                                      G_FILE_ATTRIBUTE_STANDARD_NAME
                                      "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                      "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
                                      "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_CREATED,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        std::vector<GFileInfo*> infos;
        // A null info ends the loop. Each info is a reference owned here and is held until the
        // clean-up below.
        while (GFileInfo* info = g_file_enumerator_next_file(entries, nullptr, nullptr))
            infos.push_back(info);
        g_object_unref(entries);
        // Folders first, each part by GLib's filename keys, as the browser shows them.
        std::vector<std::pair<char*, GFileInfo*>> folders, files;
        for (GFileInfo* info : infos) {
            // The name belongs to the info, whereas the key made from it is a separate allocation.
            // The length -1 tells GLib that the name is null-terminated.
            const char* name = g_file_info_get_name(info);
            auto& into = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY ? folders : files;
            into.emplace_back(g_utf8_collate_key_for_filename(name, -1), info);
        }
        const auto byKey = [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; };
        std::sort(folders.begin(), folders.end(), byKey);
        std::sort(files.begin(), files.end(), byKey);
        listed = folders.size() + files.size();
        state.PauseTiming();
        // Every info went into exactly one of the two vectors, so this walk frees each key and
        // drops each reference once.
        for (auto* part : {&folders, &files})
            for (auto& entry : *part) {
                g_free(entry.first);
                g_object_unref(entry.second);
            }
        state.ResumeTiming();
    }
    // The folder object serves all iterations, so it is released only after the loop.
    g_object_unref(folder);
    state.counters["entries"] = double(listed);
}
BENCHMARK(BM_ListFolder_GioEnumerate)->Unit(benchmark::kMillisecond);

} // namespace
