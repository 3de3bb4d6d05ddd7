/*
 * Multiplies stored lengths by one factor, in place, across the entities that can be reached from
 * a root. A walk takes entities from a queue, runs the entity rules on each and then descends
 * through its data object: a length goes to the handler of its type, objects and lists are
 * descended into and stored back, and other values are serialized so that entity references in
 * them feed the queue. Handlers and rules sit in tables that the constructor starts to fill.
 * Further ones must be registered before the first walk, because an entity already reached is not
 * visited again.
 */
#include "Tintwork/UnitScaler.h"

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UvMapper.h"

namespace Norix {

using DataObjects::ObjectDefinition;
using DataObjects::TypeDefinition;

// Holds the tables and the state of the walk. The scaler's const functions change this state
// through the pointer, so a const call can still alter what the next one does.
class UnitScaler::Impl {
public:
    // The factor must not be zero, since its inverse is taken here: 0.01 gives about 100. The
    // visitor's callback captures this object, which must therefore stay at one address.
    Impl(UnitScaler& owner, float scaleFactor)
        : owner(owner), scaleFactor(scaleFactor), scaleFactorInverse(1.0f / scaleFactor),
          entityVisitor([this](const EntityHolder<Entity>& entity) { enqueue(entity); }) {}

    void enqueue(const EntityHolder<Entity>& entity) {
        if (!entity) {
            return;
        }
        // An entity is marked when it is queued, not when it is processed. In a cycle A to B to A,
        // the second arrival at A finds the entry and adds nothing, so the walk ends.
        if (seen.try_emplace(entity.get(), entity).second) {
            queue.push_back(entity);
        }
    }

    void walk(const EntityHolder<Entity>& root) {
        enqueue(root);
        // A rule that applies the scaler to another entity during a walk lands here. That entity
        // is only queued, so it is not yet scaled when the rule's call returns.
        if (busy) {
            return; // the outer call drains the queue
        }
        busy = true;
        // Clears the flag on an exception too; otherwise later walks would only queue their roots.
        // Entities still queued at that point are taken up by the next walk.
        struct Restore {
            bool& busy;
            ~Restore() { busy = false; }
        } restore{busy};
        while (!queue.empty()) {
            const EntityHolder<Entity> entity = std::move(queue.front());
            queue.pop_front();
            // A false answer skips the data of this entity alone; the rest of the queue is still
            // processed.
            if (!runEntityRules(*entity)) {
                continue;
            }
            if (GenericObject* data = entity->getData()) {
                handleDataObject(*data);
            }
        }
    }

    bool runEntityRules(Entity& entity) {
        for (size_t i = 0; i < entityRules.size(); ++i) { // rules may register more rules
            // A rule for an unrelated class is not called and does not stop the loop.
            if (entityRules[i].first.isBaseClassOf(&entity) && !entityRules[i].second(entity, owner)) {
                return false;
            }
        }
        return true;
    }

    void handleDataObject(GenericObject& object) {
        // A value without properties, such as a list element that refers to an entity, has no
        // children to enumerate, so it is handled as a single property.
        if (!object.hasProperties()) {
            GenericPropertyAccessor self(object);
            handleProperty(self);
            return;
        }
        const SharedPtr<ObjectDefinition> definition = object.getObjectDefinition();
        for (size_t i = 0; i < dataObjectRules.size(); ++i) {
            // Definitions are compared by pointer. A false answer ends the later rules for this
            // object and also the descent into its properties.
            if (dataObjectRules[i].first == definition && !dataObjectRules[i].second(object, owner)) {
                return;
            }
        }
        GenericPropertyAccessor(object).enumerateChildren([this](GenericPropertyAccessor child) {
            handleProperty(child);
            return true;
        });
    }

    /// The handler of the property's type, or null.
    const TypeHandler* lengthHandler(const GenericPropertyAccessor& property) const {
        // Types match by the address of their definition, so an optional animated float does not
        // find the handler of the plain animated float and needs its own.
        const auto found = typeHandlers.find(property.getTypeDefinition().get());
        return found != typeHandlers.end() ? &found->second.second : nullptr;
    }

    // Only the last element of the path decides: for "mapping.offset" that is "offset", so a mark
    // on an outer object does not pass to its members. The test for an empty path must come first,
    // as size() - 1 would have no element to name.
    static bool isLengthProperty(const GenericPropertyAccessor& property) {
        const DataObjects::PropertyPath& path = property.getPath();
        return !path.isEmpty() && isSceneLength(*path[path.size() - 1]);
    }

    void handleProperty(GenericPropertyAccessor& property) {
        if (isLengthProperty(property)) {
            if (const TypeHandler* handler = lengthHandler(property)) {
                (*handler)(property, scaleFactor);
            }
            // A length ends here even without a handler. Descending into one that was just scaled
            // could multiply its parts a second time.
            return;
        }
        if (property.isList()) {
            handleList(property);
            return;
        }
        if (property.isObject()) {
            Expected<GenericObject, String> value = property.getObjectValue();
            if (value) {
                handleDataObject(*value);
                // Stored after the descent, so that the value put back holds the scaled members.
                // If the object could not be read, the property is left alone.
                property.setObjectValue(std::move(*value));
            }
            return;
        }
        // This local is the data object that holds the property and hides the scaler member of the
        // same name.
        const GenericObject& owner = property.getObject();
        const DataObjects::ValueObject value = owner.getValueObject().getValue(property.getPath());
        if (value.isValid()) {
            // Nothing is saved by this: the visitor's serializer reports the entities found in the
            // value, and its callback queues them.
            value.serialize(entityVisitor.getSerializer());
        }
    }

    void handleList(GenericPropertyAccessor& property) {
        const SharedPtr<TypeDefinition> element = property.getListElementType();
        // Elements of a trivial type are neither scaled nor searched. A list that is itself marked
        // as a length does not get this far, since handleProperty has dealt with it.
        if (!element || dynamic_cast<const DataObjects::TrivialTypeDefinition*>(element.get()) != nullptr) {
            return;
        }
        Expected<GenericList, String> list = property.getListValue();
        if (!list) {
            return;
        }
        DataObjects::ListObject& elements = list->getListObject();
        const TypeDefinition* type = elements.getElementType().get();
        for (int64_t i = 0; i < elements.getCount(); ++i) {
            GenericObject item{DataObjects::ValueObject(DataObjects::SourceVariableReference{type, elements.getElement(i)})};
            handleDataObject(item);
            // The edited element goes back to its slot first, and the whole list goes back to the
            // property after the loop. Both steps are needed for a nested length to arrive.
            item.getValueObject().storeValue(DataObjects::TargetVariableReference{type, elements.getElement(i)});
        }
        property.setListValue(std::move(*list));
    }

    UnitScaler& owner;
    const float scaleFactor;
    const float scaleFactorInverse;
    bool busy = false;
    // With a queue in place of recursion, call depth follows the nesting inside one entity's data,
    // not the length of a chain of entities.
    std::deque<EntityHolder<Entity>> queue;
    /// Each entity reached, kept alive so that its address stays its own.
    std::unordered_map<const Entity*, EntityHolder<Entity>> seen;
    EntityVisitor entityVisitor;
    std::vector<std::pair<EntityClassInfo, EntityRule>> entityRules;
    std::vector<std::pair<SharedPtr<ObjectDefinition>, DataObjectRule>> dataObjectRules;
    /// Keyed by definition; the holder keeps the key alive.
    std::unordered_map<const TypeDefinition*, std::pair<SharedPtr<TypeDefinition>, TypeHandler>> typeHandlers;
};

namespace {

/// Reads the property's value as T, edits it, writes it back.
template <class T, class Edit>
void editValue(GenericPropertyAccessor& property, Edit&& edit) {
    GenericObject& object = property.getObject();
    T value = object.getValue<T>(property.getPath());
    edit(value);
    object.setValue(value, property.getPath());
}

// Multiplies all four lanes, the fourth included.
void scaleLanes(Float4& value, float f) {
    for (int i = 0; i < 4; ++i) {
        value.set(i, value[i] * f);
    }
}

// Scales the key values only. Any T other than float must be usable as a Float4.
template <class T>
void scaleKeys(AnimatedType<T>& value, float f) {
    for (int32_t i = 0; i < value.getValueCount(); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            value.at(i) *= f;
        } else {
            scaleLanes(value.at(i), f);
        }
    }
}

// Answers true, so the generic walk still enters the mapper's data. A field scaled here must not
// also count as a scene length, or it would be multiplied twice: with factor 10, a radius of 2
// would end at 200.
bool scaleUvMapperRule(Entity& mapper, const UnitScaler& scaler) {
    scaleUvMapper(mapper, scaler.getScaleFactor());
    return true;
}

} // namespace

// The first handler of a type wins, so callers cannot replace the ones registered here. Only types
// outside this list can be added later.
UnitScaler::UnitScaler(float scaleFactor) : m_impl(makeAutoPtr<Impl>(*this, scaleFactor)) {
    registerPropertyTypeHandler<float>([](GenericPropertyAccessor& p, float f) { editValue<float>(p, [f](float& v) { v *= f; }); });
    registerPropertyTypeHandler<Dir>([](GenericPropertyAccessor& p, float f) { editValue<Dir>(p, [f](Dir& v) { scaleLanes(v, f); }); });
    registerPropertyTypeHandler<Pos>([](GenericPropertyAccessor& p, float f) { editValue<Pos>(p, [f](Pos& v) { scaleLanes(v, f); }); });
    registerPropertyTypeHandler<AnimatedType<float>>([](GenericPropertyAccessor& p, float f) {
        editValue<AnimatedType<float>>(p, [f](AnimatedType<float>& v) { scaleKeys(v, f); });
    });
    registerPropertyTypeHandler<AnimatedType<Pos>>([](GenericPropertyAccessor& p, float f) {
        editValue<AnimatedType<Pos>>(p, [f](AnimatedType<Pos>& v) { scaleKeys(v, f); });
    });
    registerPropertyTypeHandler<Optional<AnimatedType<float>>>([](GenericPropertyAccessor& p, float f) {
        editValue<Optional<AnimatedType<float>>>(p, [f](Optional<AnimatedType<float>>& v) {
            // An empty optional stays empty.
            if (v.hasValue()) {
                scaleKeys(*v, f);
            }
        });
    });
    registerPropertyTypeHandler<CompressedPos>([](GenericPropertyAccessor& p, float f) {
        editValue<CompressedPos>(p, [f](CompressedPos& v) {
            v.x *= f;
            v.y *= f;
            v.z *= f;
        });
    });
    registerPropertyTypeHandler<MaterialMapSlot>([](GenericPropertyAccessor& p, float f) {
        editValue<MaterialMapSlot>(p, [f](MaterialMapSlot& v) { v.intensityMultiplier *= f; });
    });
    registerEntityVisitor<UvMapper>(&scaleUvMapperRule);
}

// Defined here because destroying the pointer needs the complete Impl, which the header only
// declares.
UnitScaler::~UnitScaler() = default;

float UnitScaler::getScaleFactor() const { return m_impl->scaleFactor; }
float UnitScaler::getScaleFactorInverse() const { return m_impl->scaleFactorInverse; }

Function<float(float)> UnitScaler::getScaleTransform() const {
    // The factor is copied so that the returned function can outlive the scaler.
    const float f = m_impl->scaleFactor;
    return Function<float(float)>([f](float value) { return value * f; });
}

// Keeps no record of the property, unlike the walk: two calls with factor 10 turn 2 into 20 and
// then 200.
void UnitScaler::apply(GenericPropertyAccessor& property) const {
    if (!Impl::isLengthProperty(property)) {
        return;
    }
    if (const TypeHandler* handler = m_impl->lengthHandler(property)) {
        (*handler)(property, m_impl->scaleFactor);
    }
}

void UnitScaler::apply(const EntityHolder<Entity>& entity) const { m_impl->walk(entity); }

void UnitScaler::registerPropertyTypeHandlerImpl(SharedPtr<TypeDefinition> type, TypeHandler handler) {
    if (!type) {
        return;
    }
    // The address is taken before the pointer is moved into the table.
    const TypeDefinition* key = type.get();
    m_impl->typeHandlers.try_emplace(key, std::move(type), std::move(handler));
}

void UnitScaler::registerEntityVisitorImpl(const EntityClassInfo& info, EntityRule rule) {
    // Duplicates are kept, so a rule registered twice runs twice for each matching entity.
    m_impl->entityRules.emplace_back(info, std::move(rule));
}

void UnitScaler::registerDataObjectVisitorImpl(SharedPtr<ObjectDefinition> definition, DataObjectRule rule) {
    if (definition) {
        m_impl->dataObjectRules.emplace_back(std::move(definition), std::move(rule));
    }
}

bool worksInSceneUnits(const Entity& mapper) {
    const GenericObject* data = mapper.getData();
    if (data == nullptr) {
        return false;
    }
    // The "forceEnviro" mode answers false whatever "useRealWorldScale" says, as that flag counts
    // in uvw mode alone.
    const UvMapperMode mode = DeclaredData::read<UvMapperMode>(*data, u"mode");
    return mode == UvMapperMode::World || mode == UvMapperMode::Local ||
           (mode == UvMapperMode::Uvw && DeclaredData::read<bool>(*data, u"mapping.useRealWorldScale"));
}

void scaleUvMapper(Entity& mapper, float factor) {
    GenericObject* data = mapper.getData();
    if (data == nullptr) {
        return;
    }
    if (worksInSceneUnits(mapper)) {
        Dir scale = DeclaredData::read<Dir>(*data, u"mapping.scale");
        Dir offset = DeclaredData::read<Dir>(*data, u"mapping.offset");
        // Scale runs against the lengths so that position times scale is kept: with factor 100, a
        // position of 3 becomes 300 and a scale of 2 becomes 0.02, and the product stays 6. The
        // factor must not be zero here.
        scaleLanes(scale, 1.0f / factor);
        scaleLanes(offset, factor);
        DeclaredData::write(*data, u"mapping.scale", scale);
        DeclaredData::write(*data, u"mapping.offset", offset);
    }
    // Done in every mode, so a later switch to the dome projection finds these values in the new
    // unit.
    DeclaredData::write(*data, u"dome_radius", DeclaredData::read<float>(*data, u"dome_radius") * factor);
    DeclaredData::write(*data, u"dome_cameraHeight", DeclaredData::read<float>(*data, u"dome_cameraHeight") * factor);
    Pos origin = DeclaredData::read<Pos>(*data, u"dome_origin");
    scaleLanes(origin, factor);
    DeclaredData::write(*data, u"dome_origin", origin);
}

} // namespace Norix
