#include "Tintwork/geometryObjects/TriangleObject.h"

#include <functional>

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"

namespace Norix::DataObjects {

template <>
struct ValueOperations<Irrin::TriangleRecord> : DefaultValueOperations<Irrin::TriangleRecord> {};
template <>
struct ValueOperations<Irrin::TriangleEdgeVisibility> : DefaultValueOperations<Irrin::TriangleEdgeVisibility> {};
/// Ordered element by element from the first, as signed integers.
template <>
struct ValueOperations<Irrin::IndexTriple> : OrderedValueOperations<Irrin::IndexTriple, std::less<>> {};

} // namespace Norix::DataObjects

namespace Norix {

void defineSerialization(SerializationVisitor& visitor, Irrin::IndexTriple& value) {
    for (int32_t& item : value) {
        visitor.namedValue(u"item", item);
    }
}

} // namespace Norix

namespace Norix::Irrin {
namespace {

using DataObjects::ObjectRegistration;
using DataObjects::TypeRegistration;

// The index triple under its canonical name, with its all-zero default; the
// two records without a stored default, so the type system's default of each
// is all zero bytes, whatever their own constructors make.
const TypeRegistration<IndexTriple> g_indexTriple(IndexTriple{0, 0, 0});
const TypeRegistration<TriangleEdgeVisibility> g_edgeVisibility(String(u"Pellam.Irrin.TriangleObject.EdgeVisibility"));
const TypeRegistration<TriangleRecord> g_triangle(String(u"Pellam.Irrin.TriangleObject.Triangle"));

const ObjectRegistration<TriangleMbSnapshot> g_snapshot;
const ObjectRegistration<TriangleMappingChannel> g_mappingChannel;
const ObjectRegistration<TriangleObject::Data> g_data;

const StringView g_triangleName = Tintwork::registerEntityClass<TriangleObject>(&TriangleObject::makeNew);

} // namespace

void defineSerialization(SerializationVisitor& visitor, TriangleRecord& value) {
    visitor.namedValue(nullptr, value.vertices);
    visitor.namedValue(nullptr, value.normals);
}

void defineSerialization(SerializationVisitor& visitor, TriangleEdgeVisibility& value) {
    visitor.namedValue(nullptr, value.bits);
}

TriangleObject::TriangleObject() {
    // Any change of the data drops the mesh read from it; the observer lives
    // in this entity's data object and is removed before the data goes.
    m_dataObserver = addObserver(
        [this] {
            const std::lock_guard<std::mutex> lock(m_meshLock);
            m_mesh = SharedPtr<const TriangleMesh>();
        },
        Observe::AllChanges);
}

TriangleObject::~TriangleObject() = default;

EntityHolder<TriangleObject> TriangleObject::makeNew() {
    return Entity::create<TriangleObject>(&DeclaredData::makeData<Data>);
}

StringView TriangleObject::getClassName() const { return g_triangleName; }

EntityHolder<Entity> TriangleObject::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

SharedPtr<const TriangleMesh> TriangleObject::getMesh() const {
    const std::lock_guard<std::mutex> lock(m_meshLock);
    if (!m_mesh) {
        const GenericObject* data = getData();
        if (data == nullptr) {
            static const GenericObject empty = DeclaredData::makeValue<Data>();
            m_mesh = makeSharedPtr<const TriangleMesh>(empty);
        } else {
            m_mesh = makeSharedPtr<const TriangleMesh>(*data);
        }
    }
    return m_mesh;
}

} // namespace Norix::Irrin
