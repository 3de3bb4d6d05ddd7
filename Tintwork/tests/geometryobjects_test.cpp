// Hair and particle geometry objects: geometry types, the defaults of their
// data, the shading-mode enumeration (read and written by item name), the
// element value types' defaults (a new list element is zero), equality,
// interpolation, refused operations and stored forms, and fresh instances.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/testing/CNumbers.h"
#include "Tintwork/GeometryObjects.h"
#include "support/TypeSupportTesting.h"

namespace {

using namespace Norix;
using namespace Norix::Irrin;
using DataObjects::TypeDatabase;
using DataObjects::TypeDefinition;

// Checks hair and particle geometry objects through the two generic routes that the rest of the
// library uses: an entity's data block, addressed by property path, and the type definition looked
// up for a C++ type. The helper read serves the first route and typeOf the second. The tests write
// or build a value, pass it through one of these routes and compare it with literals.
// GroupRecorder stands in for a real serializer, so that the grouping a type writes can be
// compared as a string.
template <class T>
T read(const Entity& entity, const char16_t* path) {
    const GenericObject& data = *entity.getData();
    // The path is parsed by the same data object that is then read. A dotted path such as
    // "materialIds.single" reaches into a nested value.
    return data.getValue<T>(data.parseUnsafe(path));
}

// Several tests assert the returned pointer before using it, so a type without a definition ends
// the test there instead of crashing on the next line.
SharedPtr<TypeDefinition> typeOf(TypeIndex type) { return TypeDatabase::lookupNativeTypeDefinition(type); }

TEST(TintworkGeometryObjects, TypesAndDefaults) {
    const EntityHolder<HairObject> hair = HairObject::makeNew();
    const EntityHolder<ParticleObject> particles = ParticleObject::makeNew();
    EXPECT_EQ(hair->getGeometryType(), 1);
    EXPECT_EQ(particles->getGeometryType(), 4);
    // The temporaries live until the end of the full expression, so the pointer from text() stays
    // valid during the comparison.
    EXPECT_STREQ(String(hair->getClassName()).toUtf8('?').text(), "Pellam.Irrin.HairObject");
    EXPECT_STREQ(String(particles->getClassName()).toUtf8('?').text(), "Pellam.Irrin.ParticleObject");
    // The interface is looked up by name because an abstract class has no instance to ask.
    EXPECT_TRUE(EntityDatabase::getEntityClassInfo(u"Pellam.Irrin.IGeometryObject")->isAbstractEntity());

    EXPECT_FALSE(read<bool>(*hair, u"planeOnly"));
    EXPECT_FALSE(read<bool>(*hair, u"useRealWorldScale"));
    EXPECT_EQ(read<int32_t>(*hair, u"materialIds.single"), 0);
    // The default is the item numbered 2, not the zero item, so data that was merely zeroed would
    // fail here.
    EXPECT_EQ(read<ParticleObject::ShadingMode>(*particles, u"shadingMode"), ParticleObject::ShadingMode::Point);
    EXPECT_EQ(read<float>(*particles, u"pressureVariation"), 5.0f);

    const SharedPtr<TypeDefinition> mode = typeOf(TypeIndex::of<ParticleObject::ShadingMode>());
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode->getName().toUtf8('?').text(), "Pellam.Irrin.ParticleObject.ShadingMode");
}

TEST(TintworkGeometryObjects, MakeNewInstanceGivesDefaultsNotACopy) {
    const EntityHolder<ParticleObject> particles = ParticleObject::makeNew();
    // This refers to the entity's own data: the read through particles below sees what is written
    // here.
    GenericObject& data = *particles->getData();
    data.setValue<float>(1.5f, data.parseUnsafe(u"pressureVariation"));
    data.setValue<ParticleObject::ShadingMode>(ParticleObject::ShadingMode::Cellular, data.parseUnsafe(u"shadingMode"));
    EXPECT_EQ(int32_t(read<ParticleObject::ShadingMode>(*particles, u"shadingMode")), 1);
    // The holder is typed as plain Entity, which is enough because read goes by path. The new
    // object must show 5, not the 1.5 written above.
    const EntityHolder<Entity> fresh = particles->makeNewInstance();
    EXPECT_EQ(read<float>(*fresh, u"pressureVariation"), 5.0f);
}

TEST(TintworkGeometryObjects, ElementValueTypes) {
    // These are the constructor's defaults. NewListElementsAreZero shows that the type system
    // starts a strand at (0, 0) instead.
    EXPECT_EQ(HairStrand().first, -1);
    EXPECT_EQ(HairStrand().second, 0);
    const SharedPtr<TypeDefinition> strand = typeOf(TypeIndex::of<HairStrand>());
    const SharedPtr<TypeDefinition> vertex = typeOf(TypeIndex::of<HairPositionAndRadius>());
    const SharedPtr<TypeDefinition> particle = typeOf(TypeIndex::of<ParticleRecord>());
    ASSERT_TRUE(strand && vertex && particle);
    EXPECT_STREQ(vertex->getName().toUtf8('?').text(), "Pellam.Irrin.HairObject.PositionAndRadius");

    HairPositionAndRadius a{Float4(0, 0, 0, 1)};
    HairPositionAndRadius b{Float4(2, 4, 6, 3)};
    HairPositionAndRadius mid;
    float t = 0.5f;
    // Operands go in as bare addresses, result first and the factor last, so their order and C++
    // types must match the definition. Lane 1 gives 0 + (4 - 0) * 0.5 = 2 and lane 3 gives 1 + (3
    // - 1) * 0.5 = 2.
    vertex->performTernaryOperation(TypeDefinition::Operation::Lerp, &mid, &a, &b, &t);
    EXPECT_EQ(mid.value[1], 2.0f);
    EXPECT_EQ(mid.value[3], 2.0f) << "the radius is interpolated too";
    t = 1.0f;
    vertex->performTernaryOperation(TypeDefinition::Operation::Lerp, &mid, &a, &b, &t);
    EXPECT_TRUE(mid == b);

    ParticleRecord p{Float4(1, 2, 3, 4)};
    ParticleRecord q{Float4(1, 2, 3, 5)};
    EXPECT_FALSE(particle->areValuesEqual(&p, &q)) << "the fourth lane counts";

    bool less = false;
    // A strand is a pair of indices to the type system: each of these operations must throw with
    // exactly this text.
    const struct {
        TypeDefinition::Operation operation;
        const char* message;
    } refusals[] = {{TypeDefinition::Operation::Min, "Operator 'min' not supported!"},
                    {TypeDefinition::Operation::Less, "Operator '<' not supported!"},
                    {TypeDefinition::Operation::Lerp, "Operator 'lerp' not supported!"}};
    HairStrand s1, s2, s3;
    for (const auto& refusal : refusals) {
        try {
            // The call has to fit the operation: lerp takes three operands, and less writes a bool
            // where min writes a strand.
            if (refusal.operation == TypeDefinition::Operation::Lerp) {
                strand->performTernaryOperation(refusal.operation, &s3, &s1, &s2, &t);
            } else if (refusal.operation == TypeDefinition::Operation::Less) {
                strand->performBinaryOperation(refusal.operation, &less, &s1, &s2);
            } else {
                strand->performBinaryOperation(refusal.operation, &s3, &s1, &s2);
            }
            // Reached when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining operations are still tried.
            ADD_FAILURE() << refusal.message;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), refusal.message);
        }
    }
}

/// The group structure of what a type writes: "(" and ")" for groups (named
/// ones after their name), values as numbers.
class GroupRecorder final : public ISerializer {
public:
    std::string text;
    void enterGroup(const char* name) override {
        // A null name adds nothing, which is why an unnamed group appears as a bare "(".
        text += name ? std::string(name) : std::string();
        text += "(";
    }
    void enterBlock(const char* name) override { enterGroup(name); }
    // Lists and blocks are recorded just like groups and the list's count is dropped, so the text
    // cannot tell the three apart.
    void enterList(const char* name, int64_t) override { enterGroup(name); }
    void exitGroup(const char*, GroupType) override { text += ")"; }
    void serializeBool(bool value) override { text += value ? "true " : "false "; }
    // The trailing space separates neighbouring numbers and explains the "3 )" in the expected
    // strings. The second argument is left out of the text.
    void serializeInt(int64_t value, int32_t) override { text += std::to_string(value) + " "; }
    void serializeUInt(uint64_t value, int32_t) override { text += std::to_string(value) + " "; }
    void serializeFloat(double value, int32_t) override {
        text += NorixTest::generalText(value) + " ";
    }
    void serializeString(const char16_t*, int64_t) override { text += "text "; }
};

template <class T>
std::string groupsOf(const T& value) {
    GroupRecorder recorder;
    typeOf(TypeIndex::of<T>())->serializeValue(&value, recorder);
    return recorder.text;
}

// The element types' stored forms, inside the value's own group: a strand as
// two unnamed groups of one integer each, a vertex or particle as one unnamed
// group of four floats.
TEST(TintworkGeometryObjects, ElementStoredForms) {
    // The outer pair is the value's own group, followed by "(3 )" and "(-7 )" for the two
    // integers.
    EXPECT_EQ(groupsOf(HairStrand{3, -7}), "((3 )(-7 ))");
    EXPECT_EQ(groupsOf(HairPositionAndRadius{Float4(1, 2.5f, -3, 0.25f)}), "((1 2.5 -3 0.25 ))");
    EXPECT_EQ(groupsOf(ParticleRecord{Float4(0, 0, 0, 1)}), "((0 0 0 1 ))");
    HairStrand strand;
    // Reading needs no parentheses: the plain text form is just the numbers separated by spaces.
    SimpleTextDeserializer strandText{String(u"12 34")};
    typeOf(TypeIndex::of<HairStrand>())->deserializeValue(&strand, strandText);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(strand, (HairStrand{12, 34}));
    HairPositionAndRadius vertex;
    SimpleTextDeserializer vertexText{String(u"4 5 6 0.5")};
    typeOf(TypeIndex::of<HairPositionAndRadius>())->deserializeValue(&vertex, vertexText);
    EXPECT_TRUE(vertex == (HairPositionAndRadius{Float4(4, 5, 6, 0.5f)}));
}

// A new list element made by the type system is all zero bytes: a strand
// (0, 0), not its constructor's (-1, 0); a vertex or particle the zero vector.
TEST(TintworkGeometryObjects, NewListElementsAreZero) {
    const EntityHolder<HairObject> hair = HairObject::makeNew();
    GenericObject& data = *hair->getData();
    HairStrandList strands = data.getValue<HairStrandList>(data.parseUnsafe(u"strands"));
    strands.list.resize(2);
    // The grown list is written back and then fetched again, so the check covers what the data
    // block holds and not the local list.
    data.setValue<HairStrandList>(strands, data.parseUnsafe(u"strands"));
    const HairStrandList read = data.getValue<HairStrandList>(data.parseUnsafe(u"strands"));
    ASSERT_EQ(read.list.getCount(), 2);
    for (int64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(*static_cast<const HairStrand*>(read.list.getElement(i)), (HairStrand{0, 0})) << i;
    }
    // Starting from 5 and 6 shows that the call really overwrites the value.
    HairStrand made{5, 6};
    typeOf(TypeIndex::of<HairStrand>())->constructDefaultValue(&made);
    EXPECT_EQ(made, (HairStrand{0, 0}));
    ParticleRecord particle{Float4(1, 2, 3, 4)};
    typeOf(TypeIndex::of<ParticleRecord>())->constructDefaultValue(&particle);
    EXPECT_TRUE(particle == ParticleRecord{Float4(0, 0, 0, 0)});
}

// The shading mode is stored and read by its item name.
TEST(TintworkGeometryObjects, ShadingModeByName) {
    const SharedPtr<TypeDefinition> mode = typeOf(TypeIndex::of<ParticleObject::ShadingMode>());
    ASSERT_TRUE(mode);
    const struct {
        const char16_t* name;
        int32_t value;
    } items[] = {{u"sphere", 0}, {u"cellular", 1}, {u"point", 2}};
    for (const auto& item : items) {
        // Starting at Point means that "sphere" and "cellular" can pass only if the text was
        // really read.
        ParticleObject::ShadingMode read = ParticleObject::ShadingMode::Point;
        SimpleTextDeserializer text{String(item.name)};
        mode->deserializeValue(&read, text);
        EXPECT_EQ(int32_t(read), item.value) << String(item.name).toUtf8('?').text();
        const auto written = ParticleObject::ShadingMode(item.value);
        // Variable names are switched on, yet the expected output is the bare item name.
        SimpleTextSerializer out(u" ", SimpleTextSerializer::VariableNames::Include);
        mode->serializeValue(&written, out);
        EXPECT_EQ(out.getResult(), String(item.name));
    }
}

} // namespace
