// Model containers: saving and loading a 100 000-entity graph (a tree of
// fan-out 4, each node with a name, a value and its children) as a binary
// model (plain, deflate) and as an XML model, against the same data objects
// written as one list through the plain binary and XML serializers, their
// references as bare ids (the deflated model also against the same list
// through the same deflate stream the container compresses with). Compare
// within one run (targets: binary within 2x, XML within 3x). peak_MiB is the process's peak resident size after
// the case (cases run in the order listed, so it only grows).
//
// BM_ModelLoadBinary and BM_ListLoadBinaryWithEntities read the same graph
// from memory (argument 0 plain, 1 deflated): the model, and the list whose
// loader creates the same entities and resolves the same references (a list
// index in place of the model's class and id). Target: the model within
// 1.3x of the list (on a shared host, interleave the repetitions:
// --benchmark_enable_random_interleaving=true). Both check outside the timed loop that they rebuilt the
// fixture's graph (every name, value and child) and fail the run otherwise.
// The fixture is built before any case times.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/MemoryStream.h"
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
    /// Instance number to place in `entities`: the list's reference.
    std::unordered_map<uint64_t, uint64_t> indexOf;
    std::string folder;

    Fixture() {
        Lib::startup();
        GraphNode::setUp();
        DataObjects::TypeDatabase::registerForeignType(GraphNode::dataType);
        for (int i = 0; i < kEntities; ++i) {
            entities.emplace_back(GraphNode::make(String::fromAscii(("n" + std::to_string(i)).c_str()), float(i)));
        }
        for (int i = 1; i < kEntities; ++i) static_cast<GraphNode&>(*entities[(i - 1) / 4]).appendChild(entities[i]);
        for (int i = 0; i < kEntities; ++i) indexOf.emplace(entities[i]->getInstanceNumber(), uint64_t(i) + 1);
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

bool g_failed = false;

void fail(benchmark::State& state, const char* what) {
    g_failed = true;
    state.SkipWithError(what);
}

/// True when `root` is the fixture's graph again: node i has the name "n<i>",
/// the value i and the children 4i+1 .. 4i+4 (breadth first, in order).
bool isFixtureGraph(const EntityHolder<Entity>& root) {
    std::vector<const GraphNode*> nodes;
    nodes.reserve(kEntities);
    if (root) nodes.push_back(static_cast<const GraphNode*>(root.get()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const GraphNode& node = *nodes[i];
        if (!(node.getName() == String::fromAscii(("n" + std::to_string(i)).c_str())) ||
            node.getValue() != float(i))
            return false;
        for (const GraphNode::Holder& child : node.getChildren()) {
            if (!child || nodes.size() >= size_t(kEntities)) return false;
            nodes.push_back(static_cast<const GraphNode*>(child.get()));
        }
    }
    return nodes.size() == size_t(kEntities);
}

std::vector<std::byte> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> bytes(chars.size());
    if (!chars.empty()) std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

void BM_ModelSave(benchmark::State& state) {
    fixture();
    for (auto _ : state) save(int(state.range(0)));
    reportPeak(state);
}

void BM_ModelLoad(benchmark::State& state) {
    fixture();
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

// The timed loads are functions of their own, so a profiler can collect
// exactly them (callgrind --toggle-collect='*loadModel*' or '*loadList*').
[[gnu::noinline]] EntityHolder<Entity> loadModel(const std::vector<std::byte>& bytes) {
    ModelBinaryContainer model(
        AutoPtr<Io::SeekableBinaryInputStream>(new Io::MemoryInputStream(bytes.data(), int64_t(bytes.size()))));
    ModelReader reader = model.openForReading(kType, 1);
    EntityHolder<Entity> root;
    reader.deserializeFromStream(kRoot, root);
    reader.finalize();
    return root;
}

void BM_ModelLoadBinary(benchmark::State& state) {
    fixture();
    const int form = int(state.range(0));
    save(form);
    const std::vector<std::byte> bytes = fileBytes(fixture().folder + (form == 0 ? "/plain.bin" : "/deflate.bin"));
    EntityHolder<Entity> root;
    for (auto _ : state) {
        root = {};
        root = loadModel(bytes);
        benchmark::DoNotOptimize(root.get());
    }
    if (!isFixtureGraph(root)) fail(state, "the model load did not rebuild the graph");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
    reportPeak(state);
}

// References as list indices (1-based, 0 for none): the least a list of the
// data objects must store.
struct IdSaver final : DecoratorWrapperContext<IEntityReferenceSaver>, IEntityReferenceSaver {
    IdSaver() : DecoratorWrapperContext(this) {}
    void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo&) const override {
        serializer.serializeUInt(entity ? fixture().indexOf.at(entity->getInstanceNumber()) : 0, 8);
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
    serializer.enterList("objects", kEntities);
    for (const EntityHolder<Entity>& entity : fixture().entities) {
        serializer.enterGroup("item");
        static_cast<const GraphNode&>(*entity).data().serialize(serializer,
                                                                DataObjects::ValueObject::SerializationFlag::OmitType);
        serializer.exitGroup("item", ISerializer::GroupType::Plain);
    }
    serializer.exitGroup("objects", ISerializer::GroupType::List);
}

void readList(IDeserializer& deserializer, std::vector<DataObjects::ValueObject>& objects) {
    deserializer.contexts().addContext(makeSharedPtr<IdLoader>());
    const int32_t count = deserializer.enterList("objects");
    for (int32_t i = 0; count < 0 ? !deserializer.isEndOfGroup("objects") : i < count; ++i) {
        deserializer.enterGroup("item");
        objects.emplace_back(SharedPtr<DataObjects::TypeDefinition>(GraphNode::dataType));
        objects.back().deserialize(deserializer, DataObjects::ValueObject::SerializationFlag::OmitType);
        deserializer.exitGroup("item", IDeserializer::GroupType::Plain);
    }
    deserializer.exitGroup("objects", IDeserializer::GroupType::List);
}

// The list's loader as the model's: each index names one entity, created
// when first met, whether by a reference or by its record.
struct EntityListLoader final : DecoratorWrapperContext<IEntityReferenceLoader>, IEntityReferenceLoader {
    std::vector<EntityHolder<Entity>>& entities;
    explicit EntityListLoader(std::vector<EntityHolder<Entity>>& list)
        : DecoratorWrapperContext(this), entities(list) {}
    EntityHolder<Entity>& at(uint64_t index) const {
        if (index == 0 || index > entities.size()) throw Exception(u"Bad entity index in the list.");
        EntityHolder<Entity>& entity = entities[index - 1];
        if (!entity) entity = GraphNode::create();
        return entity;
    }
    EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                    const EntityReferenceTypeInfo&) const override {
        const uint64_t index = deserializer.deserializeUInt(8);
        return index == 0 ? EntityHolder<Entity>() : at(index);
    }
};

EntityHolder<Entity> readEntityList(IDeserializer& deserializer, std::vector<EntityHolder<Entity>>& entities) {
    auto loader = makeSharedPtr<EntityListLoader>(entities);
    deserializer.contexts().addContext(loader);
    const int32_t count = deserializer.enterList("objects");
    if (count != kEntities) throw Exception(u"The list has another count.");
    for (int32_t i = 0; i < count; ++i) {
        deserializer.enterGroup("item");
        static_cast<GraphNode&>(*loader->at(uint64_t(i) + 1))
            .data()
            .deserialize(deserializer, DataObjects::ValueObject::SerializationFlag::OmitType);
        deserializer.exitGroup("item", IDeserializer::GroupType::Plain);
    }
    deserializer.exitGroup("objects", IDeserializer::GroupType::List);
    return entities.empty() ? EntityHolder<Entity>() : entities.front();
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
    fixture();
    for (auto _ : state) saveList(int(state.range(0)));
    reportPeak(state);
}

void BM_ListLoad(benchmark::State& state) {
    fixture();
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
            BinaryDeserializer deserializer(in, Io::fileSize(fixture().path(listName(form))).value());
            readList(deserializer, objects);
        }
        benchmark::DoNotOptimize(objects.data());
    }
    reportPeak(state);
}

/// The list from memory, deflated when `plainBytes` (the bytes it inflates to) is not negative.
[[gnu::noinline]] EntityHolder<Entity> loadList(const std::vector<std::byte>& bytes, int64_t plainBytes) {
    std::vector<EntityHolder<Entity>> entities(kEntities);
    if (plainBytes >= 0) {
        Io::DeflateInputStream in(
            AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(bytes.data(), int64_t(bytes.size()))));
        BinaryDeserializer deserializer(in, plainBytes);
        return readEntityList(deserializer, entities);
    }
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    BinaryDeserializer deserializer(in, in.size());
    return readEntityList(deserializer, entities);
}

void BM_ListLoadBinaryWithEntities(benchmark::State& state) {
    fixture();
    const int form = int(state.range(0));
    saveList(form);
    if (form == 1) saveList(0);
    const auto plainBytes = int64_t(std::filesystem::file_size(fixture().folder + "/list.bin"));
    const std::vector<std::byte> bytes = fileBytes(fixture().folder + "/" + listName(form));
    EntityHolder<Entity> root;
    for (auto _ : state) {
        root = {};
        root = loadList(bytes, form == 1 ? plainBytes : -1);
        benchmark::DoNotOptimize(root.get());
    }
    if (!isFixtureGraph(root)) fail(state, "the list load did not rebuild the graph");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
    reportPeak(state);
}

// Arguments: 0 binary, 1 binary deflate, 2 XML.
BENCHMARK(BM_ListSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// From memory, 0 plain, 1 deflated; run side by side.
BENCHMARK(BM_ModelLoadBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLoadBinaryWithEntities)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

// A failed check fails the run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
