// The value types of entity handles: "handle" (EntityHandle) and the set of
// handles (FlatSet<EntityHandle>, under its canonical name), registered with
// the library's value types at start-up. The set of handles heads the group
// of the library's types registered under their canonical names, which is
// queued here, where all of its types are known.

#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "NorixLib/model/entities/EntityHandle.h"
#include "NorixLib/model/entities/SerializationScopes.h"

namespace Norix::DataObjects {

namespace Detail {
struct EntityHandleLess {
    bool operator()(const EntityHandle& a, const EntityHandle& b) const noexcept { return a < b; }
};
} // namespace Detail

/// Ordered by normalized tag, then value; equality ignores the entity.
template <>
struct ValueOperations<EntityHandle> : OrderedValueOperations<EntityHandle, Detail::EntityHandleLess> {};

/// Equal when of one size and equal pair by pair; written as an unnamed list
/// of "item" handles, read back sorted with repeats dropped.
template <>
struct ValueOperations<EntityHandleSet> : DefaultValueOperations<EntityHandleSet> {
    static bool equal(const EntityHandleSet& a, const EntityHandleSet& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (int32_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) {
                return false;
            }
        }
        return true;
    }
    static void serialize(ISerializer& serializer, const EntityHandleSet& set) {
        serializer.enterList(nullptr, set.size());
        SerializationVisitor visitor(serializer);
        for (const EntityHandle& handle : set) {
            visitor.namedValue("item", const_cast<EntityHandle&>(handle));
        }
        serializer.exitGroup(nullptr, ISerializer::GroupType::List);
    }
    static void deserialize(IDeserializer& deserializer, EntityHandleSet& set) {
        set.clear();
        // The stored count only bounds the loop: every item must be present
        // in the data, and nothing is reserved for it.
        const int32_t count = deserializer.enterList(nullptr);
        SerializationVisitor visitor(deserializer);
        for (int32_t read = 0; count >= 0 ? read < count : !deserializer.isEndOfGroup(nullptr); ++read) {
            EntityHandle handle;
            visitor.namedValue("item", handle);
            set.insert(std::move(handle));
        }
        deserializer.exitGroup(nullptr, IDeserializer::GroupType::List);
    }
};

namespace {

const TypeRegistration<EntityHandle> g_handle(String(u"handle"));
// Queued in this order; at unload removed in reverse, the set of handles last.
const Detail::CanonicalNameRegistrations<EntityHandleSet, MemoryDataSourceBuffer, TriangleGeometry, SampleInterpolation,
                                         FloatToColorMapping, ColorGradient, ColorGradient::ControlPoint, Curves, Curve,
                                         BoundingBox<Pos>, BoundingBox<Vector2>, Optional<String>, Optional<float>,
                                         Optional<uint32_t>, Optional<int32_t>>
    g_canonicalNameTypes;

} // namespace
} // namespace Norix::DataObjects
