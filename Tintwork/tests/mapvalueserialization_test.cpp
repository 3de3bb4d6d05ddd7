// The stored forms of material slots and colour-or-map values: field names
// and order, every field read back (the map as a null reference through the
// entity reference saver and loader), and an unknown mode name refused.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "Tintwork/MapValueSerialization.h"

namespace {

using namespace Norix;
using Mode = MaterialMapSlot::Interpolation;

template <class T>
void roundTrip(T& written, T& read) {
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        EntityReferenceSaver saver;
        serializer.contexts().attach<IEntityReferenceSaver>(&saver);
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, written);
    }
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    EntityReferenceLoader loader;
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, read);
}

TEST(TintworkMapValueSerialization, SlotFieldsInOrderAndReadBack) {
    MaterialMapSlot slot(Variant<Rgb, float>(Rgb{0.1f, 0.2f, 0.3f, 1.0f}), {}, false, Rgb{0.5f, 0.5f, 0.5f, 1.0f}, 2.0f,
                         Mode::Subtract, 0.75f);
    SimpleTextSerializer text(u" ", SimpleTextSerializer::VariableNames::Include);
    {
        EntityReferenceSaver saver;
        text.contexts().attach<IEntityReferenceSaver>(&saver);
        SerializationVisitor visitor(text);
        defineSerialization(visitor, slot);
    }
    const std::string stored = text.getResult().toUtf8('?').text();
    size_t at = 0;
    for (const char* key : {"color", "map", "mapOn", "mapTint", "intensityMultiplier", "interpolationMode",
                            "alphaBlendMultiplier"}) {
        const size_t found = stored.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << stored;
        at = found + 1;
    }
    EXPECT_NE(stored.find("subtract"), std::string::npos) << stored;

    MaterialMapSlot read;
    roundTrip(slot, read);
    EXPECT_TRUE(read == slot);
    EXPECT_FALSE(read.mapOn);
    EXPECT_EQ(read.interpolationMode, Mode::Subtract);

    ColorOrMap value;
    value.color = Rgb{0.7f, 0.8f, 0.9f, 1.0f};
    value.mapOn = false;
    ColorOrMap valueRead;
    roundTrip(value, valueRead);
    EXPECT_EQ(valueRead.color.g, 0.8f);
    EXPECT_FALSE(valueRead.mapOn);
    EXPECT_FALSE(valueRead.map);
}

TEST(TintworkMapValueSerialization, AnUnknownModeNameIsRefused) {
    MaterialMapSlot slot;
    SimpleTextSerializer text(u" ", SimpleTextSerializer::VariableNames::Include);
    {
        EntityReferenceSaver saver;
        text.contexts().attach<IEntityReferenceSaver>(&saver);
        SerializationVisitor visitor(text);
        defineSerialization(visitor, slot);
    }
    std::string stored = text.getResult().toUtf8('?').text();
    const size_t mode = stored.find("alphaBlend");
    ASSERT_NE(mode, std::string::npos) << stored;
    stored.replace(mode, 10, "alphaBlurb");
    SimpleTextDeserializer deserializer(String::fromAscii(stored.c_str()));
    EntityReferenceLoader loader;
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    SerializationVisitor visitor(deserializer);
    MaterialMapSlot read;
    EXPECT_ANY_THROW(defineSerialization(visitor, read));
}

} // namespace
