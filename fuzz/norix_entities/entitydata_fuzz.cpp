// Arbitrary bytes as a root reference and an entity data stream (binary or
// XML, chosen by the first byte), read through the library's reference
// loader into graph nodes. A clear Exception is the expected answer to bad
// data; a crash, a hang, a huge allocation or a sanitizer report is a
// finding. What was read is walked (nodes, cycle check) and released; the
// entities the loader made are recorded by its factory, so that their strong
// cycles can be broken before they go, also after a failed read.

#include <cstddef>
#include <cstdint>

#include "EntityFuzzSupport.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/testing/EntityGraph.h"

using namespace Norix;
using NorixTest::GraphNode;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    GraphNode::setUp();
    return 0;
}

namespace {

EntityHolder<Entity> readStream(IDeserializer& deserializer, EntityReferenceLoader& loader) {
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    deserializer.enterGroup("main");
    EntityHolder<Entity> root = Detail::deserializeEntityReference(deserializer, NorixFuzz::rootReference());
    deserializer.exitGroup("main", IDeserializer::GroupType::Group);
    deserializer.enterGroup("entities");
    loader.deserializeReferencedEntities(deserializer, TaskProgress());
    deserializer.exitGroup("entities", IDeserializer::GroupType::Group);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) {
        return 0;
    }
    const uint8_t mode = data[0];
    ++data;
    --size;
    Stack<EntityHolder<Entity>> made;
    {
        EntityReferenceLoader loader([&made](StringView className) {
            made.push(Entity::makeEntityByClassNameImpl(className, EntityClassInfo::root()));
            return made.back();
        });
        try {
            Io::MemoryInputStream in(data, int64_t(size));
            EntityHolder<Entity> root;
            if (mode % 2 == 0) {
                BinaryDeserializer deserializer(in, int64_t(size));
                root = readStream(deserializer, loader);
            } else {
                XmlDeserializer deserializer(in);
                root = readStream(deserializer, loader);
            }
            const EntityHolder<Entity> roots[] = {root};
            getAllEntityReferences(roots);
            try {
                detectEntityGraphCycles(root);
            } catch (const Exception&) {
            }
        } catch (const Exception&) {
        }
    }
    for (const EntityHolder<Entity>& entity : made) {
        if (auto* node = dynamic_cast<GraphNode*>(entity.get())) {
            node->data().resetValue();
        }
    }
    return 0;
}
