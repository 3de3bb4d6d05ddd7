// A pack file from arbitrary bytes, loaded from memory: every file is listed
// and read, stored ones also after seeks. Damaged packs throw, which is fine;
// a crash, a hang, an allocation the pack's sizes dictate or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "NorixLib/io/PackFileVfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    try {
        Norix::PackFileVfs vfs(Norix::ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(data), int64_t(size)));
        for (const Norix::Io::Path& path : vfs.getFiles(Norix::Io::Path(), Norix::Io::GetFiles::Recursive, {})) {
            try {
                auto in = vfs.openForReading(path);
                // Entries inflate as they are read: the harness bounds what it asks for.
                char buffer[4096];
                int64_t total = 0;
                for (int64_t n; total < (int64_t(1) << 26) && (n = in->read(buffer, sizeof buffer)) > 0;) total += n;
                in->seekgImpl(0, Norix::Io::SeekOrigin::Begin);
                in->seekgImpl(in->tellg() / 2, Norix::Io::SeekOrigin::Current);
                (void)in->read(buffer, sizeof buffer);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
