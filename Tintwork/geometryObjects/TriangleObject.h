#pragma once
// The triangle mesh of a hit object, as the host describes it: motion-blur
// snapshots of vertex positions and normals, mapping channels, triangles
// (three vertex and three normal indices each), per-triangle edge
// visibility, smoothing groups, material ids and the real-world-scale flag.
// The host fills the data object by key; maps read it through getMesh,
// which checks every index before a reader can use it.

#include <cstdint>
#include <mutex>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/utility/CallbackList.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/TriangleRecords.h"

namespace Norix::Irrin {

class TriangleMesh;

/// The element records of the mesh data (registered with the library's
/// value types).
using IndexTriple = IntTriple;
using TriangleRecord = MeshTriangle;
using TriangleEdgeVisibility = MeshEdgeVisibility;
using TriangleList = MeshTriangleList;
using EdgeVisibilityList = MeshEdgeVisibilityList;

struct CompressedNormalList {
    DataObjects::ListObject list;
};
struct IndexTripleList {
    DataObjects::ListObject list;
};
struct UInt32List {
    DataObjects::ListObject list;
};

} // namespace Norix::Irrin

namespace Norix::DataObjects {
TINTWORK_VALUE_LIST(Irrin::CompressedNormalList, CompressedNormal);
TINTWORK_VALUE_LIST(Irrin::IndexTripleList, Irrin::IndexTriple);
TINTWORK_VALUE_LIST(Irrin::UInt32List, uint32_t);
} // namespace Norix::DataObjects

namespace Norix::Irrin {

struct TriangleMbSnapshot : DataObjects::ObjectDeclaration<TriangleMbSnapshot> {
    DataObjects::PropertyDeclaration<CompressedPosList> vertices{"vertices"};
    DataObjects::PropertyDeclaration<CompressedNormalList> normals{"normals"};
};
struct TriangleMappingChannel : DataObjects::ObjectDeclaration<TriangleMappingChannel> {
    DataObjects::PropertyDeclaration<CompressedPosList> vertices{"vertices"};
    DataObjects::PropertyDeclaration<IndexTripleList> indices{"indices"};
};
struct TriangleMbSnapshotList {
    DataObjects::ListObject list;
};
struct TriangleMappingChannelList {
    DataObjects::ListObject list;
};

} // namespace Norix::Irrin

namespace Norix::DataObjects {
TINTWORK_RECORD_LIST(Irrin::TriangleMbSnapshotList, Irrin::TriangleMbSnapshot);
TINTWORK_RECORD_LIST(Irrin::TriangleMappingChannelList, Irrin::TriangleMappingChannel);
} // namespace Norix::DataObjects

namespace Norix::Irrin {

class TINTWORK_API TriangleObject : public IGeometryObject {
public:
    using Triangle = TriangleRecord;
    using EdgeVisibility = TriangleEdgeVisibility;
    using MbSnapshot = TriangleMbSnapshot;
    using MappingChannel = TriangleMappingChannel;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<TriangleMbSnapshotList> mbSnapshots{"mbSnapshots"};
        DataObjects::PropertyDeclaration<TriangleMappingChannelList> mappingChannels{"mappingChannels"};
        DataObjects::PropertyDeclaration<TriangleList> triangles{"triangles"};
        DataObjects::PropertyDeclaration<EdgeVisibilityList> edgeVisibility{"edgeVisibility"};
        DataObjects::PropertyDeclaration<UInt32List> smoothingGroups{"smoothingGroups"};
        DataObjects::ObjectPropertyDeclaration<MaterialIds> materialIds{"materialIds"};
        DataObjects::PropertyDeclaration<bool> useRealWorldScale{"useRealWorldScale", false};
    };

    TriangleObject();
    ~TriangleObject() override;

    static EntityHolder<TriangleObject> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;
    int32_t getGeometryType() const override { return 0; }

    /// The triangles, edge visibility and first snapshot as they are now,
    /// read once and kept until the data changes. Safe from any thread.
    SharedPtr<const TriangleMesh> getMesh() const;

private:
    mutable std::mutex m_meshLock;
    mutable SharedPtr<const TriangleMesh> m_mesh;
    CallbackLifetime m_dataObserver;
};

} // namespace Norix::Irrin
