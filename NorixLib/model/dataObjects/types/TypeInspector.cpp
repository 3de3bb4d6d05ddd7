/*
 * Walks through the structure of a type by deserializing one value of it from a source that holds
 * no data. The inner Impl plays the deserializer: each request for a group, list or primitive is
 * reported to a TypeInspector hook and answered with a fixed placeholder value. Enumerations,
 * entity references and type definitions reach it through decorators in its own context list. A
 * stack of the types being walked stops recursion into types that contain themselves.
 */
#include "NorixLib/model/dataObjects/types/TypeInspector.h"

#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/EntityReferenceSerialization.h"

namespace Norix::DataObjects {

// The default hooks accept every property and do nothing, so a derived inspector overrides only
// what it needs.
bool TypeInspector::shouldInspectProperty(TypeIndex, const char*, const void*) { return true; }
void TypeInspector::enterProperty(const char*) {}
void TypeInspector::leaveProperty(const char*) {}
void TypeInspector::enterGroup() {}
void TypeInspector::leaveGroup() {}
void TypeInspector::enterBlock() {}
void TypeInspector::leaveBlock() {}
void TypeInspector::enterList() {}
void TypeInspector::leaveList() {}
void TypeInspector::enterOptional() {}
void TypeInspector::leaveOptional() {}
void TypeInspector::inspectBool() {}
void TypeInspector::inspectChar(int32_t) {}
void TypeInspector::inspectInt(int32_t) {}
void TypeInspector::inspectUInt(int32_t) {}
void TypeInspector::inspectFloat(int32_t) {}
void TypeInspector::inspectString(String&) {}
void TypeInspector::inspectPtr() {}
void TypeInspector::inspectEnum(ArrayView<const GenericEnumItem>, const EnumTypeInfo&) {}
void TypeInspector::inspectEntityReference(const EntityReferenceTypeInfo&) {}
void TypeInspector::inspectTypeDefinition() {}

// The inspecting deserializer with its four decorators.
class TypeInspector::Impl final : public IDeserializer,
                                  public ITypeInspector,
                                  public IEnumLoader,
                                  public IEntityReferenceLoader,
                                  public ITypeDefinitionLoader {
public:
    // The root goes on the stack at once, so a type that refers to itself is already refused at
    // its first nested use.
    Impl(TypeInspector& inspector, const TypeDefinition& root) : m_inspector(inspector) {
        m_walking.push_back(&root);
        propertyFilter = &Impl::filter;
        contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Decorators>(*this)));
    }

    void enterGroup(const char* name) override {
        enterNamed(name);
        m_inspector.enterGroup();
    }
    void enterBlock(const char* name) override {
        enterNamed(name);
        m_inspector.enterBlock();
    }
    // Announces exactly one element, so the element type is visited once; a count of 0 would hide
    // it.
    int64_t enterList(const char* name) override {
        enterNamed(name);
        m_inspector.enterList();
        return 1;
    }
    bool isEndOfGroup(const char*) override { return false; }
    void exitGroup(const char* name, GroupType type) override {
        switch (type) {
        case GroupType::Plain:
            m_inspector.leaveGroup();
            break;
        case GroupType::List:
            m_inspector.leaveList();
            break;
        case GroupType::Block:
            m_inspector.leaveBlock();
            break;
        default:
            NORIX_STOP();
        }
        // Comes after the group's own leave call, mirroring the enter order of property first,
        // then group. Unnamed groups get no property calls on either side.
        if (name != nullptr) {
            m_inspector.leaveProperty(name);
        }
    }
    bool deserializeBool() override {
        m_inspector.inspectBool();
        return true;
    }
    char16_t deserializeChar(int32_t width) override {
        m_inspector.inspectChar(width);
        return u' ';
    }
    int64_t deserializeInt(int32_t width) override {
        m_inspector.inspectInt(width);
        return 1;
    }
    uint64_t deserializeUInt(int32_t width) override {
        m_inspector.inspectUInt(width);
        return 1;
    }
    double deserializeFloat(int32_t width) override {
        m_inspector.inspectFloat(width);
        return double(1.7320508f);
    }
    // The hook gets the string itself and may fill it; the default leaves it as passed.
    void deserializeString(String& text) override { m_inspector.inspectString(text); }
    void* deserializePtr() override {
        m_inspector.inspectPtr();
        return nullptr;
    }

    // ITypeInspector
    void enterOptional() override { m_inspector.enterOptional(); }
    void leaveOptional() override { m_inspector.leaveOptional(); }
    // Returns false when the type is already on the current path. If Node holds a list of Node,
    // the inner Node is refused; two sibling members of one type are both walked, because the
    // first is popped before the second begins.
    bool enterNestedType(const void* type) override {
        for (const void* walking : m_walking) {
            if (walking == type) {
                return false;
            }
        }
        m_walking.push_back(type);
        return true;
    }
    // Call this only after enterNestedType returned true. A refused type may be the one on top,
    // and leaving it would then pop the outer walk's entry.
    void leaveNestedType(const void* type) override {
        if (!m_walking.empty() && m_walking.back() == type) {
            m_walking.pop_back();
        }
    }

    // IEnumLoader
    int64_t deserializeEnum(IDeserializer&, ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info) override {
        m_inspector.inspectEnum(items, info);
        // An enumeration value has to be one of its items, so the first is used, and 0 only when
        // there are none.
        return items.size() > 0 ? items[0].value : 0;
    }
    // IEntityReferenceLoader
    EntityHolder<Entity> deserializeEntityReference(IDeserializer&, const EntityReferenceTypeInfo& info) const override {
        m_inspector.inspectEntityReference(info);
        return EntityHolder<Entity>();
    }
    // ITypeDefinitionLoader
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer&) override {
        m_inspector.inspectTypeDefinition();
        return SharedPtr<TypeDefinition>();
    }

private:
    // Answers for the four interfaces, and for nothing else.
    class Decorators final : public ISerializationContext {
    public:
        explicit Decorators(Impl& impl) : m_impl(impl) {}
        // The cast to the exact interface must come before the conversion to void*: Impl has
        // several bases at different addresses, and the receiver casts the pointer straight back
        // to the requested interface.
        void* findDecorator(TypeIndex type) override {
            if (type == TypeIndex::of<ITypeInspector>()) {
                return static_cast<ITypeInspector*>(&m_impl);
            }
            if (type == TypeIndex::of<IEnumLoader>()) {
                return static_cast<IEnumLoader*>(&m_impl);
            }
            if (type == TypeIndex::of<IEntityReferenceLoader>()) {
                return static_cast<IEntityReferenceLoader*>(&m_impl);
            }
            if (type == TypeIndex::of<ITypeDefinitionLoader>()) {
                return static_cast<ITypeDefinitionLoader*>(&m_impl);
            }
            return nullptr;
        }

    private:
        Impl& m_impl;
    };

    // Finds its inspector through the decorator this deserializer carries.
    static bool filter(const Norix::Detail::SerializationContextList* contexts, TypeIndex type, const char* name,
                       void* value) {
        // The filter is static and has no object of its own. The downcast holds because Decorators
        // answers ITypeInspector with its Impl; without that decorator, each property is accepted.
        auto* self = static_cast<Impl*>(contexts->getDecorator<ITypeInspector>());
        return self == nullptr || self->m_inspector.shouldInspectProperty(type, name, value);
    }
    void enterNamed(const char* name) {
        if (name != nullptr) {
            m_inspector.enterProperty(name);
        }
    }

    TypeInspector& m_inspector;
    std::vector<const void*> m_walking;
};

// Needs a real value, since the type's own deserialization code writes into it.
void TypeInspector::inspectType(const TypeDefinition& type) {
    struct Value {
        const TypeDefinition& type;
        void* value;
        // Disposes of the value even if a hook or the deserialization throws.
        ~Value() { type.disposeValue(value); }
    } value{type, type.allocValue(nullptr)};
    Impl impl(*this, type);
    type.deserializeValue(value.value, impl);
}

} // namespace Norix::DataObjects
