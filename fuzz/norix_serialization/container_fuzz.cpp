// Arbitrary bytes opened as a container file: header, directory, every
// stream read whole. Errors are fine; a crash, a hang, a huge allocation or
// a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Stack<std::byte> bytes;
    bytes.resize(int32_t(size));
    if (size > 0) std::memcpy(bytes.begin(), data, size);
    try {
        BinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ArrayInputStream(std::move(bytes))));
        for (const auto& stream : container.getDataStreamList()) {
            try {
                auto in = stream->openForReading();
                char buffer[4096];
                int64_t total = 0;
                for (int64_t n; (n = in->read(buffer, sizeof buffer)) > 0 && total < (int64_t(1) << 26);) total += n;
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
