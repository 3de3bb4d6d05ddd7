// Value trees with their type catalogue against plain structs: a scene of
// 25,000 nodes of four leaves each (10^5 leaves) written and read through an
// in-memory binary container, once as a value object through a
// type-definition saver and loader with the catalogue's definitions and
// metadata streams, once as plain structs through defineSerialization.
// Compare each pair within one run (target: value tree <= 3x plain).
// Also catalogue insertion and lookup of 1,000 object types.

#include <benchmark/benchmark.h>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/ListSerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

constexpr int kNodes = 25000; // four leaves each

// Has the same four leaves, in the same order and of the same widths, as the "Node" object type
// built in Fixture, so both sides store equal data.
struct PlainNode {
    int32_t a = 0;
    float b = 0;
    int32_t c = 0;
    float d = 0;
};

} // namespace

namespace Norix {
// Serves both directions: a visitor made from a serializer writes the fields, one made from a
// deserializer fills them through the reference, which is why node is not const. The names and
// their order are part of the stored form, so a change affects writing and reading alike.
void defineSerialization(SerializationVisitor& visitor, PlainNode& node) {
    visitor.namedValue("a", node.a);
    visitor.namedValue("b", node.b);
    visitor.namedValue("c", node.c);
    visitor.namedValue("d", node.d);
}
// The lambda supplies a default PlainNode, with all four fields zero, when visitList needs a new
// element.
void defineSerialization(SerializationVisitor& visitor, Stack<PlainNode>& nodes) {
    Detail::visitList(visitor, nodes, [] { return PlainNode(); });
}
} // namespace Norix

namespace {

// Needs the library to be started: Fixture calls it after Lib::startup(), and thousandTypes() runs
// after fixture().
SharedPtr<TypeDefinition> named(const char16_t* name) { return TypeDatabase::lookupTypeDefinition(String(name)); }

// Holds one scene twice, as a value object and as a list of plain structs, filled in the same loop
// so that the leaves are equal. The write benchmarks serialize these two members, and the read
// benchmarks first write them to get their input.
struct Fixture {
    Fixture() {
        Lib::startup();
        node = NorixTest::makeObjectType(String(u"Node"), {{String(u"a"), named(u"int32")},
                                                           {String(u"b"), named(u"flt32")},
                                                           {String(u"c"), named(u"int32")},
                                                           {String(u"d"), named(u"flt32")}});
        const SharedPtr<TypeDefinition> nodes = ListTypeDefinition::makeListType(node);
        scene = NorixTest::makeObjectType(String(u"Scene"), {{String(u"nodes"), nodes}});
        // Both types are registered before anything is read back. BM_ReadValueTree compares the
        // type it loads with this scene object by pointer, so an equal but separate definition
        // would not pass.
        TypeDatabase::registerForeignType(node);
        TypeDatabase::registerForeignType(scene);

        ListObject list(node, true);
        // Sized up front, so the loop below can fill each element in place by its index.
        list.resize(kNodes);
        // The paths depend only on the node type, so they are resolved once and not again for each
        // of the 25,000 elements.
        const PropertyPath a = NorixTest::path(*node, u"a"), b = NorixTest::path(*node, u"b");
        const PropertyPath c = NorixTest::path(*node, u"c"), d = NorixTest::path(*node, u"d");
        for (int i = 0; i < kNodes; ++i) {
            // For i = 3 this gives a = 3, b = 1.5, c = -3 and d = 3.25.
            PlainNode p{i, float(i) * 0.5f, -i, float(i) + 0.25f};
            // The cast is unchecked and relies on the list keeping elements of an object type as
            // ValueObject.
            auto& element = *static_cast<ValueObject*>(list.getElement(i));
            // Each reference pairs a type with the address of a field, and the two must agree:
            // int32 for a and c, flt32 for b and d.
            element.setValue(ValueObject(SourceVariableReference{named(u"int32").get(), &p.a}), a);
            element.setValue(ValueObject(SourceVariableReference{named(u"flt32").get(), &p.b}), b);
            element.setValue(ValueObject(SourceVariableReference{named(u"int32").get(), &p.c}), c);
            element.setValue(ValueObject(SourceVariableReference{named(u"flt32").get(), &p.d}), d);
            plain.add(p);
        }
        // The scene value has to exist with its type before the list can be set at the path
        // "nodes" inside it.
        value = ValueObject(SharedPtr<TypeDefinition>(scene));
        value.setValue(ValueObject(SourceVariableReference{nodes.get(), &list}), NorixTest::path(*scene, u"nodes"));
    }
    SharedPtr<ObjectDefinition> node, scene;
    ValueObject value;
    Stack<PlainNode> plain;
};

// Made on the first call, so the library starts up then and not during static initialization. The
// instance is never deleted, so its types and values are not torn down at exit.
Fixture& fixture() {
    static Fixture* instance = new Fixture;
    return *instance;
}

// A container in memory: `fill` writes each named stream through its own
// binary serializer.
template <class Fill>
void writeContainer(Io::ArrayOutputStream& bytes, Fill&& fill) {
    // The container owns the forwarding stream, which writes on into bytes. The caller's bytes
    // must therefore outlive the container, and they hold the result after it is gone.
    BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new Io::ForwardingSeekableBinaryOutputStream(bytes)));
    // fill receives a callable taking a stream name and a writer. Each call adds one stream, opens
    // it, runs the writer on a serializer and closes the stream again, so streams are written one
    // after another.
    fill([&](const char16_t* name, auto&& write) {
        const SharedPtr<BinaryContainer::DataStream> stream =
            container.getDataStreamList().addStream(Io::Path(String(name)));
        // Without compression the timings show the cost of serialization itself.
        AutoPtr<Io::BinaryOutputStream> out = stream->openForWriting(BinaryContainer::Compression::None);
        {
            // The inner scope ends the serializer while its stream is still open; the reset()
            // below must not come first, since the serializer refers to that stream.
            BinarySerializer serializer(*out);
            write(serializer);
        }
        out.reset();
    });
    // Comes after fill has returned, when every stream has been closed.
    container.finalize();
}

// The counterpart of writeContainer(). Streams are looked up by name, so drain may read them in
// another order than they were written, as BM_ReadValueTree does.
template <class Drain>
void readContainer(const Io::ArrayOutputStream& bytes, Drain&& drain) {
    BinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(
        new Io::MemoryInputStream(bytes.data().data(), int64_t(bytes.data().size()))));
    drain([&](const char16_t* name, auto&& read) {
        const SharedPtr<BinaryContainer::DataStream> stream =
            container.getDataStreamList().getStream(Io::Path(String(name)));
        AutoPtr<Io::BinaryInputStream> in = stream->openForReading();
        BinaryDeserializer deserializer(*in, stream->getSize());
        read(deserializer);
    });
}

// The value is written first, with the saver in its serializer's context. The saver works on the
// catalogue, so the definitions and metadata are written only after the value has passed through
// it; writing them earlier would leave out types met later.
void writeValueTree(Io::ArrayOutputStream& bytes, const ValueObject& value) {
    auto catalog = makeSharedPtr<TypeCatalog>();
    const auto saver = makeSharedPtr<TypeDefinitionSaver>(catalog);
    writeContainer(bytes, [&](auto&& stream) {
        stream(u"value", [&](ISerializer& s) {
            s.contexts().addContext(saver);
            value.serialize(s);
        });
        stream(u".type-definitions", [&](ISerializer& s) { catalog->serializeDefinitions(s, TaskProgress()); });
        stream(u".type-metadata", [&](ISerializer& s) { catalog->serializeMetadata(s, TaskProgress()); });
    });
}

void writePlain(Io::ArrayOutputStream& bytes, Stack<PlainNode>& plain) {
    writeContainer(bytes, [&](auto&& stream) {
        stream(u"value", [&](ISerializer& s) {
            SerializationVisitor visitor(s);
            // The whole list goes out as one named value. BM_ReadPlainStructs must use the same
            // name, "nodes", and the same stream name, "value".
            visitor.namedValue("nodes", plain);
        });
    });
}

void BM_WriteValueTree(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new, empty output for each iteration, so growing the buffer is part of the time here
        // and in BM_WritePlainStructs alike.
        Io::ArrayOutputStream bytes;
        writeValueTree(bytes, f.value);
        benchmark::DoNotOptimize(bytes.data().data());
    }
    // Items are leaves: 25,000 nodes times 4 gives 100,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kNodes * 4);
}
BENCHMARK(BM_WriteValueTree)->Unit(benchmark::kMillisecond);

void BM_WritePlainStructs(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Io::ArrayOutputStream bytes;
        writePlain(bytes, f.plain);
        benchmark::DoNotOptimize(bytes.data().data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes * 4);
}
BENCHMARK(BM_WritePlainStructs)->Unit(benchmark::kMillisecond);

void BM_ReadValueTree(benchmark::State& state) {
    Fixture& f = fixture();
    Io::ArrayOutputStream bytes;
    // Written once before the loop, so only reading is timed.
    writeValueTree(bytes, f.value);
    for (auto _ : state) {
        // A new catalogue and loader each time, so every iteration pays for loading the
        // definitions and none profits from the one before.
        auto catalog = makeSharedPtr<TypeCatalog>();
        const auto loader = makeSharedPtr<TypeDefinitionLoader>(catalog);
        ValueObject read;
        readContainer(bytes, [&](auto&& stream) {
            // The order matters: the definitions fill the catalogue, the metadata and then the
            // value are read with a loader that works on it. Reading the value first would meet an
            // empty catalogue.
            stream(u".type-definitions", [&](IDeserializer& d) { catalog->deserializeDefinitions(d, TaskProgress()); });
            stream(u".type-metadata", [&](IDeserializer& d) {
                d.contexts().addContext(loader);
                catalog->deserializeMetadata(d, TaskProgress());
            });
            stream(u"value", [&](IDeserializer& d) {
                d.contexts().addContext(loader);
                read.deserialize(d);
            });
        });
        // Guards the measurement: the time counts only if the stored scene resolved to the
        // registered type. SkipWithError() does not leave the loop by itself, hence the break.
        if (read.getType().get() != f.scene.get()) {
            state.SkipWithError("the stored scene type was not matched");
            break;
        }
        benchmark::DoNotOptimize(read.getHolder().get());
    }
    state.SetItemsProcessed(state.iterations() * kNodes * 4);
}
BENCHMARK(BM_ReadValueTree)->Unit(benchmark::kMillisecond);

void BM_ReadPlainStructs(benchmark::State& state) {
    Fixture& f = fixture();
    Io::ArrayOutputStream bytes;
    writePlain(bytes, f.plain);
    for (auto _ : state) {
        // Starts empty each time, so the cost of growing the list is included.
        Stack<PlainNode> read;
        readContainer(bytes, [&](auto&& stream) {
            stream(u"value", [&](IDeserializer& d) {
                SerializationVisitor visitor(d);
                visitor.namedValue("nodes", read);
            });
        });
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes * 4);
}
BENCHMARK(BM_ReadPlainStructs)->Unit(benchmark::kMillisecond);

// 1,000 object types of one property each, with distinct names.
Stack<SharedPtr<TypeDefinition>> thousandTypes() {
    Stack<SharedPtr<TypeDefinition>> types;
    for (int i = 0; i < 1000; ++i) {
        // The number is appended to the prefix, so i = 42 gives "Type42".
        String name(u"Type");
        name << String::fromAscii(std::to_string(i).c_str());
        types.add(NorixTest::makeObjectType(name, {{String(u"x"), named(u"int32")}}));
    }
    return types;
}

void BM_CatalogInsert1000(benchmark::State& state) {
    // Called only for its effect: the first call starts the library, which the type lookup in
    // thousandTypes() needs even when this benchmark runs alone.
    fixture();
    const Stack<SharedPtr<TypeDefinition>> types = thousandTypes();
    for (auto _ : state) {
        // Built and destroyed within the timed loop, so each pass inserts into an empty catalogue,
        // and the reported time includes both.
        TypeCatalog catalog;
        for (const SharedPtr<TypeDefinition>& type : types) {
            benchmark::DoNotOptimize(catalog.insertTypeDefinition(type).data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CatalogInsert1000)->Unit(benchmark::kMicrosecond);

void BM_CatalogResolve1000(benchmark::State& state) {
    fixture();
    const Stack<SharedPtr<TypeDefinition>> types = thousandTypes();
    TypeCatalog catalog;
    Stack<String> names;
    for (const SharedPtr<TypeDefinition>& type : types) {
        // The lookups below use the names that insertion returned, not the types' own names, and
        // keep a String of each.
        names.add(String(catalog.insertTypeDefinition(type)));
    }
    for (auto _ : state) {
        for (const String& name : names) {
            // The catalogue was filled before the loop and is only read here, so each lookup runs
            // against all 1,000 types.
            benchmark::DoNotOptimize(catalog.lookupTypeDefinition(name).get());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CatalogResolve1000)->Unit(benchmark::kMicrosecond);

} // namespace
