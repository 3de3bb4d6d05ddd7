// Arbitrary bytes as a binary model container file (the first byte chooses
// whether the reader adds the PropertyControllers feature), read through
// ModelBinaryContainer over an input stream. A crash, a hang, a huge
// allocation or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "readmodel.h"

using namespace Norix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NorixFuzz::startLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 18)) return 0;
    const bool controllers = (data[0] & 1) != 0;
    auto input = makeAutoPtr<Io::MemoryInputStream>(data + 1, int64_t(size - 1));
    ModelBinaryContainer container{AutoPtr<Io::SeekableBinaryInputStream>(std::move(input))};
    NorixFuzz::readModel(container, controllers);
    return 0;
}
