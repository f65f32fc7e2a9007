// Listings of generated folders, with every visibility, against Python's os.scandir with the same filters.
#include "FileBrowserTestSupport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

using namespace qz;

// Fills six folders with random entries, lists each through listFolderNodes under all eight
// visibility combinations, and compares the result with what a Python script prints for the same
// folder and switches. Both sides are text with one line per entry, "D " or "F " and then the name
// in hex, folders first, so the comparison covers order as well as content. Hex keeps spaces and
// non-ASCII bytes from disturbing those lines.
std::string hexOfName(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The path goes to the shell inside single quotes, so it must hold none itself. If the pipe cannot
// start or the script exits non-zero, the returned marker can match no listing, and the caller's
// comparison fails showing it.
std::string runScandirOracle(const std::string& folder, const ItemSourceFileBrowser::FileVisibility& v) {
    const std::string command = std::string("/usr/bin/python3 ") + QZ_SCANDIR_ORACLE + " '" + folder + "' " +
                                (v.files ? "1 " : "0 ") + (v.folders ? "1 " : "0 ") + (v.hidden ? "1" : "0");
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<no python3>";
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (::pclose(pipe) != 0) return "<oracle failed>" + out;
    return out;
}

class ListingOracle : public fbtest::FileBrowserTest {};

TEST_F(ListingOracle, ListingsMatchScandirWithTheBrowsersFilters) {
    // The fixed seed repeats the same draws from run to run, so a failing folder can be built
    // again.
    std::mt19937 random(2176);
    const char* stems[] = {"a",      "A",      "b10", "B2", "x01", "x1", ".dot", "\xC3\xA9t\xC3\xA9",
                           "file 2", "file10", "Z"};
    for (int folder = 0; folder < 6; ++folder) {
        const std::string base = "g" + std::to_string(folder);
        makeDir(base);
        for (int k = 0; k < 40; ++k) {
            const std::string name = std::string(stems[random() % std::size(stems)]) +
                                     std::to_string(random() % 30) + (k % 3 ? ".txt" : "");
            const std::string full = pathOf(base + "/" + name);
            // Draws can repeat a name, such as "a5.txt" twice, so a folder may end with fewer than
            // 40 entries. Without the skip, a later draw could try to make a folder where a file
            // already is.
            if (std::filesystem::exists(std::filesystem::symlink_status(full))) continue;
            switch (random() % 6) {
            case 0:
                std::filesystem::create_directories(full);
                break;
            case 1:
                ::mkfifo(full.c_str(), 0600);
                break;
            case 2: {
                // A bound socket leaves its node on disk.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // The strict comparison leaves room for the terminator, which the zeroed address
                // supplies. A longer path is not bound, and that draw leaves no entry.
                if (full.size() < sizeof address.sun_path) {
                    std::memcpy(address.sun_path, full.c_str(), full.size());
                    (void)::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                }
                ::close(fd);
                break;
            }
            default:
                writeFile(base + "/" + name, random() % 2000);
            }
        }
        // Each bit drives one of the three switches: 5 turns on the first and the third.
        for (int visible = 0; visible < 8; ++visible) {
            const ItemSourceFileBrowser::FileVisibility visibility{(visible & 1) != 0, (visible & 2) != 0,
                                                                   (visible & 4) != 0};
            SCOPED_TRACE(base + " visibility " + std::to_string(visible));
            std::vector<ItemNodeFileBrowser*> folders, files;
            const std::atomic<bool> running{false};
            listFolderNodes(FilePath(pathOf(base)), visibility, running, folders, files);
            std::string listed;
            for (ItemNodeFileBrowser* node : folders) {
                listed += "D " + hexOfName(node->name.view()) + "\n";
                EXPECT_EQ(node->flags, NodeFlags::Unlisted);
                EXPECT_EQ(node->path.view().back(), '/');
                // The caller owns the listed nodes, so each is released once its name has been
                // read.
                FileNodePool::destroyAndRelease(node);
            }
            for (ItemNodeFileBrowser* node : files) {
                listed += "F " + hexOfName(node->name.view()) + "\n";
                EXPECT_EQ(node->flags, NodeFlags::Empty);
                FileNodePool::destroyAndRelease(node);
            }
            EXPECT_EQ(listed, runScandirOracle(pathOf(base), visibility));
        }
    }
}

} // namespace
