// Colour-mapping pipelines read from outside bytes: as the container stream
// (TINTWORK_FUZZ_FORM_stream) or as its Base64 text (TINTWORK_FUZZ_FORM_text).
// A read either fails with an exception or yields a chain that prepares,
// maps a colour and a small bucket, unmaps, and writes and reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/Path.h"
#include "Tintwork/Startup.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

namespace {

struct Library {
    Library() { Norix::Tintwork::startup(); }
    ~Library() { Norix::Tintwork::shutdown(); }
};

Norix::ColorMappingPipeline read(const uint8_t* data, size_t size, Norix::String& log) {
#if defined(TINTWORK_FUZZ_FORM_stream)
    Norix::Io::MemoryInputStream in(data, int64_t(size));
    return Norix::deserializePipelineFromStream(in, log);
#else
    const Norix::String text = Norix::String::fromUtf8(reinterpret_cast<const char*>(data), int32_t(size), '?');
    return Norix::deserializePipelineFromString(text, log);
#endif
}

void exercise(const Norix::ColorMappingPipeline& pipeline) {
    if (!pipeline) {
        return;
    }
    // A chain that was read never loads files from the machine it runs on.
    for (const Norix::ColorMappingPipeline& op : Norix::getPipelineOperators(pipeline)) {
        if (op->getData()->hasProperty<Norix::Io::Path>(u"path")) {
            Norix::DeclaredData::write(*op->getData(), u"path", Norix::Io::Path());
        }
    }
    Norix::ColorMappingContext context;
    context.frameSize[0] = 4;
    context.frameSize[1] = 4;
    pipeline->prepareForApplication(context);
    const Norix::Rgb mapped = pipeline->map(Norix::Rgb{0.25f, 0.5f, 2.0f, 1.0f}, Norix::Pixel{1, 2});
    pipeline->unmap(mapped, {});
    Norix::Rgb pixels[4] = {{0.1f, 0.2f, 0.3f, 1}, {1, 1, 1, 1}, {-1, 0, 4, 1}, {0, 0, 0, 0}};
    pipeline->map(Norix::Bucket{{0, 0}, {2, 2}}, Norix::Pixel{1, 1}, Norix::BitmapView<Norix::Rgb>{pixels, 2, 2, 2});
    Norix::String log;
    const Norix::ColorMappingPipeline again =
        Norix::deserializePipelineFromString(Norix::serializePipelineToString(pipeline), log);
    if (Norix::getPipelineOperators(again).size() != Norix::getPipelineOperators(pipeline).size()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Library library;
    if (size > (1u << 20)) {
        return 0;
    }
    Norix::ColorMappingPipeline pipeline;
    try {
        Norix::String log;
        pipeline = read(data, size, log);
    } catch (const std::exception&) {
        return 0;
    }
    exercise(pipeline);
    return 0;
}
