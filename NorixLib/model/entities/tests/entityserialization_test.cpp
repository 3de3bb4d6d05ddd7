// Entity references as class and id, the entity data stream, the inline
// form, and the errors of hostile or damaged streams.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EntityTestSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/BufferedStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/NullSerializer.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/model/entities/ExplicitAutoRegistration.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/testing/BackEnds.h"

using namespace Norix;
using namespace NorixTest;
using NorixTest::BackEnd;

namespace {

// Saves entity graphs, reads them back and compares the result, through binary, XML and further
// back ends. In the stream form a saver attached to the serializer notes the entity behind each
// reference written, and serializeReferencedEntities then writes the records of the noted
// entities. Reading mirrors this: the loader hands out an entity for class and id at the
// reference, and the records fill it later. Both sides have to keep the same order of references,
// groups and records. In the inline form there is no second step, since the data travels with a
// reference. The node classes below keep counters and logs in static members, which the tests
// reset before they count.
class Other : public SimpleEntity<Other> {};

// Declared ahead because Keeper's methods need the reference type before kStrong is defined
// further down.
const EntityReferenceTypeInfo& strongInfo();

// A graph node that stores a strong reference of its own after its data
// object.
class Keeper : public SimpleEntity<Keeper, GraphNode> {
public:
    // Lies outside the data object, so the inherited saving and loading do not cover it and the
    // two overrides below have to.
    EntityHolder<Entity> kept;

protected:
    // The data object goes first and the kept reference second. The saver therefore meets the
    // children of a Keeper before the kept entity, which the test of the listing order relies on.
    void saveInternalData(ISerializer& serializer) const override {
        Entity::saveInternalData(serializer);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(kept), strongInfo());
    }
    // Reads in the order of saveInternalData. The kept entity may still be unfilled at this point,
    // as its own record can come later in the stream.
    void loadInternalData(IDeserializer& deserializer) override {
        Entity::loadInternalData(deserializer);
        kept = Detail::deserializeEntityReference(deserializer, strongInfo());
    }
};

// A graph node with external data: it counts the calls.
class Annotated : public SimpleEntity<Annotated, GraphNode> {
public:
    // Atomic because scheduler workers may run the hooks of several entities at once.
    static inline std::atomic<int> saves{0};
    static inline std::atomic<int> loads{0};
    // Per call: the entity's name and whether a scheduler worker made it.
    static inline std::mutex callsLock;
    // Written under callsLock. The tests read and clear it without the lock, which is fine because
    // they do so before a save or load starts or after it has returned.
    static inline std::vector<std::pair<std::string, bool>> calls;
    // The entity of this name fails to save its external data.
    static inline std::string failing;

protected:
    // Writes nothing to the serializer: what matters to the tests is that the call happens, how
    // often and on which thread. The call is counted and recorded before the exception, so a
    // failing entity shows up as well. The check for an empty `failing` is needed because a node
    // that was given no name would otherwise match it.
    void saveExternalData(ISerializer&) override {
        ++saves;
        record();
        if (!failing.empty() && utf8(getName()) == failing) throw Exception(u"External data lost.");
    }
    void loadExternalData(IDeserializer&) override {
        ++loads;
        record();
    }

private:
    // Has to run on the thread that made the call, since it asks the scheduler about the current
    // thread.
    void record() {
        const std::lock_guard<std::mutex> lock(callsLock);
        calls.emplace_back(utf8(getName()), Scheduler::isWorkerThread());
    }
};

// A graph node whose class name is too long for the one-byte string length.
class LongNamed : public SimpleEntity<LongNamed, GraphNode> {};

// Bytes in memory that the stream keeps to itself: a reader gets copies only.
class CopyingInput final : public Io::BinaryInputStream {
public:
    CopyingInput(const std::byte* bytes, int64_t size) : m_in(bytes, size) {}
    int64_t readImpl(void* dst, int64_t n) override { return m_in.read(dst, n); }
    bool eofImpl() const override { return m_in.eof(); }

private:
    Io::MemoryInputStream m_in;
};

// A declared structure with references to a class of its own.
struct HoldsOther : DataObjects::ObjectDeclaration<HoldsOther> {
    // Strong and weak holders of one class are two different property types, named entity<...> and
    // weak_entity<...>. Registering the structure has to bring in both.
    DataObjects::PropertyDeclaration<EntityHolder<Other>> strong{"strong"};
    DataObjects::PropertyDeclaration<WeakEntityHolder<Other>> weak{"weak"};
};

// Both reference types are declared for the root class, so they accept entities of every class. A
// narrower type would read an entity of a foreign class as null.
const EntityReferenceTypeInfo kStrong =
    EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, EntityClassInfo::root());
const EntityReferenceTypeInfo kWeak =
    EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Weak, EntityClassInfo::root());
const EntityReferenceTypeInfo& strongInfo() { return kStrong; }

using Writer = std::function<void(ISerializer&)>;
using Reader = std::function<void(IDeserializer&)>;

// Runs `write` on a binary serializer and returns the bytes. The saver may be null for streams
// that are put together by hand and do not go through serializeEntityReference.
Stack<std::byte> writeBinary(IEntityReferenceSaver* saver, const Writer& write) {
    Io::ArrayOutputStream bytes;
    {
        // The serializer is gone before the data is taken out of the stream.
        BinarySerializer serializer(bytes);
        if (saver != nullptr) {
            serializer.contexts().attach<IEntityReferenceSaver>(saver);
        }
        write(serializer);
    }
    return bytes.takeData();
}

// The size is a parameter of its own so that a caller can cut the stream short. It limits both the
// input stream and the deserializer.
void readBinary(const Stack<std::byte>& bytes, int64_t size, IEntityReferenceLoader* loader, const Reader& read) {
    Io::MemoryInputStream in(bytes.data(), size);
    BinaryDeserializer deserializer(in, size);
    deserializer.contexts().attach<IEntityReferenceLoader>(loader);
    read(deserializer);
}

// The XML form: the references in the group "main", then the entity data
// stream in the group "entities".
std::string writeXml(EntityReferenceSaver& saver, std::initializer_list<EntityHolder<Entity>> references) {
    Io::ArrayOutputStream bytes;
    {
        XmlSerializer serializer(bytes, String(u"model"));
        serializer.contexts().attach<IEntityReferenceSaver>(&saver);
        // The references have to come before the records here, because it is through them that the
        // saver learns which entities to write.
        serializer.enterGroup("main");
        for (const EntityHolder<Entity>& reference : references) {
            Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(reference), kStrong);
        }
        serializer.exitGroup("main", ISerializer::GroupType::Group);
        serializer.enterGroup("entities");
        saver.serializeReferencedEntities(serializer, TaskProgress());
        serializer.exitGroup("entities", ISerializer::GroupType::Group);
        // The document is finished before its bytes are copied into the string.
        serializer.finalize();
    }
    return std::string(reinterpret_cast<const char*>(bytes.data().data()), bytes.data().size());
}

// Reads `count` references and the entity data stream written by writeXml.
Stack<EntityHolder<Entity>> readXml(const std::string& xml, EntityReferenceLoader& loader, int32_t count) {
    Io::MemoryInputStream in(xml.data(), int64_t(xml.size()));
    XmlDeserializer deserializer(in);
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    Stack<EntityHolder<Entity>> references;
    deserializer.enterGroup("main");
    // Null references count too, as they have an element of their own in the group.
    for (int32_t i = 0; i < count; ++i) {
        // The entity behind the holder may still be empty here. The records in the second group
        // fill it in place, so the holders collected now show the complete entities on return.
        references.push(Detail::deserializeEntityReference(deserializer, kStrong));
    }
    deserializer.exitGroup("main", IDeserializer::GroupType::Group);
    deserializer.enterGroup("entities");
    loader.deserializeReferencedEntities(deserializer, TaskProgress());
    deserializer.exitGroup("entities", IDeserializer::GroupType::Group);
    deserializer.finalize();
    return references;
}

// Registers the node classes for every test and offers a small graph with a text form to compare
// against. The graph has a node reached both strongly and weakly (b) and one reached by a weak
// link alone (w).
class ReferenceStreamTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        Other::registerAs(u"NorixTest.Other");
        Keeper::registerAs(u"NorixTest.Keeper");
        // The subclasses take over the data type of GraphNode, so names, values, children and
        // links are stored and read as for a plain node. GraphNode::dataType has to be set by the
        // time this runs.
        Keeper::dataType = GraphNode::dataType;
        Annotated::registerAs(u"NorixTest.Annotated");
        Annotated::dataType = GraphNode::dataType;
    }
    // root -> b, root -> c -> d, root ~> w (weak only), d ~> b.
    struct Model {
        Holder root = node(u"root", 1), b = node(u"b", 2), c = node(u"c", 3), d = node(u"d", 4), w = node(u"w", 5);
        Model() {
            // The order of these calls is the order of the children: b is child 0 of root and c is
            // child 1. The expected texts and the tests that ask for getChildren()[1] depend on
            // it.
            ref(root, b);
            ref(root, c);
            ref(c, d);
            as(root).setLink(w);
            // Leads back to a node that root already holds strongly. After reading, the link has
            // to meet that same b and not a second copy.
            as(d).setLink(b);
        }
    };
    // What reads back: the weakly referenced w keeps class and id only.
    static constexpr const char* kReadBack = "root=1~ b=2 c=3 d=4~b ";

    // Writes the tree below `root` in depth-first order, as name=value, then ~ and the link's name
    // if there is a link, then a space. A link to the unfilled w has an empty name, which gives
    // "root=1~ ". Visited nodes are not remembered: a node with two parents appears twice, and a
    // cycle of children would not end.
    static std::string describe(const Holder& root) {
        std::string out;
        Stack<Holder> todo{root};
        while (!todo.isEmpty()) {
            const Holder entity = todo.popValue();
            const Stack<Holder> children = as(entity).getChildren();
            const Holder link = as(entity).getLink();
            out += utf8(as(entity).getName()) + "=" + std::to_string(int(as(entity).getValue())) +
                   (link ? "~" + utf8(as(link).getName()) : "") + " ";
            // Pushed last to first, so that the stack gives out the first child next. For root, c
            // goes on before b, and b is printed first.
            for (int32_t i = children.size(); i-- > 0;) {
                todo.push(children[i]);
            }
        }
        return out;
    }
};

} // namespace

// The root class's strong reference type comes with a declared object of
// the library, registered at start-up; a declared property of a reference
// type registers that type while its structure is registered.
TEST_F(ReferenceStreamTest, DeclaredReferencePropertiesRegisterTheirTypes) {
    using DataObjects::TypeDatabase;
    const SharedPtr<DataObjects::ObjectDefinition> declared =
        TypeDatabase::lookupNativeObjectDefinition(TypeIndex::of<DataObjects::ExplicitAutoRegistration>());
    ASSERT_TRUE(declared);
    // Asserted, not just expected, because the next line takes element 0.
    ASSERT_EQ(declared->getLayout().getLocalProperties().size(), 1);
    const DataObjects::PropertyDefinition& entity = *declared->getLayout().getLocalProperties()[0];
    EXPECT_EQ(utf8(entity.getName()), "entity");
    EXPECT_EQ(entity.getType().get(), TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Holder>()).get());
    EXPECT_EQ(utf8(entity.getType()->getName()), "entity");

    // Asked before the structure is registered, so that the type found afterwards must come from
    // that registration.
    EXPECT_FALSE(TypeDatabase::lookupTypeDefinition(String(u"entity<NorixTest.Other>")));
    ASSERT_TRUE(DataObjects::Detail::registerObjectType<HoldsOther>());
    const SharedPtr<DataObjects::ObjectDefinition> holds = HoldsOther::getDefinition();
    ASSERT_TRUE(holds);
    ASSERT_EQ(holds->getLayout().getLocalProperties().size(), 2);
    EXPECT_EQ(utf8(holds->getLayout().getLocalProperties()[0]->getType()->getName()), "entity<NorixTest.Other>");
    EXPECT_EQ(utf8(holds->getLayout().getLocalProperties()[1]->getType()->getName()), "weak_entity<NorixTest.Other>");
    // The property and the lookup by C++ type have to give the very same object, not two types of
    // one name.
    EXPECT_EQ(holds->getLayout().getLocalProperties()[0]->getType().get(),
              TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<EntityHolder<Other>>()).get());
}

TEST_F(ReferenceStreamTest, AGraphRoundTripsThroughTheEntityDataStream) {
    const Model model;
    int mapped = 0;
    // The mapping returns the entity it was given, so it leaves the stream as it is and serves to
    // count the calls.
    EntityReferenceSaver saver([&](const EntityHolder<const Entity>& entity) {
        ++mapped;
        return entity;
    });
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        // The second reference to root adds no second record. Reading has to give the same entity
        // for both, which the comparison of first and second checks.
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
    });
    // The five are root, b, c, d and w. Root is written twice, and b is met as a child of root and
    // as the link of d, but a repeat does not call the mapping again.
    EXPECT_EQ(mapped, 5) << "once per distinct entity, weak targets included";

    // Declared outside the block so that it can be asked again once the loader and both holders
    // are gone.
    WeakEntityHolder<Entity> weakOnly;
    {
        EntityReferenceLoader loader;
        Holder first;
        Holder second;
        readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
            first = Detail::deserializeEntityReference(deserializer, kStrong);
            second = Detail::deserializeEntityReference(deserializer, kStrong);
            loader.deserializeReferencedEntities(deserializer, TaskProgress());
        });
        ASSERT_TRUE(first);
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(describe(first), kReadBack);
        // An entity that is read gets an instance number of its own. The stored id serves to match
        // references and records within the stream.
        EXPECT_NE(first->getInstanceNumber(), model.root->getInstanceNumber());
        weakOnly = WeakEntityHolder<Entity>(as(first).getLink());
        EXPECT_FALSE(weakOnly.expired()) << "the weakly referenced entity lives as long as the loader";
        EXPECT_EQ(utf8(as(weakOnly.lock()).getName()), "") << "and is never filled";
    }
    EXPECT_TRUE(weakOnly.expired());
}

// Second is referenced by root and by first, yet both counts end at 2: the hooks run once per
// listed entity, not once per reference. Root is a plain node and does not count.
TEST_F(ReferenceStreamTest, EveryListedEntitySavesAndLoadsItsExternalDataOnce) {
    const Holder root = node(u"root");
    const Holder first(Annotated::create());
    const Holder second(Annotated::create());
    ref(root, first);
    ref(root, second);
    ref(first, second);
    // The counters are shared by all tests in the process, so they start from 0 here.
    Annotated::saves = 0;
    Annotated::loads = 0;
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(root), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
    });
    EXPECT_EQ(Annotated::saves, 2);
    EntityReferenceLoader loader;
    Holder read;
    readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
        read = Detail::deserializeEntityReference(deserializer, kStrong);
        loader.deserializeReferencedEntities(deserializer, TaskProgress());
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(Annotated::loads, 2);
    EXPECT_EQ(as(read).getChildren().size(), 2);
}

// Several entities save and load their external data on the scheduler's
// workers, each once; a single one on the calling thread.
TEST_F(ReferenceStreamTest, ExternalDataOfSeveralEntitiesIsHandledOnWorkersOfOneOnTheCaller) {
    // One entity and five take different ways: the single one stays on the calling thread, the
    // five go to the workers.
    for (const int count : {1, 5}) {
        std::vector<Holder> entities;
        for (int i = 0; i < count; ++i) {
            entities.emplace_back(Annotated::create());
            as(entities.back()).setName(String::fromAscii(("e" + std::to_string(i)).c_str()));
        }
        Annotated::calls.clear();
        EntityReferenceSaver saver;
        const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
            for (const Holder& entity : entities) {
                Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(entity), kStrong);
            }
            saver.serializeReferencedEntities(serializer, TaskProgress());
        });
        // Compares the recorded names with e0, e1 and so on. Workers finish in no fixed order,
        // hence the sorting; a missing or repeated call still shows up in the sorted list. The log
        // is cleared at the end, so that the check after loading does not see the calls made by
        // saving.
        const auto check = [&](const char* what) {
            std::vector<std::string> names;
            for (const auto& call : Annotated::calls) {
                names.push_back(call.first);
                EXPECT_EQ(call.second, count > 1) << what << " of " << call.first << " among " << count;
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected;
            for (int i = 0; i < count; ++i) expected.push_back("e" + std::to_string(i));
            EXPECT_EQ(names, expected) << what;
            Annotated::calls.clear();
        };
        check("saving");
        EntityReferenceLoader loader;
        readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
            // The returned holders are dropped at once, so until the records are read it is the
            // loader that keeps the entities alive.
            for (int i = 0; i < count; ++i) {
                (void)Detail::deserializeEntityReference(deserializer, kStrong);
            }
            loader.deserializeReferencedEntities(deserializer, TaskProgress());
        });
        check("loading");
    }
    // A failure inside the parallel loop reaches the caller.
    std::vector<Holder> entities;
    // Four entities, so that the failure occurs on the parallel way and not on the calling thread.
    for (int i = 0; i < 4; ++i) {
        entities.emplace_back(Annotated::create());
        as(entities.back()).setName(String::fromAscii(("f" + std::to_string(i)).c_str()));
    }
    Annotated::failing = "f2";
    EntityReferenceSaver saver;
    EXPECT_EQ(messageOf([&] {
                  writeBinary(&saver, [&](ISerializer& serializer) {
                      for (const Holder& entity : entities) {
                          Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(entity), kStrong);
                      }
                      saver.serializeReferencedEntities(serializer, TaskProgress());
                  });
              }),
              "External data lost.");
    // The name is static and would make a later test fail if it were left set.
    Annotated::failing.clear();
}

// The shortcuts of the usual save (no property filter, no mapping) write
// the bytes the general path writes.
TEST_F(ReferenceStreamTest, TheStreamHasTheSameBytesWithAFilterOrAMapping) {
    const Model model;
    // Both switches are neutral by design: the filter accepts every property and the mapping
    // returns its argument. Any difference in the bytes would therefore come from the path taken.
    const auto write = [&](bool filtered, bool mapped) {
        EntityReferenceSaver saver(mapped ? EntityMapping([](const EntityHolder<const Entity>& e) { return e; })
                                          : EntityMapping());
        return writeBinary(&saver, [&](ISerializer& serializer) {
            if (filtered) {
                serializer.propertyFilter = [](const Norix::Detail::SerializationContextList*, TypeIndex, const char*, void*) {
                    return true;
                };
            }
            // A strong, a weak and a null reference, so that all three kinds pass through both
            // paths.
            Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
            Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.w), kWeak);
            Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(), kStrong);
            saver.serializeReferencedEntities(serializer, TaskProgress());
        });
    };
    const Stack<std::byte> plain = write(false, false);
    // Keeps the comparisons below from passing on empty streams.
    EXPECT_GT(plain.size(), 0);
    EXPECT_EQ(write(true, false), plain) << "filtered";
    EXPECT_EQ(write(false, true), plain) << "mapped";
    EXPECT_EQ(write(true, true), plain) << "filtered and mapped";
}

// Entities that store only their data object and one that stores more:
// the stream lists them in the order the references are met, the one's own
// reference included.
TEST_F(ReferenceStreamTest, EntitiesAreListedInTheOrderTheirReferencesAreMet) {
    const Model model;
    // Kept as a typed holder besides keeperHolder, since `kept` is a member of Keeper and not
    // reachable through the base class.
    const EntityHolder<Keeper> keeper = Keeper::create();
    const Holder e = node(u"e", 6);
    Holder keeperHolder(keeper);
    Holder root = node(u"top", 7);
    ref(root, keeperHolder);
    ref(root, model.b);
    ref(keeperHolder, e);
    keeper->kept = model.c;
    EntityReferenceSaver saver;
    const std::string xml = writeXml(saver, {root});
    std::string listed;
    // The records' ids: "<entity class=...><id>N</id>".
    for (size_t at = xml.find("<entity class="); at != std::string::npos; at = xml.find("<entity class=", at + 1)) {
        // Skips the four characters of "<id>" to reach the number. The search text "<entity
        // class=" does not match the references, whose elements begin with "<entity_reference".
        const size_t id = xml.find("<id>", at) + 4;
        listed += xml.substr(id, xml.find("</id>", id) - id) + " ";
    }
    std::string expected;
    // The list grows while records are written. Root's record adds the keeper and b; the keeper's
    // adds its child e and then the kept c; c's adds d. The link from d to b adds nothing, as b is
    // listed already.
    for (const Holder& entity : {root, keeperHolder, model.b, e, model.c, model.d}) {
        expected += std::to_string(entity->getInstanceNumber()) + " ";
    }
    EXPECT_EQ(listed, expected) << xml;

    EntityReferenceLoader loader;
    const Holder read = readXml(xml, loader, 1)[0];
    ASSERT_EQ(as(read).getChildren().size(), 2);
    const Holder readKeeper = as(read).getChildren()[0];
    ASSERT_EQ(utf8(readKeeper->getClassName()), "NorixTest.Keeper");
    // The keeper was given no name and no value, hence "=0". The kept c is missing from this text
    // because it is not one of the children.
    EXPECT_EQ(describe(readKeeper), "=0 e=6 ");
    // The class name asserted above is what makes this cast valid.
    const Holder kept = static_cast<Keeper&>(*readKeeper).kept;
    ASSERT_TRUE(kept);
    // The link to b is still there because `read` holds b as its second child.
    EXPECT_EQ(describe(kept), "c=3 d=4~b ");
}

TEST_F(ReferenceStreamTest, XmlFormsAndNullReferences) {
    const Model model;
    EntityReferenceSaver saver;
    const std::string xml = writeXml(saver, {model.root, Holder()});
    // A reference names its class, while a null reference is an empty element without class or id.
    // The null one still takes its place in the group, so the reader gets two results.
    EXPECT_NE(xml.find("<entity_reference class=\"NorixTest.GraphNode\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<entity_reference/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("version=\"20211214\""), std::string::npos) << xml;

    EntityReferenceLoader loader;
    const Stack<Holder> read = readXml(xml, loader, 2);
    const Holder root = read[0];
    EXPECT_FALSE(read[1]);
    EXPECT_EQ(describe(root), kReadBack);
}

// There is no call for the records on either side: the reference to root brings the data of all it
// reaches strongly, c included.
TEST_F(ReferenceStreamTest, TheInlineFormCarriesDataAtTheFirstStrongReferenceOnly) {
    const Model model;
    InlineEntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.c), kStrong);
    });
    InlineEntityReferenceLoader loader;
    Holder root;
    Holder c;
    readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
        root = Detail::deserializeEntityReference(deserializer, kStrong);
        c = Detail::deserializeEntityReference(deserializer, kStrong);
    });
    EXPECT_EQ(describe(root), kReadBack);
    // The second reference gives the c that was made while root was read, not a copy.
    EXPECT_EQ(c.get(), as(root).getChildren()[1].get());
}

TEST_F(ReferenceStreamTest, DamagedAndHostileStreamsFailWithTheirMessages) {
    // An id for which none of the streams below holds a record.
    const uint64_t id = 1234567;
    // Writes by hand what a reference consists of: a group with the class and an id of eight
    // bytes. This allows ids and classes that a saver would not produce.
    const auto reference = [](ISerializer& serializer, const char* group, const char16_t* className,
                              uint64_t stored) {
        serializer.enterGroup(group);
        serializeObjectType(serializer, className, "class");
        serializer.serializeUInt(stored, 8);
        serializer.exitGroup(group, ISerializer::GroupType::Group);
    };
    // An entity data stream without records: the format version, then a list of length 0.
    const auto emptyStream = [](ISerializer& serializer, int32_t version) {
        serializeFormatVersion(serializer, version);
        serializer.enterList(nullptr, 0);
        serializer.exitGroup(nullptr, ISerializer::GroupType::List);
    };
    const struct {
        const char* what;
        Writer write;
        // The number of references read before the entity data stream. The sign selects the kind:
        // -1 reads one weak reference, 2 reads two strong ones, and 0 goes straight to the stream.
        int references;
        // An empty message means that the read has to succeed.
        const char* message;
    } cases[] = {
        {"strong reference without record",
         [&](ISerializer& s) {
             reference(s, "entity_reference", u"NorixTest.GraphNode", id);
             emptyStream(s, 20211214);
         },
         1, "Not all referenced entities were deserialized."},
        {"weak reference without record",
         [&](ISerializer& s) {
             // The counterpart of the case before: the same missing record is no error here,
             // because a weak target may stay unfilled.
             reference(s, "entity_weak_reference", u"NorixTest.GraphNode", id);
             emptyStream(s, 20211214);
         },
         -1, ""},
        {"other version",
         [&](ISerializer& s) {
             // The reference itself is in order, so it is the version number, one above the
             // accepted one, that stops the read.
             reference(s, "entity_reference", u"NorixTest.GraphNode", id);
             emptyStream(s, 20211215);
         },
         1, "Unsupported version of the entity data stream."},
        {"one id, two classes",
         [&](ISerializer& s) {
             // The first reference ties the id to GraphNode. The second asks for the same id with
             // another class and is refused on the spot, so this case needs no entity data stream.
             reference(s, "entity_reference", u"NorixTest.GraphNode", id);
             reference(s, "entity_reference", u"NorixTest.Other", id);
         },
         2, "Entity reference error: Expected entity class \"NorixTest.Other\", got \"NorixTest.GraphNode\"."},
        {"unknown class",
         [&](ISerializer& s) { reference(s, "entity_reference", u"NorixTest.Missing", id); }, 1,
         "Unable to create entity instance -- unknown class \"NorixTest.Missing\"."},
        {"abstract class",
         [&](ISerializer& s) { reference(s, "entity_reference", u"Pellam.Entity", id); }, 1,
         "Unable to create entity instance -- abstract class \"Pellam.Entity\"."},
        {"record count larger than the records present",
         [&](ISerializer& s) {
             serializeFormatVersion(s, 20211214);
             // Announces 1,073,741,824 records and ends there. The read has to fail with the
             // message and not trust the count.
             s.enterList(nullptr, 1 << 30);
         },
         0, "The binary stream is corrupted."},
    };
    for (const auto& c : cases) {
        // No saver is attached, since the cases write their groups and numbers directly.
        const Stack<std::byte> bytes = writeBinary(nullptr, c.write);
        EntityReferenceLoader loader;
        const std::string message = messageOf([&] {
            readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
                for (int i = 0; i < std::abs(c.references); ++i) {
                    Detail::deserializeEntityReference(deserializer, c.references < 0 ? kWeak : kStrong);
                }
                loader.deserializeReferencedEntities(deserializer, TaskProgress());
            });
        });
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST_F(ReferenceStreamTest, ATruncatedStreamIsAnErrorAtEveryCut) {
    const Model model;
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
    });
    // Runs through every length from 0 to one byte less than the whole. The full length is left
    // out because that read succeeds.
    for (int64_t cut = 0; cut < int64_t(bytes.size()); ++cut) {
        EntityReferenceLoader loader;
        const std::string message = messageOf([&] {
            readBinary(bytes, cut, &loader, [&](IDeserializer& deserializer) {
                Detail::deserializeEntityReference(deserializer, kStrong);
                loader.deserializeReferencedEntities(deserializer, TaskProgress());
            });
        });
        EXPECT_NE(message, "") << "cut at " << cut;
    }
}

// The records' class, id and block length lie outside every block: they are
// read where the stream holds them (over memory, in a buffer) when it can,
// else copied. Every way reads the same entities back, and fails alike at
// every cut of the stream; a class name too long for the short form, and
// records across the ends of a small buffer, take the usual reads.
TEST_F(ReferenceStreamTest, RecordsReadAlikeWhereverTheStreamHoldsTheirBytes) {
    // Makes a name of 19 + 140 = 159 characters.
    const std::u16string longName = u"NorixTest.LongNamed" + std::u16string(140, u'x');
    LongNamed::registerAs(longName.c_str());
    LongNamed::dataType = GraphNode::dataType;
    const Model model;
    const Holder tall(LongNamed::create());
    as(tall).setName(u"tall");
    as(tall).setValue(6);
    // Hung below d, so the record with the long name follows the others and the text form ends
    // with "tall=6 ".
    ref(model.d, tall);
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
    });
    // Returns the text form and the error message in one string, so that one comparison covers
    // both. The text is set as the last step of the read, which means that a failed read gives the
    // bare message and a complete one the bare text.
    const auto readThrough = [&](Io::BinaryInputStream& in, int64_t size) {
        std::string read;
        EntityReferenceLoader loader;
        const std::string message = messageOf([&] {
            BinaryDeserializer deserializer(in, size);
            deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
            const Holder root = Detail::deserializeEntityReference(deserializer, kStrong);
            loader.deserializeReferencedEntities(deserializer, TaskProgress());
            read = describe(root);
        });
        return read + message;
    };
    // The stream ends at the cut, or holds everything and the reader's budget ends there.
    for (const bool budgetOnly : {false, true}) {
        // Includes the full length, where the read has to succeed.
        for (int64_t cut = 0; cut <= int64_t(bytes.size()); ++cut) {
            // With budgetOnly the streams hold all bytes and the limit passed to the deserializer
            // ends the read; otherwise stream and limit end together.
            const int64_t held = budgetOnly ? int64_t(bytes.size()) : cut;
            Io::MemoryInputStream memory(bytes.data(), held);
            Io::MemoryInputStream under(bytes.data(), held);
            // A buffer of seven bytes is smaller than a single id of eight, so the reads have to
            // cope with values split between two fillings.
            Io::ForwardingBufferedInputStream buffered(under, 7);
            CopyingInput copying(bytes.data(), held);
            // The result over plain memory is the measure for the other two ways. Three separate
            // streams are needed because reading uses a stream up.
            const std::string overMemory = readThrough(memory, cut);
            EXPECT_EQ(readThrough(buffered, cut), overMemory) << "cut at " << cut;
            EXPECT_EQ(readThrough(copying, cut), overMemory) << "cut at " << cut;
            if (cut == int64_t(bytes.size())) {
                EXPECT_EQ(overMemory, "root=1~ b=2 c=3 d=4~b tall=6 ");
            } else {
                // A cut stream must not give a description, not even of the part that was read
                // before the end.
                EXPECT_EQ(overMemory.find("root=1"), std::string::npos) << "cut at " << cut;
            }
        }
    }
}

// A model reads its entity data stream before the streams that refer into
// it: a strong reference read afterwards to an id that no record filled
// stands for no entity, and is refused instead of handing out an empty one.
TEST_F(ReferenceStreamTest, AStrongReferenceAfterTheRecordsNeedsARecord) {
    const Model model;
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.root), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
        // These three come after the records. The saver may note the entities, but no further
        // records are written, so w has no data in this stream.
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.c), kStrong);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.w), kWeak);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.w), kStrong);
    });
    EntityReferenceLoader loader;
    // Declared outside the lambda so that what was read before the exception can still be checked
    // after it.
    Holder root, c, w;
    const std::string message = messageOf([&] {
        readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
            root = Detail::deserializeEntityReference(deserializer, kStrong);
            loader.deserializeReferencedEntities(deserializer, TaskProgress());
            c = Detail::deserializeEntityReference(deserializer, kStrong); // has a record
            w = Detail::deserializeEntityReference(deserializer, kWeak);   // weak: may stay unfilled
            Detail::deserializeEntityReference(deserializer, kStrong);     // no record
        });
    });
    EXPECT_EQ(message, "Not all referenced entities were deserialized.");
    // The late reference finds the entity that the records filled, by its id.
    EXPECT_EQ(c.get(), as(root).getChildren()[1].get());
    EXPECT_TRUE(w);
}

// When reading fails, the entities made so far are let go, also those that
// hold each other in a strong cycle.
TEST_F(ReferenceStreamTest, AFailedReadFreesTheEntitiesItMade) {
    const Holder a = node(u"a", 1), b = node(u"b", 2);
    ref(a, b);
    ref(b, a);
    // Saving goes by reference, so the cycle of a and b gives two records and comes to an end.
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        // A strong reference whose entity has no record, then the cycle.
        serializer.enterGroup("entity_reference");
        serializeObjectType(serializer, u"NorixTest.GraphNode", "class");
        serializer.serializeUInt(987654321, 8);
        serializer.exitGroup("entity_reference", ISerializer::GroupType::Group);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(a), kStrong);
        saver.serializeReferencedEntities(serializer, TaskProgress());
    });
    {
        // The originals let go of each other again.
        DataObjects::ListObject none = as(b).getChildList();
        none.clear();
        // Loads an empty list into the children of b. With the reference from b to a gone, the two
        // originals can be freed when their holders go.
        as(b).data().loadValue({GraphNode::types.children.get(), &none, true}, GraphNode::types.childList);
    }
    // Outlives the loader and holds the entities weakly, so that it can tell afterwards whether
    // anything kept them.
    Stack<WeakPtr<Entity>> made;
    {
        // The loader is given its own way of making entities: the usual creation by class name,
        // plus a note of each result.
        EntityReferenceLoader loader([&](StringView className) {
            EntityHolder<Entity> entity = Entity::makeEntityByClassNameImpl(className, EntityClassInfo::root());
            made.push(WeakPtr<Entity>(entity.sharedPtr()));
            return entity;
        });
        const std::string message = messageOf([&] {
            readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
                Detail::deserializeEntityReference(deserializer, kStrong);
                Detail::deserializeEntityReference(deserializer, kStrong);
                loader.deserializeReferencedEntities(deserializer, TaskProgress());
            });
        });
        // The error comes after the records of a and b were read, when their cycle is already
        // closed and reference counts alone would not free them.
        EXPECT_EQ(message, "Not all referenced entities were deserialized.");
    }
    // The three are the entity for the id without a record, a, and b.
    ASSERT_EQ(made.size(), 3);
    for (const WeakPtr<Entity>& entity : made) EXPECT_TRUE(entity.expired());
}

// Records that nothing read from outside the entity data stream reaches are
// let go with the loader, also when they hold each other in a strong cycle:
// after a read that succeeds and after one that fails once the records are
// read, with the references before or after the stream. What the root
// reaches, its own cycle included, stays as it was read.
TEST_F(ReferenceStreamTest, RecordsTheRootDoesNotReachAreFreedWithTheLoader) {
    // Two separate cycles: r and d, which the main content refers to, and a, b and c, which it
    // does not.
    const Holder r = node(u"r", 1), d = node(u"d", 2);
    ref(r, d);
    ref(d, r);
    const Holder a = node(u"a", 3), b = node(u"b", 4), c = node(u"c", 5);
    ref(a, b);
    ref(b, c);
    ref(c, a);
    // A strong reference to an id without a record. Placed last in the stream, it makes the read
    // fail after everything else has been read.
    const auto missing = [](ISerializer& serializer) {
        serializer.enterGroup("entity_reference");
        serializeObjectType(serializer, u"NorixTest.GraphNode", "class");
        serializer.serializeUInt(987654321, 8);
        serializer.exitGroup("entity_reference", ISerializer::GroupType::Group);
    };
    // Empties the children of one entity, which is enough to open the cycle it belongs to.
    const auto clearChildren = [](const Holder& entity) {
        DataObjects::ListObject none = as(entity).getChildList();
        none.clear();
        as(entity).data().loadValue({GraphNode::types.children.get(), &none, true}, GraphNode::types.childList);
    };
    for (const bool referencesFirst : {true, false}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(referencesFirst ? "references first" : "stream first") +
                         (fails ? ", failing" : ""));
            EntityReferenceSaver saver;
            const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
                // The cycle goes on the save list without a reference in
                // the main content.
                NullSerializer none;
                // The null serializer produces no bytes, but the saver attached to it still notes
                // the entity. That puts a, and through it b and c, among the records.
                none.contexts().attach<IEntityReferenceSaver>(&saver);
                Detail::serializeEntityReference(none, EntityHolder<const Entity>(a), kStrong);
                // If the stream comes first, r has to be noted before the records are written, or
                // it would have none and the later reference to it would be refused.
                if (!referencesFirst) {
                    Detail::serializeEntityReference(none, EntityHolder<const Entity>(r), kStrong);
                    saver.serializeReferencedEntities(serializer, TaskProgress());
                }
                Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(r), kStrong);
                if (referencesFirst) saver.serializeReferencedEntities(serializer, TaskProgress());
                // In both orders this reference follows the records, so the failing runs also have
                // complete entities to let go of.
                if (fails) missing(serializer);
            });
            Stack<WeakPtr<Entity>> made;
            Holder root;
            {
                EntityReferenceLoader loader([&](StringView className) {
                    EntityHolder<Entity> entity = Entity::makeEntityByClassNameImpl(className, EntityClassInfo::root());
                    made.push(WeakPtr<Entity>(entity.sharedPtr()));
                    return entity;
                });
                const std::string message = messageOf([&] {
                    readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
                        // The reading side repeats the order of the writing side. Root is assigned
                        // before the last reference can fail, so it is there to be checked in all
                        // four runs.
                        if (!referencesFirst) loader.deserializeReferencedEntities(deserializer, TaskProgress());
                        root = Detail::deserializeEntityReference(deserializer, kStrong);
                        if (referencesFirst) loader.deserializeReferencedEntities(deserializer, TaskProgress());
                        if (fails) Detail::deserializeEntityReference(deserializer, kStrong);
                    });
                });
                EXPECT_EQ(message, fails ? "Not all referenced entities were deserialized." : "");
            }
            ASSERT_TRUE(root);
            EXPECT_EQ(utf8(as(root).getName()), "r");
            ASSERT_EQ(as(root).getChildren().size(), 1);
            {
                // The block ends the life of `child` before root is released below, so no holder
                // of d is left when the weak pointers are checked.
                const Holder child = as(root).getChildren()[0];
                EXPECT_EQ(utf8(as(child).getName()), "d");
                ASSERT_EQ(as(child).getChildren().size(), 1);
                EXPECT_EQ(as(child).getChildren()[0].get(), root.get());
                // The reader lets go of its own cycle.
                clearChildren(child);
            }
            // Lets go of the last holder from outside. The cycle of r and d was opened just
            // before, so both can be freed now.
            root = Holder();
            // r, d, a, b and c: the missing id makes no entity.
            EXPECT_EQ(made.size(), 5);
            for (const WeakPtr<Entity>& entity : made) EXPECT_TRUE(entity.expired());
        }
    }
    // The originals form cycles as well. Opening them here lets them be freed at the end of the
    // test.
    clearChildren(a);
    clearChildren(d);
}

TEST_F(ReferenceStreamTest, AnEntityOfAnotherClassReadsAsNoReference) {
    // A node written where the reading type expects an Other: the reference
    // reads as null, and the same record still reads for the base class.
    const Model model;
    EntityReferenceSaver saver;
    const Stack<std::byte> bytes = writeBinary(&saver, [&](ISerializer& serializer) {
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.b), kStrong);
        Detail::serializeEntityReference(serializer, EntityHolder<const Entity>(model.b), kStrong);
    });
    // Accepts Other and classes derived from it, unlike kStrong, which accepts any entity.
    const EntityReferenceTypeInfo toOther =
        EntityReferenceTypeInfo::of<Other>(EntityReferenceTypeInfo::Strong, EntityClassInfo::of<Other>());
    EntityReferenceLoader loader;
    // Starts with an entity in it, so that the null found afterwards must come from the read.
    Holder asOther = node(u"placeholder");
    Holder asEntity;
    readBinary(bytes, int64_t(bytes.size()), &loader, [&](IDeserializer& deserializer) {
        // A mismatch with the reading type gives null without an error, and the read goes on. This
        // differs from a stream that gives one id two classes, which is refused.
        asOther = Detail::deserializeEntityReference(deserializer, toOther);
        asEntity = Detail::deserializeEntityReference(deserializer, kStrong);
    });
    EXPECT_FALSE(asOther);
    ASSERT_TRUE(asEntity);
    // The records are not read in this test, so the entity is unfilled and its class is what can
    // be checked.
    EXPECT_EQ(asEntity->getClassName(), StringView(u"NorixTest.GraphNode"));
}

namespace {

// The references and their entities through every back end, in the stream
// form (references, then the entity data stream) and the inline form: a
// graph with strong and weak references, a null reference, and nothing.
TEST_F(ReferenceStreamTest, EveryFormReadsBackThroughEveryBackEnd) {
    // The graph row reads c a second time, after root, to see that the entity is shared in the
    // text form too. The last row has no references, which leaves an empty group and, in the
    // stream form, a list without records.
    const Model model;
    const struct {
        const char* label;
        std::vector<Holder> references;
        std::vector<std::string> expected; // describe() of each, "" for null
    } rows[] = {
        {"graph", {model.root, model.c}, {kReadBack, "c=3 d=4~b "}},
        {"null", {Holder()}, {""}},
        {"nothing", {}, {}},
    };
    for (const BackEnd backEnd : kBackEnds) {
        for (const bool inlined : {false, true}) {
            for (const auto& row : rows) {
                const std::string label = std::string(row.label) + (inlined ? " inline" : " stream") + " through " +
                                          backEndName(backEnd);
                // New savers and loaders for every combination, since they remember ids and
                // entities. The loaders also have to live until the texts are compared: w is held
                // by its loader alone, and without it the "~" after root would be missing.
                EntityReferenceSaver streamSaver;
                InlineEntityReferenceSaver inlineSaver;
                EntityReferenceLoader streamLoader;
                InlineEntityReferenceLoader inlineLoader;
                Stack<Holder> read;
                std::string failure;
                // An exception is turned into text, so that the failed assertion below can name
                // the row, the form and the back end.
                try {
                    NorixTest::roundTrip(
                        backEnd,
                        [&](ISerializer& s) {
                            // The cast gives both branches of the conditional a common type; the
                            // two savers are classes of their own.
                            s.contexts().attach<IEntityReferenceSaver>(inlined ? static_cast<IEntityReferenceSaver*>(
                                                                                     &inlineSaver)
                                                                               : &streamSaver);
                            s.enterGroup("main");
                            for (const Holder& reference : row.references) {
                                Detail::serializeEntityReference(s, EntityHolder<const Entity>(reference), kStrong);
                            }
                            s.exitGroup("main", ISerializer::GroupType::Group);
                            // The inline form has no records to write, as its references carry the
                            // data. The reader skips the group under the same condition.
                            if (!inlined) {
                                s.enterGroup("entities");
                                streamSaver.serializeReferencedEntities(s, TaskProgress());
                                s.exitGroup("entities", ISerializer::GroupType::Group);
                            }
                        },
                        [&](IDeserializer& d) {
                            d.contexts().attach<IEntityReferenceLoader>(
                                inlined ? static_cast<IEntityReferenceLoader*>(&inlineLoader) : &streamLoader);
                            d.enterGroup("main");
                            // The number of references comes from the row, as the group does not
                            // state it.
                            for (size_t i = 0; i < row.references.size(); ++i) {
                                read.push(Detail::deserializeEntityReference(d, kStrong));
                            }
                            d.exitGroup("main", IDeserializer::GroupType::Group);
                            if (!inlined) {
                                d.enterGroup("entities");
                                streamLoader.deserializeReferencedEntities(d, TaskProgress());
                                d.exitGroup("entities", IDeserializer::GroupType::Group);
                            }
                        });
                } catch (const std::exception& e) {
                    failure = exceptionToString(e).toStdString();
                }
                // Asserted first, because after an exception the list may hold just some of the
                // references.
                ASSERT_EQ(failure, "") << label;
                ASSERT_EQ(size_t(read.size()), row.expected.size()) << label;
                for (int32_t i = 0; i < read.size(); ++i) {
                    // A null reference becomes the empty text, which is how the rows mark it. This
                    // keeps describe from being called without an entity.
                    EXPECT_EQ(read[i] ? describe(read[i]) : std::string(), row.expected[size_t(i)]) << label;
                }
            }
        }
    }
}

} // namespace
