// A zip archive from arbitrary bytes, opened in memory: every entry is
// listed, measured and read (with and without a password). Damaged archives
// throw, which is fine; a crash, a hang, an allocation the archive's sizes
// dictate or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "NorixLib/io/ZipVfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    try {
        Norix::ZipVfs vfs(Norix::ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(data), int64_t(size)));
        (void)vfs.getVfsId();
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) vfs.setPassword(Norix::String(u"pw"));
            for (const Norix::Io::Path& path : vfs.getFiles(Norix::Io::Path(), Norix::Io::GetFiles::Recursive, {})) {
                (void)vfs.fileSize(path);
                (void)vfs.fileId(path);
                try {
                    auto in = vfs.openForReading(path);
                    // Entries inflate as they are read: the harness bounds what it asks for.
                    char buffer[4096];
                    int64_t total = 0;
                    for (int64_t n; total < (int64_t(1) << 26) && (n = in->read(buffer, sizeof buffer)) > 0;) total += n;
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
