// Model containers: saving and loading a 100 000-entity graph (a tree of
// fan-out 4, each node with a name, a value and its children) as a binary
// model (plain, deflate) and as an XML model, against the same data objects
// written as one list through the plain binary and XML serializers, their
// references as bare ids (the deflated model also against the same list
// through the same deflate stream the container compresses with). Compare
// within one run (targets: binary within 2x, XML within 3x). peak_MiB is the process's peak resident size after
// the case (cases run in the order listed, so it only grows).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/model/io/ModelXmlContainer.h"
#include "NorixLib/testing/EntityGraph.h"

using namespace Norix;
using NorixTest::GraphNode;

namespace {

constexpr int kEntities = 100000;

struct Fixture {
    std::vector<EntityHolder<Entity>> entities;
    std::string folder;

    Fixture() {
        Lib::startup();
        GraphNode::setUp();
        DataObjects::TypeDatabase::registerForeignType(GraphNode::dataType);
        for (int i = 0; i < kEntities; ++i) {
            entities.emplace_back(GraphNode::make(String::fromAscii(("n" + std::to_string(i)).c_str()), float(i)));
        }
        for (int i = 1; i < kEntities; ++i) static_cast<GraphNode&>(*entities[(i - 1) / 4]).appendChild(entities[i]);
        folder = (std::filesystem::temp_directory_path() / ("norix_model_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        entities.clear();
        Lib::shutdown();
    }
    Io::Path path(const char* name) const { return Io::Path(String::fromUtf8((folder + "/" + name).c_str(), '?')); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const Io::ContentType kType{String(u"application/x-bench")};
const Io::Path kRoot{String(u"root")};

void reportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<ModelContainer> container(int form) {
    const Fixture& f = fixture();
    if (form == 2) return std::make_unique<ModelXmlContainer>(f.path("model.xml"));
    auto binary = std::make_unique<ModelBinaryContainer>(f.path(form == 0 ? "plain.bin" : "deflate.bin"));
    if (form == 1) binary->setCompression(BinaryContainer::Compression::Deflate);
    return binary;
}

void save(int form) {
    const std::unique_ptr<ModelContainer> model = container(form);
    ModelWriter writer = model->openForWriting(kType, 1);
    writer.serializeToStream<Entity>(kRoot, EntityHolder<const Entity>(fixture().entities.front()));
    writer.finalize();
}

void BM_ModelSave(benchmark::State& state) {
    for (auto _ : state) save(int(state.range(0)));
    reportPeak(state);
}

void BM_ModelLoad(benchmark::State& state) {
    save(int(state.range(0)));
    for (auto _ : state) {
        const std::unique_ptr<ModelContainer> model = container(int(state.range(0)));
        ModelReader reader = model->openForReading(kType, 1);
        EntityHolder<Entity> root;
        reader.deserializeFromStream(kRoot, root);
        reader.finalize();
        benchmark::DoNotOptimize(root.get());
    }
    reportPeak(state);
}

// References as bare ids: the least a list of the data objects must store.
struct IdSaver final : DecoratorWrapperContext<IEntityReferenceSaver>, IEntityReferenceSaver {
    IdSaver() : DecoratorWrapperContext(this) {}
    void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo&) const override {
        serializer.serializeUInt(entity ? entity->getInstanceNumber() : 0, 8);
    }
};
struct IdLoader final : DecoratorWrapperContext<IEntityReferenceLoader>, IEntityReferenceLoader {
    IdLoader() : DecoratorWrapperContext(this) {}
    EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                    const EntityReferenceTypeInfo&) const override {
        (void)deserializer.deserializeUInt(8);
        return {};
    }
};

void writeList(ISerializer& serializer) {
    serializer.contexts().addContext(makeSharedPtr<IdSaver>());
    serializer.enterList(u"objects", kEntities);
    for (const EntityHolder<Entity>& entity : fixture().entities) {
        serializer.enterGroup(u"item");
        static_cast<const GraphNode&>(*entity).data().serialize(serializer,
                                                                DataObjects::ValueObject::SerializationFlag::OmitType);
        serializer.exitGroup(u"item", ISerializer::GroupType::Plain);
    }
    serializer.exitGroup(u"objects", ISerializer::GroupType::List);
}

void readList(IDeserializer& deserializer, std::vector<DataObjects::ValueObject>& objects) {
    deserializer.contexts().addContext(makeSharedPtr<IdLoader>());
    const int32_t count = deserializer.enterList(u"objects");
    for (int32_t i = 0; count < 0 ? !deserializer.isEndOfGroup(u"objects") : i < count; ++i) {
        deserializer.enterGroup(u"item");
        objects.emplace_back(SharedPtr<DataObjects::TypeDefinition>(GraphNode::dataType));
        objects.back().deserialize(deserializer, DataObjects::ValueObject::SerializationFlag::OmitType);
        deserializer.exitGroup(u"item", IDeserializer::GroupType::Plain);
    }
    deserializer.exitGroup(u"objects", IDeserializer::GroupType::List);
}

const char* listName(int form) { return form == 2 ? "list.xml" : form == 1 ? "list.deflate" : "list.bin"; }

void saveList(int form) {
    if (form == 1) {
        Io::DeflateOutputStream out(fixture().path(listName(form)));
        {
            BinarySerializer serializer(out);
            writeList(serializer);
        }
        out.close();
        return;
    }
    Io::FileOutputStream out(fixture().path(listName(form)));
    if (form == 2) {
        XmlSerializer serializer(out, String(u"list"));
        writeList(serializer);
        serializer.finalize();
    } else {
        BinarySerializer serializer(out);
        writeList(serializer);
    }
    out.flush();
}

void BM_ListSave(benchmark::State& state) {
    for (auto _ : state) saveList(int(state.range(0)));
    reportPeak(state);
}

void BM_ListLoad(benchmark::State& state) {
    const int form = int(state.range(0));
    saveList(form);
    // The deflated list holds the plain list's bytes: their count bounds the read.
    if (form == 1) saveList(0);
    const auto plainBytes = form == 1 ? int64_t(std::filesystem::file_size(fixture().folder + "/list.bin")) : 0;
    for (auto _ : state) {
        std::vector<DataObjects::ValueObject> objects;
        objects.reserve(kEntities);
        if (form == 2) {
            Io::FileInputStream in(fixture().path(listName(form)));
            XmlDeserializer deserializer(in);
            readList(deserializer, objects);
            deserializer.finalize();
        } else if (form == 1) {
            Io::DeflateInputStream in(fixture().path(listName(form)));
            BinaryDeserializer deserializer(in, plainBytes);
            readList(deserializer, objects);
        } else {
            Io::FileInputStream in(fixture().path(listName(form)));
            BinaryDeserializer deserializer(in, in.size());
            readList(deserializer, objects);
        }
        benchmark::DoNotOptimize(objects.data());
    }
    reportPeak(state);
}

// Arguments: 0 binary, 1 binary deflate, 2 XML.
BENCHMARK(BM_ListSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
