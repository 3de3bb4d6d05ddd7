/*
 * Computes a file's MD5 by feeding its content block by block to an accumulator, with failures
 * turned into a return value.
 */
#include "NorixLib/io/FileHashes.h"

#include <algorithm>
#include <memory>

#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/utility/Profiling.h"

namespace Norix {

String getMd5AsString(const Io::Path& file) {
    const Detail::TraceElapsedTime trace(__FILE__, "Norix::getMd5AsString", nullptr, 1000);
    try {
        Io::FileInputStream in(file);
        const Optional<int64_t> size = Io::fileSize(file);
        if (!size) {
            return String();
        }
        constexpr int64_t kBlock = 65536;
        const std::unique_ptr<char[]> block(new char[kBlock]);
        Detail::Md5Accumulator md5;
        // An empty file skips the loop and still yields a digest, that of no bytes.
        for (int64_t left = *size; left > 0;) {
            const int64_t got = in.read(block.get(), std::min(left, kBlock));
            // Without this return a file that shrank meanwhile would loop forever, as left would
            // not fall.
            if (got <= 0) {
                return String();
            }
            md5.update(block.get(), size_t(got));
            left -= got;
        }
        return md5.finish();
    } catch (...) {
        return String();
    }
}

} // namespace Norix
