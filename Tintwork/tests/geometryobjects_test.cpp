// Hair and particle geometry objects: geometry types, the defaults of their
// data, the shading-mode enumeration, the element value types' defaults,
// equality, interpolation and refused operations, and fresh instances.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/GeometryObjects.h"

namespace {

using namespace Norix;
using namespace Norix::Irrin;
using DataObjects::TypeDatabase;
using DataObjects::TypeDefinition;

template <class T>
T read(const Entity& entity, const char16_t* path) {
    const GenericObject& data = *entity.getData();
    return data.getValue<T>(data.parseUnsafe(path));
}

SharedPtr<TypeDefinition> typeOf(TypeIndex type) { return TypeDatabase::lookupNativeTypeDefinition(type); }

TEST(TintworkGeometryObjects, TypesAndDefaults) {
    const EntityHolder<HairObject> hair = HairObject::makeNew();
    const EntityHolder<ParticleObject> particles = ParticleObject::makeNew();
    EXPECT_EQ(hair->getGeometryType(), 1);
    EXPECT_EQ(particles->getGeometryType(), 4);
    EXPECT_STREQ(String(hair->getClassName()).toUtf8('?').text(), "Pellam.Irrin.HairObject");
    EXPECT_STREQ(String(particles->getClassName()).toUtf8('?').text(), "Pellam.Irrin.ParticleObject");
    EXPECT_TRUE(EntityDatabase::getEntityClassInfo(u"Pellam.Irrin.IGeometryObject")->isAbstractEntity());

    EXPECT_FALSE(read<bool>(*hair, u"planeOnly"));
    EXPECT_FALSE(read<bool>(*hair, u"useRealWorldScale"));
    EXPECT_EQ(read<int32_t>(*hair, u"materialIds.single"), 0);
    EXPECT_EQ(read<ParticleObject::ShadingMode>(*particles, u"shadingMode"), ParticleObject::ShadingMode::Point);
    EXPECT_EQ(read<float>(*particles, u"pressureVariation"), 5.0f);

    const SharedPtr<TypeDefinition> mode = typeOf(TypeIndex::of<ParticleObject::ShadingMode>());
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode->getName().toUtf8('?').text(), "Pellam.Irrin.ParticleObject.ShadingMode");
}

TEST(TintworkGeometryObjects, MakeNewInstanceGivesDefaultsNotACopy) {
    const EntityHolder<ParticleObject> particles = ParticleObject::makeNew();
    GenericObject& data = *particles->getData();
    data.setValue<float>(1.5f, data.parseUnsafe(u"pressureVariation"));
    data.setValue<ParticleObject::ShadingMode>(ParticleObject::ShadingMode::Cellular, data.parseUnsafe(u"shadingMode"));
    EXPECT_EQ(int32_t(read<ParticleObject::ShadingMode>(*particles, u"shadingMode")), 1);
    const EntityHolder<Entity> fresh = particles->makeNewInstance();
    EXPECT_EQ(read<float>(*fresh, u"pressureVariation"), 5.0f);
}

TEST(TintworkGeometryObjects, ElementValueTypes) {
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
    const struct {
        TypeDefinition::Operation operation;
        const char* message;
    } refusals[] = {{TypeDefinition::Operation::Min, "Operator 'min' not supported!"},
                    {TypeDefinition::Operation::Less, "Operator '<' not supported!"},
                    {TypeDefinition::Operation::Lerp, "Operator 'lerp' not supported!"}};
    HairStrand s1, s2, s3;
    for (const auto& refusal : refusals) {
        try {
            if (refusal.operation == TypeDefinition::Operation::Lerp) {
                strand->performTernaryOperation(refusal.operation, &s3, &s1, &s2, &t);
            } else if (refusal.operation == TypeDefinition::Operation::Less) {
                strand->performBinaryOperation(refusal.operation, &less, &s1, &s2);
            } else {
                strand->performBinaryOperation(refusal.operation, &s3, &s1, &s2);
            }
            ADD_FAILURE() << refusal.message;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), refusal.message);
        }
    }
}

} // namespace
