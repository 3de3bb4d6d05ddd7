/*
 * Provides an entity whose declared state sits in a run-time typed value object instead of C++
 * members. Setters load a local variable into that object and getters store from it into one, in
 * both cases with a type definition and a property path taken from the shared static types.
 * setUp() fills these and the node's data type, so it must run before a node is made or read.
 * Children are held by strong references and the link by a weak one, so a link alone does not keep
 * its target alive.
 */
#pragma once
// A small entity class for graph tests, benchmarks, fuzz targets and the
// probe: declared "name" (string, the instance name), "value" (flt32),
// "children" (a list of strong references) and "link" (a weak reference),
// with helpers that build graphs of such nodes. Call `GraphNode::setUp()`
// after each library start-up: it registers the class and the reference
// types and builds the node's object type in the fresh type database.

#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "NorixLib/testing/TestEntities.h"

namespace NorixTest {

class GraphNode : public SimpleEntity<GraphNode> {
public:
    using Holder = Norix::EntityHolder<Norix::Entity>;
    using WeakHolder = Norix::WeakEntityHolder<Norix::Entity>;

    // Definitions and paths looked up once and reused by the accessors. A definition passed with a
    // variable's address must describe that variable's C++ type: string goes with String, strong
    // with Holder, weak with WeakHolder.
    struct Types {
        Norix::SharedPtr<Norix::DataObjects::TypeDefinition> string, flt32, strong, weak, children;
        Norix::DataObjects::PropertyPath name, value, childList, link;
    };
    // Shared by all nodes. After a library restart these still refer to the previous type database
    // until setUp() runs again.
    static inline Types types;

    // The order matters: the reference types are registered before they are looked up by
    // TypeIndex, the list type needs the strong reference type, the object type needs all four
    // property types, and the paths are resolved against the finished object type.
    static void setUp() {
        using namespace Norix;
        using namespace Norix::DataObjects;
        registerAs(u"NorixTest.GraphNode");
        // The references are declared for the root class, which is why the holders are of Entity
        // and not of GraphNode.
        const EntityClassInfo root = EntityClassInfo::root();
        DataObjects::Detail::registerEntityReference(
            EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Strong, root));
        DataObjects::Detail::registerEntityReference(
            EntityReferenceTypeInfo::of<Entity>(EntityReferenceTypeInfo::Weak, root));
        types.string = TypeDatabase::lookupTypeDefinition(String(u"string"));
        types.flt32 = TypeDatabase::lookupTypeDefinition(String(u"flt32"));
        types.strong = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Holder>());
        types.weak = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<WeakHolder>());
        types.children = ListTypeDefinition::makeListType(types.strong);
        dataType = makeObjectType(String(u"NorixTest.GraphNodeData"), {{String(u"name"), types.string},
                                                                      {String(u"value"), types.flt32},
                                                                      {String(u"children"), types.children},
                                                                      {String(u"link"), types.weak}});
        types.name = path(*dataType, u"name");
        types.value = path(*dataType, u"value");
        types.childList = path(*dataType, u"children");
        types.link = path(*dataType, u"link");
    }

    static Norix::EntityHolder<GraphNode> make(Norix::StringView name, float value = 0) {
        Norix::EntityHolder<GraphNode> node = create();
        node->setName(name);
        node->setValue(value);
        return node;
    }

    // Dereferences without a check, so the node must already have its data value.
    Norix::DataObjects::ValueObject& data() { return *getDataValue(); }
    const Norix::DataObjects::ValueObject& data() const { return *getDataValue(); }

    void setName(Norix::StringView name) {
        // The variable must be a String to match types.string, so the view is first turned into
        // one that lives through the call.
        const Norix::String text(name);
        data().loadValue({types.string.get(), &text}, types.name);
    }
    Norix::String getName() const {
        Norix::String text;
        data().storeValue({types.string.get(), &text}, types.name);
        return text;
    }
    void setValue(float value) { data().loadValue({types.flt32.get(), &value}, types.value); }
    float getValue() const {
        float value = 0;
        data().storeValue({types.flt32.get(), &value}, types.value);
        return value;
    }
    Norix::DataObjects::ListObject getChildList() const {
        Norix::DataObjects::ListObject list;
        data().storeValue({types.children.get(), &list}, types.childList);
        return list;
    }
    // The cast is valid because the list's element type is the one registered for Holder. The
    // holders are copied, so the returned stack keeps the children alive independently of the
    // list.
    Norix::Stack<Holder> getChildren() const {
        const Norix::DataObjects::ListObject list = getChildList();
        Norix::Stack<Holder> children;
        for (int64_t i = 0; i < list.getCount(); ++i) {
            children.push(*static_cast<const Holder*>(list.getElement(i)));
        }
        return children;
    }
    // Works by reading, changing and writing back: insert() opens one slot at the end and returns
    // its address, the child is assigned there, and loadValue() stores the extended list in the
    // node. Without that last step the change would stay in the local list.
    void appendChild(const Holder& child) {
        Norix::DataObjects::ListObject list = getChildList();
        *static_cast<Holder*>(list.insert(list.getCount(), 1)) = child;
        data().loadValue({types.children.get(), &list, true}, types.childList);
    }
    void setLink(const Holder& target) {
        const WeakHolder link(target);
        data().loadValue({types.weak.get(), &link}, types.link);
    }
    // Returns a strong holder, so the target stays alive while the caller uses it. A node whose
    // link was not set gives an empty holder, which callers must be ready for.
    Holder getLink() const {
        WeakHolder link;
        data().storeValue({types.weak.get(), &link}, types.link);
        return link.lock();
    }
};

} // namespace NorixTest
