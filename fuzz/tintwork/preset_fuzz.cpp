// Tone-mapping preset files: arbitrary bytes read as a preset's text (UTF-8,
// UTF-8 or UTF-16 with a byte-order mark) and its Base64 pipeline bytes,
// which must be refused with the library's exception or decode to at most
// three bytes per four characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NorixLib/common/Exception.h"
#include "Tintwork/ToneMappingPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Norix::Optional<Norix::String> text =
        Norix::decodePresetText(reinterpret_cast<const std::byte*>(data), int64_t(size));
    if (!text) {
        return 0;
    }
    try {
        const Norix::Array<std::byte> bytes = Norix::decodePresetPipelineBytes(*text);
        if (int64_t(bytes.size()) * 4 > int64_t(text->length()) * 3) {
            std::abort();
        }
    } catch (const Norix::Exception&) {
    }
    return 0;
}
