// Seeds of norix_entities_entitydata_fuzz: a small graph (a diamond with a
// weak link back and a shared child) written as a root reference and the
// entity data stream, in binary and in XML.
//   norix_entities_seeds OUTPUT_FOLDER

#include <cstdio>
#include <string>

#include "EntityFuzzSupport.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/testing/EntityGraph.h"

using namespace Norix;
using NorixTest::GraphNode;

namespace {

void writeSeed(const std::string& path, char mode, const Io::ArrayOutputStream& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fputc(mode, out);
    std::fwrite(bytes.data().data(), 1, bytes.data().size(), out);
    std::fclose(out);
}

// The root reference in a group "main", the stream in a group "entities"
// (in XML each its own element, the stream's version an attribute of it).
void writeGraph(ISerializer& serializer, const EntityHolder<Entity>& root) {
    EntityReferenceSaver saver;
    serializer.contexts().attach<IEntityReferenceSaver>(&saver);
    serializer.enterGroup("main");
    Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(root), NorixFuzz::rootReference());
    serializer.exitGroup("main", ISerializer::GroupType::Group);
    serializer.enterGroup("entities");
    saver.serializeReferencedEntities(serializer, TaskProgress());
    serializer.exitGroup("entities", ISerializer::GroupType::Group);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norix_entities_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    Lib::startup();
    GraphNode::setUp();
    {
        const EntityHolder<Entity> a(GraphNode::make(u"a", 1));
        const EntityHolder<Entity> b(GraphNode::make(u"b", 2));
        const EntityHolder<Entity> c(GraphNode::make(u"c", 3));
        const EntityHolder<Entity> d(GraphNode::make(u"d", 4));
        static_cast<GraphNode&>(*a).appendChild(b);
        static_cast<GraphNode&>(*a).appendChild(c);
        static_cast<GraphNode&>(*b).appendChild(d);
        static_cast<GraphNode&>(*c).appendChild(d);
        static_cast<GraphNode&>(*d).setLink(a);
        const std::string folder = argv[1];
        {
            Io::ArrayOutputStream bytes;
            {
                BinarySerializer serializer(bytes);
                writeGraph(serializer, a);
            }
            writeSeed(folder + "/diamond_binary", 0, bytes);
        }
        {
            Io::ArrayOutputStream bytes;
            {
                XmlSerializer serializer(bytes, String(u"model"));
                writeGraph(serializer, a);
                serializer.finalize();
            }
            writeSeed(folder + "/diamond_xml", 1, bytes);
        }
    }
    Lib::shutdown();
    return 0;
}
