// Arbitrary bytes as a stored undo action (binary), read through
// UndoAction::deserializeAction with a loader that names one of two graph
// nodes by a byte and reads each snapshot as the node's data; what reads is
// undone, redone and written again. A clear Exception is the expected
// answer to bad data; a crash, a hang, a huge allocation or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>

#include "ModelFuzzSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/testing/LinearUndoManager.h"

using namespace Norix;
using NorixTest::GraphNode;

namespace {

SharedPtr<NorixTest::LinearUndoManager> g_manager;
EntityHolder<Entity> g_nodes[2];

class Loader final : public IUndoLoader {
public:
    EntityHolder<Entity> loadEntity(IDeserializer& deserializer) const override {
        const uint64_t index = deserializer.deserializeUInt(1);
        return index < 2 ? g_nodes[index] : EntityHolder<Entity>();
    }
    DataObjects::ValueObject::Snapshot loadSnapshot(IDeserializer& deserializer) const override {
        DataObjects::ValueObject value{SharedPtr<DataObjects::TypeDefinition>(GraphNode::dataType)};
        value.deserialize(deserializer, DataObjects::ValueObject::SerializationFlag::OmitType);
        return value.takeSnapshot();
    }
};

class Saver final : public IUndoSaver {
public:
    void saveEntity(ISerializer& serializer, const EntityHolder<Entity>& entity) const override {
        serializer.serializeUInt(entity.get() == g_nodes[1].get() ? 1 : 0, 1);
    }
    void saveSnapshot(ISerializer& serializer, const DataObjects::ValueObject::Snapshot& snapshot,
                      const GenericObject*) const override {
        DataObjects::ValueObject(snapshot.type, snapshot.holder).serialize(serializer, DataObjects::ValueObject::SerializationFlag::OmitType);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NorixFuzz::startLibrary();
    g_manager = NorixTest::LinearUndoManager::make();
    g_nodes[0] = EntityHolder<Entity>(GraphNode::make(u"a", 1));
    g_nodes[1] = EntityHolder<Entity>(GraphNode::make(u"b", 2));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    UndoAction action(String(), *g_manager);
    try {
        Io::MemoryInputStream in(data, int64_t(size));
        BinaryDeserializer deserializer(in, int64_t(size));
        action.deserializeAction(deserializer, Loader());
        action.undo();
        action.redo();
        Io::ArrayOutputStream out;
        BinarySerializer serializer(out);
        action.serializeAction(serializer, Saver());
    } catch (const Exception&) {
    }
    // Stored data may hold references: the nodes start each run without any.
    for (const EntityHolder<Entity>& node : g_nodes) static_cast<GraphNode&>(*node).data().resetValue();
    return 0;
}
