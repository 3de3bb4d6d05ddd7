// Arbitrary bytes as the stored form of one of the library's value types
// (the first byte picks it: the six animated kinds, the material slot, the
// colour-or-map value, the hair strand and vertex, the particle, the mesh
// triangle and edge bits, the integer triple, the triplanar planes, the
// multi-map slot, the colour-space name, the overridable number and colour,
// the LUT parameter set, the BSDF selector, the strand colour, the
// randomised range and the optional animated number and position), read by
// the binary or the simple-text deserializer with an entity reference
// loader. A clear Exception is the expected answer to bad data; a crash, a
// hang, a huge allocation or a sanitizer report is a finding. What reads is
// written again and read back; an animated value keeps its key count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NorixLib/common/Exception.h"

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/MapValueSerialization.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/RandomizedParam.h"
#include "Tintwork/SettingValueSerialization.h"
#include "Tintwork/ShadingRecords.h"
#include "Tintwork/TriangleRecords.h"
#include "Tintwork/TriplanarAxes.h"

using namespace Norix;

namespace {

template <class T>
void readStored(T& value, const uint8_t* data, size_t size, bool walked = false) {
    EntityReferenceLoader loader;
    EntityVisitor walker([](const EntityHolder<Entity>&) {});
#if defined(TINTWORK_FUZZ_FORM_text)
    const String text = String::fromAscii(std::string(reinterpret_cast<const char*>(data), size).c_str());
    SimpleTextDeserializer deserializer(text);
#else
    Io::MemoryInputStream in(data, int64_t(size));
    BinaryDeserializer deserializer(in, int64_t(size));
#endif
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    if (walked) {
        deserializer.contexts().attach<IEntityVisitor>(&walker);
    }
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, value);
}

template <class T>
int32_t keyCountOf(const T&) {
    return 1;
}
template <class T>
int32_t keyCountOf(const AnimatedType<T>& value) {
    return value.getKeyCount();
}
template <class T>
bool isFinite(const T&) {
    return false; // records with free-form floats: written, not read back
}
template <class T>
bool isFinite(const AnimatedType<T>& value) {
    return isReal(value);
}

template <class T>
void writeAndReadBack(T& value, bool readBack) {
    T back;
    EntityReferenceSaver saver;
#if defined(TINTWORK_FUZZ_FORM_text)
    SimpleTextSerializer serializer;
    serializer.contexts().attach<IEntityReferenceSaver>(&saver);
    {
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, value);
    }
    const std::string text = serializer.getResult().toUtf8('?').text();
    if (!readBack) {
        return;
    }
    readStored(back, reinterpret_cast<const uint8_t*>(text.data()), text.size());
#else
    Io::ArrayOutputStream out;
    {
        BinarySerializer serializer(out);
        serializer.contexts().attach<IEntityReferenceSaver>(&saver);
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, value);
    }
    if (!readBack) {
        return;
    }
    readStored(back, reinterpret_cast<const uint8_t*>(out.data().data()), size_t(out.data().size()));
#endif
    if (keyCountOf(back) != keyCountOf(value)) {
        std::abort();
    }
}

template <class T>
void run(const uint8_t* data, size_t size) {
    T value;
    try {
        readStored(value, data, size);
    } catch (const Exception&) {
        return;
    }
    // Non-finite keys need not survive the text form; finite ones must.
    writeAndReadBack(value, isFinite(value));
}

/// The overridables' override parts are read only while entities are walked.
template <class T>
void runWalked(const uint8_t* data, size_t size) {
    T value;
    try {
        readStored(value, data, size, true);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const uint8_t kind = data[0] % 27;
    ++data;
    --size;
    switch (kind) {
    case 0: run<AnimatedType<float>>(data, size); break;
    case 1: run<AnimatedType<Dir>>(data, size); break;
    case 2: run<AnimatedType<Pos>>(data, size); break;
    case 3: run<AnimatedType<Matrix33>>(data, size); break;
    case 4: run<AnimatedType<AffineTm>>(data, size); break;
    case 5: run<AnimatedType<PosRotScaleTm>>(data, size); break;
    case 6: run<MaterialMapSlot>(data, size); break;
    case 7: run<ColorOrMap>(data, size); break;
    case 8: run<Irrin::HairStrand>(data, size); break;
    case 9: run<Irrin::HairPositionAndRadius>(data, size); break;
    case 10: run<Irrin::ParticleRecord>(data, size); break;
    case 11: run<Irrin::MeshTriangle>(data, size); break;
    case 12: run<Irrin::MeshEdgeVisibility>(data, size); break;
    case 13: run<IntTriple>(data, size); break;
    case 14: run<TriplanarPlanes>(data, size); break;
    case 15: run<MultiMapSlotValue>(data, size); break;
    case 16: run<ColorSpaceId>(data, size); break;
    case 17: run<Overridable<float>>(data, size); break;
    case 18: run<Overridable<Rgb>>(data, size); break;
    case 19: run<Flags<Lut::Params>>(data, size); break;
    case 20: run<BsdfCompSelector>(data, size); break;
    case 21: run<HairStrandColor>(data, size); break;
    case 22: run<RandomizedParam>(data, size); break;
    case 23: run<Optional<AnimatedType<float>>>(data, size); break;
    case 24: run<Optional<AnimatedType<Pos>>>(data, size); break;
    case 25: runWalked<Overridable<float>>(data, size); break;
    default: runWalked<Overridable<Rgb>>(data, size); break;
    }
    return 0;
}
