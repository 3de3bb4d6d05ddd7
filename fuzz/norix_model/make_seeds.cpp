// Seeds of the model fuzz targets: a small graph (a diamond with a weak
// link back to the root) saved as a binary model, plain and deflated, and as
// an XML model whose files are packed into one input; written into the
// folder given as the argument.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ModelFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/testing/LinearUndoManager.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/model/io/ModelXmlContainer.h"

using namespace Norix;
using NorixTest::GraphNode;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The feature is added before the container is opened for writing. The entity goes into the stream
// "root", the name readModel asks for, and finalize completes the model before the caller reads
// the files back.
void save(ModelContainer& container, const EntityHolder<Entity>& root) {
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    ModelWriter writer = container.openForWriting(Io::ContentType(String(u"application/x-seed")), 1);
    writer.serializeToStream<Entity>(Io::Path(String(u"root")), EntityHolder<const Entity>(root));
    writer.finalize();
}

// An action that changed both nodes once, in the undo fuzz target's form.
void writeUndoSeed(const std::string& out, const EntityHolder<Entity>& a, const EntityHolder<Entity>& b) {
    // Tracking starts at a and before the changes; b is reached as a's child. After the commit the
    // action is at the front of the history and is written in the form the undo target's Loader
    // reads.
    const SharedPtr<NorixTest::LinearUndoManager> manager = NorixTest::LinearUndoManager::make();
    manager->trackEntityGraph(a);
    {
        Detail::ActionHolder action = manager->createAction(String(u"seed"));
        static_cast<GraphNode&>(*a).setValue(10);
        static_cast<GraphNode&>(*b).setValue(20);
        action.commit();
    }
    struct Saver final : IUndoSaver {
        const Entity* second;
        void saveEntity(ISerializer& serializer, const EntityHolder<Entity>& entity) const override {
            // Same encoding as the undo target's index: 1 for b, 0 for any other entity.
            serializer.serializeUInt(entity.get() == second ? 1 : 0, 1);
        }
        void saveSnapshot(ISerializer& serializer, const DataObjects::ValueObject::Snapshot& snapshot,
                          const GenericObject*) const override {
            // The type is omitted because the loader supplies GraphNode::dataType itself.
            DataObjects::ValueObject(snapshot.type, snapshot.holder)
                .serialize(serializer, DataObjects::ValueObject::SerializationFlag::OmitType);
        }
    } saver;
    saver.second = b.get();
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        manager->history().front()->serializeAction(serializer, saver);
    }
    const ArrayView<const std::byte> data = bytes.data();
    std::ofstream(out + "/undo_action", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string out = argv[1];
    NorixFuzz::startLibrary();
    {
        // The block makes the holders go before Lib::shutdown.
        const EntityHolder<Entity> a(GraphNode::make(u"a", 1)), b(GraphNode::make(u"b", 2)),
            c(GraphNode::make(u"c", 3)), d(GraphNode::make(u"d", 4));
        static_cast<GraphNode&>(*a).appendChild(b);
        static_cast<GraphNode&>(*a).appendChild(c);
        static_cast<GraphNode&>(*b).appendChild(d);
        static_cast<GraphNode&>(*c).appendChild(d);
        static_cast<GraphNode&>(*d).setLink(a);
        // The process id keeps the work folders of parallel runs apart.
        const std::string work = (std::filesystem::temp_directory_path() / ("norix_model_seeds_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(work);
        // Both passes write the same model.bin; each copies it out before the next one overwrites
        // it.
        for (const bool deflate : {false, true}) {
            const std::string file = work + "/model.bin";
            ModelBinaryContainer container(Io::Path(String::fromUtf8(file.c_str(), '?')));
            if (deflate) container.setCompression(BinaryContainer::Compression::Deflate);
            save(container, a);
            // The leading byte has bit 0 set, which makes the binary target add the
            // PropertyControllers feature that save also used.
            std::ofstream(out + (deflate ? "/binary_deflate" : "/binary_plain"), std::ios::binary)
                << '\1' << readFile(file);
        }
        ModelXmlContainer xml(Io::Path(String::fromUtf8((work + "/model.xml").c_str(), '?')));
        save(xml, a);
        std::string packed;
        for (int i = 0; i < NorixFuzz::kFileCount; ++i) {
            const std::string bytes = readFile(work + "/" + NorixFuzz::kFiles[i]);
            // The reader takes this byte modulo 8: 4 or more turns controllers on, and modulo 4
            // gives the file. For i = 2 the byte is 6, so controllers are on and the file is
            // kFiles[2].
            packed += char(i + NorixFuzz::kFileCount); // with controllers
            // Low byte first: a size of 0x1234 is stored as 0x34, 0x12. Two bytes hold sizes up to
            // 65535.
            packed += char(bytes.size() & 0xff);
            packed += char(bytes.size() >> 8);
            packed += bytes;
        }
        std::ofstream(out + "/xml_model", std::ios::binary) << packed;
        std::filesystem::remove_all(work);
        // Comes after the models are saved because it changes the values of a and b.
        writeUndoSeed(out, a, b);
        // The nodes refer to each other through their data, so it is reset while the holders still
        // exist, to let the graph be released before shutdown.
        for (const auto& node : {a, b, c, d}) static_cast<GraphNode&>(*node).data().resetValue();
    }
    Lib::shutdown();
    return 0;
}
