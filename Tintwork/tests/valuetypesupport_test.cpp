// The library's value types in the type system: registered after start-up,
// equality, the supported operations and the refused ones, and a stored
// form written and read through the type definition.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "support/TypeSupportTesting.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/io/XmlSerialization.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/TriangleRecords.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/TriplanarAxes.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/RandomizedParam.h"
#include "Tintwork/SettingValueSerialization.h"
#include "Tintwork/ShadingRecords.h"

namespace {

using namespace Norix;
using namespace Norix::TypeSupportTest;
using Norix::TypeSupportTest::storedText;
using DataObjects::TypeDefinition;

// Builds a keyed value with one key per number. The resize comes first because at() writes into
// keys that must already exist; a value built from a single float is plain instead and reports a
// key count of 0.
AnimatedType<float> keys(std::initializer_list<float> values) {
    AnimatedType<float> value;
    value.resize(int32_t(values.size()));
    int32_t i = 0;
    for (const float v : values) {
        value.at(i++) = v;
    }
    return value;
}

TEST(TintworkValueTypeSupport, RegisteredWithTheirOperations) {
    for (const SharedPtr<TypeDefinition>& type :
         {typeOf<MaterialMapSlot>(), typeOf<ColorOrMap>(), typeOf<AnimatedType<float>>(), typeOf<AnimatedType<Dir>>(),
          typeOf<AnimatedType<Pos>>(), typeOf<AnimatedType<Matrix33>>(), typeOf<AnimatedType<AffineTm>>(),
          typeOf<AnimatedType<PosRotScaleTm>>()}) {
        ASSERT_TRUE(type);
    }
    const SharedPtr<TypeDefinition> animated = typeOf<AnimatedType<float>>();
    const AnimatedType<float> plain(2.0f);
    // Both keys equal the plain 2, so only the difference between keyed and plain can make the
    // comparison below fail.
    const AnimatedType<float> twoKeys = keys({2, 2});
    EXPECT_FALSE(animated->areValuesEqual(&plain, &twoKeys)) << "a plain value is no run of keys";
    const AnimatedType<float> same = keys({2, 2});
    EXPECT_TRUE(animated->areValuesEqual(&twoKeys, &same));

    // min with a number: the keyed operand's keys against the other's plain value.
    const AnimatedType<float> run = keys({1, 5, 3});
    const AnimatedType<float> three(3.0f);
    // The result starts with four keys of 9, so the operation has to shrink it to the operand's
    // three and overwrite what was there.
    AnimatedType<float> result = keys({9, 9, 9, 9});
    // The plain operand stands on the left and the keyed one on the right. Key by key this is
    // min(3, 1) = 1, min(3, 5) = 3 and min(3, 3) = 3, so the key at index 1 is the one where the
    // plain value wins.
    animated->performBinaryOperation(Operation::Min, &result, &three, &run);
    ASSERT_EQ(result.getKeyCount(), 3);
    EXPECT_EQ(result.at(1), 3.0f);
    // Two plain operands give a plain result, so the three keys left by the call above must go:
    // max(2, 3) = 3 with a key count of 0.
    animated->performBinaryOperation(Operation::Max, &result, &plain, &three);
    EXPECT_EQ(result.getKeyCount(), 0);
    EXPECT_EQ(result.plainValue(), 3.0f);

    const AnimatedType<Dir> direction;
    AnimatedType<Dir> directionResult;
    try {
        typeOf<AnimatedType<Dir>>()->performBinaryOperation(Operation::Min, &directionResult, &direction, &direction);
        // Reached only when the call did not throw; without it, a silently accepted operation
        // would pass the test.
        ADD_FAILURE() << "min of animated directions";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Operator 'min' not supported!");
    }

    ColorOrMap dark;
    ColorOrMap light;
    light.color = Rgb{1, 1, 1, 1};
    bool less = false;
    // Less writes a bool through the result pointer, not a value of the operand type as min and
    // max do.
    typeOf<ColorOrMap>()->performBinaryOperation(Operation::Less, &less, &dark, &light);
    EXPECT_TRUE(less);
    MaterialMapSlot a;
    MaterialMapSlot b;
    b.intensityMultiplier = 3.0f;
    MaterialMapSlot mid;
    const float t = 0.5f;
    // The factor is passed by address like the operands. The slots differ only in b's multiplier
    // of 3, and the expected 2 is halfway from a default of 1: 1 + 0.5 * (3 - 1).
    typeOf<MaterialMapSlot>()->performTernaryOperation(Operation::Lerp, &mid, &a, &b, &t);
    EXPECT_EQ(mid.intensityMultiplier, 2.0f);
}

TEST(TintworkValueTypeSupport, StoredFormThroughTheTypeDefinition) {
    const SharedPtr<TypeDefinition> type = typeOf<AnimatedType<Pos>>();
    AnimatedType<Pos> written;
    written.resize(2);
    written.at(0) = Pos(1, 2, 3);
    written.at(1) = Pos(4, 5, 6);
    Io::ArrayOutputStream out;
    {
        // The inner block ends the serializer's life before the buffer is read, so nothing is
        // written to the stream after its size is taken.
        BinarySerializer serializer(out);
        type->serializeValue(&written, serializer);
    }
    Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
    BinaryDeserializer deserializer(in, int64_t(out.data().size()));
    AnimatedType<Pos> read;
    type->deserializeValue(&read, deserializer);
    EXPECT_TRUE(type->areValuesEqual(&written, &read));
}

/// The stored form with names, through the type definition, with an entity
/// visitor attached when `walking`.
template <class T>
std::string storedText(const T& value, bool walking) {
    // Names are included, so a nested part shows up as name(content), for example hasValue(true),
    // and parts are separated by a single space.
    SimpleTextSerializer text(u" ", SimpleTextSerializer::VariableNames::Include);
    // The callback does nothing: the tests need only the visitor's presence in the serializer's
    // contexts, which decides whether an override is written.
    EntityVisitor visitor([](const EntityHolder<Entity>&) {});
    if (walking) {
        text.contexts().attach<IEntityVisitor>(&visitor);
    }
    typeOf<T>()->serializeValue(&value, text);
    return text.getResult().toUtf8('?').text();
}

// Reads into a variable that already holds a value, so a test can check what a read replaces,
// clears or leaves behind.
template <class T>
void readText(T& value, const char16_t* stored) {
    // The braces matter: with parentheses the line would declare a function named text taking a
    // String called stored, not construct a deserializer.
    SimpleTextDeserializer text{String(stored)};
    typeOf<T>()->deserializeValue(&value, text);
}

TEST(TintworkValueTypeSupport, SettingValuesAndSmallRecords) {
    for (const SharedPtr<TypeDefinition>& type :
         {typeOf<Overridable<Rgb>>(), typeOf<ColorSpaceId>(), typeOf<Overridable<float>>(),
          typeOf<Flags<Lut::Params>>(), typeOf<RandomizedParam>(), typeOf<HairStrandColor>(),
          typeOf<BsdfCompSelector>(), typeOf<Optional<AnimatedType<Pos>>>(), typeOf<Optional<AnimatedType<float>>>()}) {
        ASSERT_TRUE(type);
    }
    // The registered name differs from the C++ type name, so renaming the C++ type must not change
    // it.
    EXPECT_EQ(typeOf<HairStrandColor>()->getName().toUtf8('?').text(),
              std::string("Pellam.HairFurStrandColorMap.StrandColor"));

    // Colour-space names: by code unit, a prefix first; a tie gives a to max.
    const ColorSpaceId aces(String(u"aces"));
    const ColorSpaceId acescg(String(u"acescg"));
    ColorSpaceId name;
    // The winner is the second operand here and again in the min below, so an operation that
    // merely copied its first operand would fail both.
    typeOf<ColorSpaceId>()->performBinaryOperation(Operation::Max, &name, &aces, &acescg);
    EXPECT_TRUE(name == acescg);
    typeOf<ColorSpaceId>()->performBinaryOperation(Operation::Min, &name, &acescg, &aces);
    EXPECT_TRUE(name == aces);

    // Overridable numbers order by their effective value.
    const Overridable<float> overridden{1.0f, 3.0f, true};
    const Overridable<float> two{2.0f, 0.0f, false};
    Overridable<float> picked;
    // min(3, 2) picks the second operand. Comparing the own values, 1 against 2, would have picked
    // the first and left 1 in the result.
    typeOf<Overridable<float>>()->performBinaryOperation(Operation::Min, &picked, &overridden, &two);
    EXPECT_EQ(picked.value, 2.0f);
    // The override of 7 is switched off, so the effective value is 1, the same as plainOne.
    const Overridable<float> stale{1.0f, 7.0f, false};
    const Overridable<float> plainOne{1.0f, 0.0f, false};
    EXPECT_TRUE(typeOf<Overridable<float>>()->areValuesEqual(&stale, &plainOne)) << "an unused override is ignored";
    // Both 2 < NaN and 2 >= NaN are false, yet Less must answer true, so the ordering cannot be a
    // bare < on the two numbers.
    const Overridable<float> nan{std::numeric_limits<float>::quiet_NaN(), 0.0f, false};
    bool less = false;
    typeOf<Overridable<float>>()->performBinaryOperation(Operation::Less, &less, &two, &nan);
    EXPECT_TRUE(less) << "an unordered pair counts as before";

    const Flags<Lut::Params> a = Flags<Lut::Params>::fromRaw(1);
    Flags<Lut::Params> flags;
    EXPECT_EQ(refusal(typeOf<Flags<Lut::Params>>(), Operation::Lerp, &flags, &a, &a), "Operator 'lerp' not supported!");
    // The operands point at flags, not strand colours, so the refusal has to come before either of
    // them is read.
    EXPECT_EQ(refusal(typeOf<HairStrandColor>(), Operation::Less, &less, &a, &a), "Operator '<' not supported!");
    // An operation code outside the four stops with the template's source
    // and line, for a trivial and for a non-trivial type alike.
    EXPECT_EQ(refusal(typeOf<Flags<Lut::Params>>(), Operation(3), &flags, &a, &a),
              "NORIX_STOP @ NorixLib/model/dataObjects/native/TypeOperators(266)");
    ColorOrMap slotResult;
    const ColorOrMap slotOperand;
    EXPECT_EQ(refusal(typeOf<ColorOrMap>(), Operation(16), &slotResult, &slotOperand, &slotOperand),
              "NORIX_STOP @ NorixLib/model/dataObjects/native/TypeOperators(266)");

    // The two colours agree in the first three lanes of root and tip and differ only in the
    // fourth, 4 against 0 and 8 against 0.
    const HairStrandColor c1{Rgb{1, 2, 3, 4}, Rgb{5, 6, 7, 8}};
    const HairStrandColor c2{Rgb{1, 2, 3, 0}, Rgb{5, 6, 7, 0}};
    EXPECT_TRUE(typeOf<HairStrandColor>()->areValuesEqual(&c1, &c2)) << "the fourth lanes are ignored";
    BsdfCompSelector s1;
    BsdfCompSelector s2;
    // The first three items tie at false, so the comparison has to go on to the last one, where
    // false sorts before true.
    s2.items[3] = true;
    typeOf<BsdfCompSelector>()->performBinaryOperation(Operation::Less, &less, &s1, &s2);
    EXPECT_TRUE(less);

    // Each of the three fields is interpolated on its own: (0 + 2) / 2 = 1, (2 + 4) / 2 = 3 and (4
    // + 8) / 2 = 6.
    const RandomizedParam r1{0, 2, 4};
    const RandomizedParam r2{2, 4, 8};
    RandomizedParam mid;
    const float t = 0.5f;
    typeOf<RandomizedParam>()->performTernaryOperation(Operation::Lerp, &mid, &r1, &r2, &t);
    EXPECT_EQ(mid, (RandomizedParam{1, 3, 6}));
}

TEST(TintworkValueTypeSupport, SettingValueStoredForms) {
    // The override travels only while entity references are walked.
    const Overridable<float> overridden{1.5f, 3.0f, true};
    // With no visitor attached only the own value 1.5 is written, although the effective value is
    // 3; the next line attaches one and gets the flag and the override as well.
    EXPECT_EQ(storedText(overridden), "1.5");
    EXPECT_EQ(storedText(overridden, true), "1.5 hasValue(true) value(3)");
    // An unused override of 9 is already in place. Reading a bare number must set the own value
    // and must not switch that override on.
    Overridable<float> loaded{0.0f, 9.0f, false};
    readText(loaded, u"1.5");
    EXPECT_EQ(loaded.value, 1.5f);
    EXPECT_FALSE(loaded.isOverridden);
    // A false hasValue ends the stored form, with no value part after it, and the colour itself is
    // written as three lanes.
    EXPECT_EQ(storedText(Overridable<Rgb>{Rgb{1, 2, 3, 0}, Rgb{}, false}, true), "1 2 3 hasValue(false)");

    EXPECT_EQ(storedText(ColorSpaceId(String(u"acescg"))), "acescg");
    ColorSpaceId space;
    readText(space, u"srgb");
    EXPECT_TRUE(space == ColorSpaceId(String(u"srgb")));

    // 17 is 16 + 1: the flag Enabled is bit value 1 and ParallelizeParsing is 16. Each set flag is
    // written as its own named entry inside the braces.
    EXPECT_EQ(storedText(Flags<Lut::Params>::fromRaw(17)), "{ flag(Enabled) flag(ParallelizeParsing) }");
    // Starts with a bit that the text does not name. Adding to the old flags would give 4 + 17 =
    // 21, so the expected 17 shows that a read replaces them.
    Flags<Lut::Params> flags = Flags<Lut::Params>::fromRaw(4);
    readText(flags, u"{ Enabled ParallelizeParsing }");
    EXPECT_EQ(flags.raw(), 17u);
    // One text has an unknown name and the other a number where a name is expected. Both come
    // after a valid flag, so the read fails part of the way through.
    for (const char16_t* bad : {u"{ Enabled Sideways }", u"{ Enabled 32 }"}) {
        try {
            readText(flags, bad);
            ADD_FAILURE() << "read an unknown parameter";
        } catch (const std::exception&) {
        }
        // A failed read does not restore the earlier flags: what remains is Enabled, the one entry
        // read before the throw.
        EXPECT_EQ(flags.raw(), 1u) << "cleared first, then each flag read added";
    }
    // A deserializer's own enumeration loader decides the bits it gives.
    struct Numbers final : IEnumLoader {
        // Takes the place of the name lookup and ignores the list of known items, so a number that
        // matches no item is accepted as it is.
        int64_t deserializeEnum(IDeserializer& in, ArrayView<const GenericEnumItem>, const EnumTypeInfo&) override {
            return in.deserializeInt(4);
        }
    } numbers;
    SimpleTextDeserializer numeric{String(u"{ 1 32 }")};
    // The loader is attached by address and must outlive the read; it is found through the
    // contexts, so the type definition needs no change.
    numeric.contexts().attach<IEnumLoader>(&numbers);
    typeOf<Flags<Lut::Params>>()->deserializeValue(&flags, numeric);
    // 1 + 32 = 33: the same 32 that the default lookup refused above is kept here, since the flags
    // take whatever bits the loader returns.
    EXPECT_EQ(flags.raw(), 33u);

    // The four items share one name and are told apart by their order alone.
    EXPECT_EQ(storedText(BsdfCompSelector{{true, false, false, true}}), "item(true) item(false) item(false) item(true)");
    // The fourth lane of each colour is not stored, which fits the equality above that ignores it.
    EXPECT_EQ(storedText(HairStrandColor{Rgb{1, 2, 3, 0}, Rgb{4, 5, 6, 0}}), "root(1 2 3) tip(4 5 6)");
}

TEST(TintworkValueTypeSupport, OptionalAnimatedValues) {
    const SharedPtr<TypeDefinition> type = typeOf<Optional<AnimatedType<float>>>();
    Optional<AnimatedType<float>> value;
    // The declaration has already constructed the variable, so it is destroyed first and then
    // built again in the same storage by the type definition. The second step also leaves a live
    // object for the destructor at the end of the scope.
    type->destructValue(&value);
    type->constructDefaultValue(&value);
    EXPECT_FALSE(value.hasValue()) << "the default is not engaged";

    value.emplace(keys({1, 2, 3}));
    EXPECT_EQ(storedText(value), "hasValue(true) value({ key(1) key(2) key(3) })");
    // The stored form opens with the engaged flag. A false ends it, and the three keys held so far
    // have to be dropped.
    readText(value, u"false");
    EXPECT_FALSE(value.hasValue()) << "keys freed, not engaged";
    // Reading true has to engage the value again before its keys are filled in, and the count
    // follows the text: two keys, not the earlier three.
    readText(value, u"true { 4 5 }");
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(value->getKeyCount(), 2);
    EXPECT_EQ(value->at(1), 5.0f);

    // An inspection sees the value as an optional part whatever "hasValue" says.
    DataObjects::TypeSignatureBuilder signature;
    // The inspection is given only the type, so there is no value whose flag could decide whether
    // the optional part appears.
    signature.inspectType(*type);
    const std::string shape = signature.getSignature().toUtf8('?').text();
    // Only the marker of an optional part is searched for, so other details of the signature may
    // change without failing the test.
    EXPECT_NE(shape.find("?{"), std::string::npos) << shape;

    Optional<AnimatedType<float>> other;
    // An engaged value never equals one that is not engaged; once the other holds the same keys 4
    // and 5, the two are equal.
    EXPECT_FALSE(type->areValuesEqual(&value, &other));
    other.emplace(keys({4, 5}));
    EXPECT_TRUE(type->areValuesEqual(&value, &other));
    // The animated number supports max on its own, as tested above, but wrapping it in an optional
    // takes the ordering operations away.
    EXPECT_EQ(refusal(type, Operation::Max, &other, &value, &value), "Operator 'max' not supported!");
}


/// `written` through the type definition and the back end, read into `read`.
template <class T>
void roundTripThrough(int backend, const T& written, T& read) {
    const SharedPtr<TypeDefinition> type = typeOf<T>();
    // Declared ahead of every serializer and deserializer below, so both outlive the objects they
    // are attached to by address.
    EntityReferenceSaver saver;
    EntityReferenceLoader loader;
    // Back end 2 is simple text, 0 is binary and any other number is XML. Text returns early
    // because its result is a string and needs no byte stream.
    if (backend == 2) {
        SimpleTextSerializer text;
        text.contexts().attach<IEntityReferenceSaver>(&saver);
        type->serializeValue(&written, text);
        SimpleTextDeserializer in(text.getResult());
        in.contexts().attach<IEntityReferenceLoader>(&loader);
        type->deserializeValue(&read, in);
        return;
    }
    Io::ArrayOutputStream bytes;
    if (backend == 0) {
        BinarySerializer out(bytes);
        out.contexts().attach<IEntityReferenceSaver>(&saver);
        type->serializeValue(&written, out);
    } else {
        XmlSerializer out(bytes, String(u"value"));
        out.contexts().attach<IEntityReferenceSaver>(&saver);
        type->serializeValue(&written, out);
        // The XML document must be finished before its bytes are read below; the binary back end
        // has no such step.
        out.finalize();
    }
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    if (backend == 0) {
        BinaryDeserializer reader(in, int64_t(bytes.data().size()));
        reader.contexts().attach<IEntityReferenceLoader>(&loader);
        type->deserializeValue(&read, reader);
    } else {
        XmlDeserializer reader(in);
        reader.contexts().attach<IEntityReferenceLoader>(&loader);
        type->deserializeValue(&read, reader);
        reader.finalize();
    }
}

/// Each value read back equal through the binary, XML and simple text back
/// ends, into a variable that held the type's default.
template <class T>
void expectRoundTrips(std::initializer_list<T> values, const char* what) {
    for (int backend = 0; backend < 3; ++backend) {
        for (const T& value : values) {
            // A fresh default for every value, so nothing read for one value can hide a part that
            // was not restored for the next.
            T read{};
            // A throw ends this helper at once and skips the remaining values and back ends of
            // this type, but the calling test goes on with the next type. The inequality check
            // below only records a failure and continues.
            ASSERT_NO_THROW(roundTripThrough(backend, value, read)) << what << " back end " << backend;
            EXPECT_TRUE(typeOf<T>()->areValuesEqual(&read, &value)) << what << " back end " << backend;
        }
    }
}

TEST(TintworkValueTypeSupport, EveryValueTypeReadsBackThroughEveryBackEnd) {
    // The overrides are switched off on purpose: no entity visitor is attached during the round
    // trip, so an active override would not be stored and the value would read back unequal.
    expectRoundTrips<Overridable<Rgb>>({{Rgb{1, 2, 3, 0}, Rgb{}, false}}, "overridable colour");
    expectRoundTrips<Overridable<float>>({{1.5f, 0.0f, false}, {-2.0f, 0.0f, false}}, "overridable number");
    // Besides a plain name, the empty name and a name containing a space have to survive, which is
    // hardest in the text form, where spaces separate the parts.
    expectRoundTrips<ColorSpaceId>({ColorSpaceId(String(u"acescg")), ColorSpaceId(), ColorSpaceId(String(u"two words"))},
                                   "colour space");
    expectRoundTrips<Irrin::MeshEdgeVisibility>({{0}, {5}, {7}}, "edge visibility");
    // The second index triple is -1 throughout in one triangle and set in the other, so negative
    // indices are covered too.
    expectRoundTrips<Irrin::MeshTriangle>({{{0, 1, 2}, {-1, -1, -1}}, {{7, 8, 9}, {3, 4, 5}}}, "triangle");
    expectRoundTrips<Irrin::ParticleRecord>({{Float4(1, 2, 3, 4)}}, "particle");
    expectRoundTrips<Irrin::HairStrand>({{3, 9}, {-1, 0}}, "strand");
    expectRoundTrips<Irrin::HairPositionAndRadius>({{Float4(0.5f, 1, 2, 0.25f)}}, "strand vertex");
    // A negative number, zero and the largest 32-bit signed integer.
    expectRoundTrips<IntTriple>({{-4, 0, 2147483647}}, "integer triple");
    // No flag, the five lowest bits together (31), and a mix with gaps (10 = 8 + 2).
    expectRoundTrips<Flags<Lut::Params>>({Flags<Lut::Params>(), Flags<Lut::Params>::fromRaw(31),
                                          Flags<Lut::Params>::fromRaw(10)},
                                         "LUT parameters");
    using Axis = TriplanarAxis;
    // Between them the three rows use all six signed axes, so each enumeration item is written and
    // read at least once.
    expectRoundTrips<TriplanarPlanes>({{{{Axis::MinusZ, Axis::MinusY, Axis::MinusX}, {Axis::X, Axis::Y, Axis::Z},
                                         {Axis::Z, Axis::X, Axis::MinusY}}}},
                                      "triplanar planes");
    expectRoundTrips<RandomizedParam>({{-1.0f, 2.5f, 0.25f}}, "randomized parameter");
    MultiMapSlotValue slot;
    slot.map.color = Rgb{0.25f, 0.5f, 0.75f, 1.0f};
    slot.map.mapOn = false;
    slot.frequency = 3.0f;
    expectRoundTrips<MultiMapSlotValue>({slot}, "multi-map slot");
    HairStrandColor colours{Rgb{1, 2, 3, 0}, Rgb{4, 5, 6, 0}};
    expectRoundTrips<HairStrandColor>({colours}, "strand colour");
    expectRoundTrips<BsdfCompSelector>({{{true, false, false, true}}, {{false, true, true, false}}}, "selector");
    // The map colour is given as a single number, so the alternative held by the variant has to
    // come back along with its value.
    expectRoundTrips<MaterialMapSlot>(
        {MaterialMapSlot(Variant<Rgb, float>(0.5f), {}, false, Rgb{0.1f, 0.2f, 0.3f, 1.0f}, 2.0f,
                         MaterialMapSlot::Interpolation::Add, 0.75f)},
        "material slot");
    expectRoundTrips<ColorOrMap>({slot.map}, "colour or map");
    Optional<AnimatedType<Pos>> positions;
    AnimatedType<Pos> run;
    run.resize(2);
    run.at(0) = Pos(1, 2, 3);
    run.at(1) = Pos(4, 5, 6);
    // The three states an optional animated value can have: not engaged, engaged with keys, and
    // engaged with a plain value.
    expectRoundTrips<Optional<AnimatedType<Pos>>>({Optional<AnimatedType<Pos>>(), Optional<AnimatedType<Pos>>(run),
                                                    Optional<AnimatedType<Pos>>(AnimatedType<Pos>(Pos(7, 8, 9)))},
                                                   "optional animated position");
    expectRoundTrips<Optional<AnimatedType<float>>>({Optional<AnimatedType<float>>(),
                                                      Optional<AnimatedType<float>>(keys({1, 5, 3})),
                                                      Optional<AnimatedType<float>>(AnimatedType<float>(2.0f))},
                                                     "optional animated number");
}

} // namespace
