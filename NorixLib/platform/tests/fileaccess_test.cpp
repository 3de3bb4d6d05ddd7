#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NorixLib/platform/FileAccess.h"

using namespace Norix;

namespace {

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/norix_fileaccess_XXXXXX";
        path = ::mkdtemp(name) != nullptr ? name : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

} // namespace

// Only regular files are read whole; the rest is refused at once with a
// reason of its own (a FIFO used to block in open, and a device was refused
// with whatever errno an earlier call had left).
TEST(FileAccess, ReadWholeFileRefusesWhatIsNotARegularFile) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string fifo = folder.path + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(Platform::writeFileReplacing(folder.path + "/data.txt", "abc"));

    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {fifo, "not a regular file (a FIFO, socket or device)"},
        {"/dev/null", "not a regular file (a FIFO, socket or device)"},
        {folder.path, "is a directory"},
        {folder.path + "/missing", std::strerror(ENOENT)}, // the system's text, in the locale's language
    };
    for (const auto& c : cases) {
        const Platform::FileBytes read = Platform::readWholeFile(c.path);
        EXPECT_FALSE(read.bytes.has_value()) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
    }
    const Platform::FileBytes read = Platform::readWholeFile(folder.path + "/data.txt");
    ASSERT_TRUE(read.bytes.has_value()) << read.error;
    EXPECT_EQ(*read.bytes, "abc");
}
