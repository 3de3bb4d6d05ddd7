// The stored forms of material slots and colour-or-map values: field names
// and order, every field and every mode read back through the binary, XML
// and simple text back ends (the map as a null reference through the entity
// reference saver and loader), and an unknown mode name refused.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/testing/BackEnds.h"
#include "Tintwork/MapValueSerialization.h"

namespace {

using namespace Norix;
using Mode = MaterialMapSlot::Interpolation;

using Backend = NorixTest::BackEnd;

// Pushes slots and colour-or-map values through defineSerialization and compares what comes back.
// The write and read helpers attach an entity reference saver or loader to the back end's contexts
// before the visitor runs, since the map field is an entity reference. roundTrip hands both
// helpers to the chosen back end, while the tests that look at or alter the stored text drive a
// text serializer by hand.
template <class T>
void write(ISerializer& serializer, T& value) {
    EntityReferenceSaver saver;
    serializer.contexts().attach<IEntityReferenceSaver>(&saver);
    SerializationVisitor visitor(serializer);
    defineSerialization(visitor, value);
}

template <class T>
void read(IDeserializer& deserializer, T& value) {
    // The context gets a pointer to this local, so it is good only until this function returns.
    EntityReferenceLoader loader;
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, value);
}

template <class T>
void roundTrip(T& written, T& readBack, Backend backend = Backend::Binary) {
    NorixTest::ReadChecks checks;
    checks.readsEverything = true; // the XML reader is finalized
    (void)NorixTest::roundTrip(
        backend, [&](ISerializer& serializer) { write(serializer, written); },
        [&](IDeserializer& deserializer) { read(deserializer, readBack); }, checks);
}

TEST(TintworkMapValueSerialization, SlotFieldsInOrderAndReadBack) {
    // mapOn false and Subtract both differ from what a default slot holds, so a field that was
    // skipped on reading shows up below.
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
    // Each search starts one past the previous hit, so a name stored out of order is not found.
    // This also tells "map" from its longer neighbours: were it absent, the search would stop at
    // "mapOn", and the next search, starting past that "m", would miss it.
    size_t at = 0;
    for (const char* key : {"color", "map", "mapOn", "mapTint", "intensityMultiplier", "interpolationMode",
                            "alphaBlendMultiplier"}) {
        const size_t found = stored.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << stored;
        at = found + 1;
    }
    // The mode is stored by its name, not as a number.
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

TEST(TintworkMapValueSerialization, EveryModeThroughEveryBackEnd) {
    for (const Backend backend : NorixTest::kBackEnds) {
        for (const Mode mode : {Mode::None, Mode::AlphaBlend, Mode::Add, Mode::Subtract}) {
            MaterialMapSlot slot(Variant<Rgb, float>(Rgb{0.1f, 0.2f, 0.3f, 1.0f}), {}, false,
                                 Rgb{0.5f, 0.25f, 0.125f, 1.0f}, 2.0f, mode, 0.75f);
            MaterialMapSlot back;
            // The trace prints back end and mode as integers, because one test body runs through
            // all the combinations.
            ASSERT_NO_THROW(roundTrip(slot, back, backend)) << int(backend) << " " << int(mode);
            // Values such as 0.1f have no exact binary form, so a text back end must write enough
            // digits to give the same float back.
            EXPECT_TRUE(back == slot) << int(backend) << " " << int(mode);
            EXPECT_EQ(back.interpolationMode, mode);
            EXPECT_EQ(back.mapTint.b, 0.125f);
        }
        for (const bool on : {false, true}) {
            ColorOrMap value;
            value.color = Rgb{0.7f, 0.8f, 0.9f, 1.0f};
            value.mapOn = on;
            ColorOrMap back;
            // Starts at the opposite value, so a mapOn that is not read fails for true as well as
            // for false.
            back.mapOn = !on;
            ASSERT_NO_THROW(roundTrip(value, back, backend)) << int(backend);
            EXPECT_EQ(back.color.b, 0.9f) << int(backend);
            EXPECT_EQ(back.mapOn, on) << int(backend);
            EXPECT_FALSE(back.map);
        }
    }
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
    // "alphaBlend" also begins the field name "alphaBlendMultiplier". The first hit is the mode's
    // value only because interpolationMode is stored earlier and a default slot uses that mode.
    const size_t mode = stored.find("alphaBlend");
    ASSERT_NE(mode, std::string::npos) << stored;
    // Both names are 10 characters long, so the rest of the text keeps its place and the name is
    // the one thing changed.
    stored.replace(mode, 10, "alphaBlurb");
    SimpleTextDeserializer deserializer(String::fromAscii(stored.c_str()));
    EntityReferenceLoader loader;
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    SerializationVisitor visitor(deserializer);
    MaterialMapSlot read;
    // The deserializer is built outside the expectation, so the throw has to come from reading the
    // fields.
    EXPECT_ANY_THROW(defineSerialization(visitor, read));
}

} // namespace
