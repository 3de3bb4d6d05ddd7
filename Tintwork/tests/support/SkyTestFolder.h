/*
 * Creates a uniquely named directory under the system's temporary path and hands out paths inside
 * it, as plain strings for writing and as library paths or locator results for reading. The
 * destructor deletes the whole tree, so a path taken from it is of use only while the object
 * lives.
 */
#pragma once
// A temporary folder for one test, removed with its contents at the end.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NorixLib/io/Path.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace SkyTest {

class TestFolder {
public:
    TestFolder() {
        // mkdtemp replaces the six X's in place, so the pattern must be writable and afterwards
        // holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tintwork_sky_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_path = pattern;
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    Norix::Io::Path folder() const { return Norix::Io::Path(Norix::String::fromUtf8(m_path.string().c_str(), '?')); }
    Norix::SkyDataFileResult located(const std::string& name) const {
        return Norix::Io::Path(Norix::String::fromUtf8(file(name).c_str(), '?'));
    }

private:
    std::filesystem::path m_path;
};

} // namespace SkyTest
