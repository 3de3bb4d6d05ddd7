/*
 * Registers the triangle object's class, data and record types with the host, and builds its mesh
 * on demand. getMesh makes the mesh from the data object on the first call and keeps it, while an
 * observer set up in the constructor drops it on any data change, so the next call builds it
 * again. Both sides take m_meshLock before they touch the kept pointer.
 */
#include "Tintwork/geometryObjects/TriangleObject.h"

#include <functional>

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/NamedObjectRegistration.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"

namespace Norix::Irrin {
namespace {

using DataObjects::ObjectRegistration;

// Records of the class, named after it.
const Tintwork::NamedObjectRegistration<TriangleMbSnapshot> g_snapshot(u"Pellam.Irrin.TriangleObject.MbSnapshot");
const Tintwork::NamedObjectRegistration<TriangleMappingChannel> g_mappingChannel(
    u"Pellam.Irrin.TriangleObject.MappingChannel");
const ObjectRegistration<TriangleObject::Data> g_data;

const StringView g_triangleName = Tintwork::registerEntityClass<TriangleObject>(&TriangleObject::makeNew);

} // namespace

TriangleObject::TriangleObject() {
    // Any change of the data drops the mesh read from it; the observer lives
    // in this entity's data object and is removed before the data goes.
    m_dataObserver = addObserver(
        [this] {
            // A change may arrive while another thread is inside getMesh, hence the same lock.
            // Only this object's reference is dropped: a reader still holding the old mesh keeps
            // it alive through its own shared pointer.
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
    // The lock stays held during the build, so threads that arrive together wait and share one
    // mesh instead of each building their own.
    const std::lock_guard<std::mutex> lock(m_meshLock);
    if (!m_mesh) {
        const GenericObject* data = getData();
        if (data == nullptr) {
            // Without a data object the mesh is read from a default Data value, so callers get a
            // mesh rather than a null pointer.
            static const GenericObject empty = DeclaredData::makeValue<Data>();
            m_mesh = makeSharedPtr<const TriangleMesh>(empty);
        } else {
            m_mesh = makeSharedPtr<const TriangleMesh>(*data);
        }
    }
    return m_mesh;
}

} // namespace Norix::Irrin
