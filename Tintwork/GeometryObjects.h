#pragma once
// The hair and particle geometry entities, under the abstract base of the
// library's geometry objects. They compute nothing: their content is their
// data object (strands, motion-blur snapshots, particles, mapping channels
// and a few settings), which the host fills by key through the data-object
// system. The element records are value types of the library.

#include <cstdint>

#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/Export.h"

namespace Norix::Irrin {

class TINTWORK_API IGeometryObject : public Entity {
public:
    /// 0 triangle mesh, 1 hair, 2 sphere, 4 particles.
    virtual int32_t getGeometryType() const = 0;
    bool shouldTrackChildren() const override { return true; }
};

/// A hair vertex position (x, y, z) and the radius there.
struct HairPositionAndRadius {
    Float4 value;
    bool operator==(const HairPositionAndRadius& other) const { return value == other.value; }
};
/// Two integers whose meaning the host gives them.
struct HairStrand {
    int32_t first = -1;
    int32_t second = 0;
    bool operator==(const HairStrand&) const = default;
};
/// A particle: four floats whose meaning the host gives them.
struct ParticleRecord {
    Float4 value;
    bool operator==(const ParticleRecord& other) const { return value == other.value; }
};

TINTWORK_API void defineSerialization(SerializationVisitor& visitor, HairPositionAndRadius& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, HairStrand& value);
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, ParticleRecord& value);

/// Native list types of the geometry data; each registers its list type on
/// first use, over its element's definition (TINTWORK_VALUE_LIST and
/// TINTWORK_RECORD_LIST below declare further ones).
struct Int32List {
    DataObjects::ListObject list;
};
struct HairVertexList {
    DataObjects::ListObject list;
};
/// Compact positions (hair uvw, mesh vertices and mapping coordinates).
struct CompressedPosList {
    DataObjects::ListObject list;
};
struct HairStrandList {
    DataObjects::ListObject list;
};
struct ParticleList {
    DataObjects::ListObject list;
};

} // namespace Norix::Irrin

namespace Norix::DataObjects {

namespace Detail {
/// Registers the list type over the element's registered value type.
TINTWORK_API bool registerValueList(TypeIndex element, TypeIndex list);
/// Registers the record first (a list may be declared before it is).
TINTWORK_API bool registerRecordList(bool (*registerRecord)(), TypeIndex record, TypeIndex list);
} // namespace Detail

#define TINTWORK_VALUE_LIST(List, Element)                                                                 \
    template <>                                                                                           \
    struct DeclaredTypeRegistration<List> {                                                               \
        static bool registerType() {                                                                      \
            return Detail::registerValueList(TypeIndex::of<Element>(), TypeIndex::of<List>());            \
        }                                                                                                 \
        static constexpr TypeRegistrationFunction function = &registerType;                               \
    }
#define TINTWORK_RECORD_LIST(List, Record)                                                                \
    template <>                                                                                           \
    struct DeclaredTypeRegistration<List> {                                                               \
        static bool registerType() {                                                                      \
            return Detail::registerRecordList(&Detail::registerObjectType<Record>, TypeIndex::of<Record>(), \
                                              TypeIndex::of<List>());                                     \
        }                                                                                                 \
        static constexpr TypeRegistrationFunction function = &registerType;                               \
    }

TINTWORK_VALUE_LIST(Irrin::Int32List, int32_t);
TINTWORK_VALUE_LIST(Irrin::HairVertexList, Irrin::HairPositionAndRadius);
TINTWORK_VALUE_LIST(Irrin::CompressedPosList, CompressedPos);
TINTWORK_VALUE_LIST(Irrin::HairStrandList, Irrin::HairStrand);
TINTWORK_VALUE_LIST(Irrin::ParticleList, Irrin::ParticleRecord);

} // namespace Norix::DataObjects

namespace Norix::Irrin {

/// The material ids of a geometry object: one for all, or one per primitive.
struct MaterialIds : DataObjects::ObjectDeclaration<MaterialIds> {
    DataObjects::PropertyDeclaration<int32_t> single{"single", 0};
    DataObjects::PropertyDeclaration<Int32List> perPrimitive{"perPrimitive"};
};
struct HairMbSnapshot : DataObjects::ObjectDeclaration<HairMbSnapshot> {
    DataObjects::PropertyDeclaration<HairVertexList> vertices{"vertices"};
};
struct HairMappingChannel : DataObjects::ObjectDeclaration<HairMappingChannel> {
    DataObjects::PropertyDeclaration<CompressedPosList> vertices{"vertices"};
    DataObjects::PropertyDeclaration<Int32List> firstVertexIndices{"firstVertexIndices"};
};
struct ParticleMbSnapshot : DataObjects::ObjectDeclaration<ParticleMbSnapshot> {
    DataObjects::PropertyDeclaration<ParticleList> particles{"particles"};
};
struct HairMbSnapshotList {
    DataObjects::ListObject list;
};
struct HairMappingChannelList {
    DataObjects::ListObject list;
};
struct ParticleMbSnapshotList {
    DataObjects::ListObject list;
};

} // namespace Norix::Irrin

namespace Norix::DataObjects {
TINTWORK_RECORD_LIST(Irrin::HairMbSnapshotList, Irrin::HairMbSnapshot);
TINTWORK_RECORD_LIST(Irrin::HairMappingChannelList, Irrin::HairMappingChannel);
TINTWORK_RECORD_LIST(Irrin::ParticleMbSnapshotList, Irrin::ParticleMbSnapshot);
} // namespace Norix::DataObjects

namespace Norix::Irrin {

class TINTWORK_API HairObject : public IGeometryObject {
public:
    using PositionAndRadius = HairPositionAndRadius;
    using Strand = HairStrand;
    using MbSnapshot = HairMbSnapshot;
    using MappingChannel = HairMappingChannel;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<HairMbSnapshotList> mbSnapshots{"mbSnapshots"};
        DataObjects::PropertyDeclaration<HairStrandList> strands{"strands"};
        DataObjects::PropertyDeclaration<HairMappingChannelList> mappingChannels{"mappingChannels"};
        DataObjects::PropertyDeclaration<bool> planeOnly{"planeOnly", false};
        DataObjects::ObjectPropertyDeclaration<MaterialIds> materialIds{"materialIds"};
        DataObjects::PropertyDeclaration<bool> useRealWorldScale{"useRealWorldScale", false};
    };

    static EntityHolder<HairObject> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;
    int32_t getGeometryType() const override { return 1; }
};

class TINTWORK_API ParticleObject : public IGeometryObject {
public:
    /// Item names "sphere", "cellular", "point".
    enum class ShadingMode : int32_t { Sphere = 0, Cellular = 1, Point = 2 };
    using Particle = ParticleRecord;
    using MbSnapshot = ParticleMbSnapshot;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ParticleMbSnapshotList> mbSnapshots{"mbSnapshots"};
        DataObjects::PropertyDeclaration<ShadingMode> shadingMode{"shadingMode", ShadingMode::Point};
        DataObjects::PropertyDeclaration<float> pressureVariation{"pressureVariation", 5.0f};
        DataObjects::ObjectPropertyDeclaration<MaterialIds> materialIds{"materialIds"};
    };

    static EntityHolder<ParticleObject> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;
    int32_t getGeometryType() const override { return 4; }
};

} // namespace Norix::Irrin
