#include "NorixLib/model/entities/EntityGraphUtils.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "NorixLib/model/entities/EntityPointerSet.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix {

namespace {

using Holder = EntityHolder<Entity>;
using EntitySet = std::unordered_set<const Entity*>;

// Collects the strong references of entities through one visitor, reused
// for every entity of a walk.
class ReferenceCollector {
public:
    /// Entities in `skip` (when given) are left out of what is collected.
    explicit ReferenceCollector(const Detail::EntityPointerSet* skip = nullptr)
        : m_skip(skip), m_visitor([this](const Holder& entity) { pushReference(entity); }) {}

    void collect(const Entity& entity, Stack<Holder>& out) {
        const DataObjects::ValueObject* value = entity.getDataValue();
        if (value == nullptr || !value->isValid() ||
            !value->getType()->getVisitableTypes().has(DataObjects::TypeDefinition::VisitableType::EntityReference)) {
            return;
        }
        m_out = &out;
        ISerializer& serializer = m_visitor.getSerializer();
        if (collectPlain(*value, serializer)) {
            return;
        }
        serializer.enterGroup(nullptr);
        value->serialize(serializer);
        serializer.exitGroup(nullptr, ISerializer::GroupType::Group);
    }

private:
    using TypeDefinition = DataObjects::TypeDefinition;

    static bool isStrongReference(const TypeDefinition& type) {
        return type.getKind() == DataObjects::TypeKind::EntityReference &&
               !static_cast<const DataObjects::EntityReferenceTypeDefinition&>(type).isWeakReference();
    }

    // The walk of an object value whose properties all hold plain values
    // (no controllers, no nested holders): the references are read from the
    // values in place, properties that cannot hold one are skipped, and the
    // other properties are written through the visitor as the full pass
    // writes them, so the references come in the same order. False, having
    // collected nothing, for every other value (the full pass walks it).
    bool collectPlain(const DataObjects::ValueObject& value, ISerializer& serializer) {
        const DataObjects::IValueHolder* holder = value.getHolder().get();
        if (holder == nullptr || typeid(*holder) != typeid(DataObjects::ObjectValueHolder) ||
            value.getType()->getKind() != DataObjects::TypeKind::Object) {
            return false;
        }
        const auto* object = static_cast<const DataObjects::ObjectValueHolder*>(holder);
        const auto properties =
            static_cast<const DataObjects::ObjectDefinition&>(*value.getType()).getLayout().getAllProperties();
        for (const SharedPtr<DataObjects::PropertyDefinition>& property : properties) {
            if (DataObjects::Detail::asSimpleHolder(object->getPropertyHolder(property->getValueIndex()).get()) ==
                nullptr) {
                return false;
            }
        }
        for (const SharedPtr<DataObjects::PropertyDefinition>& property : properties) {
            const TypeDefinition& type = *property->getType();
            if (!type.getVisitableTypes().has(TypeDefinition::VisitableType::EntityReference)) {
                continue;
            }
            const void* data =
                DataObjects::Detail::asSimpleHolder(object->getPropertyHolder(property->getValueIndex()).get())
                    ->getData();
            if (type.getKind() == DataObjects::TypeKind::EntityReference) {
                if (isStrongReference(type)) {
                    pushReference(*static_cast<const Holder*>(data));
                }
                continue;
            }
            if (type.getKind() == DataObjects::TypeKind::List) {
                const auto& list = *static_cast<const DataObjects::ListObject*>(data);
                if (list.getElementType() && isStrongReference(*list.getElementType())) {
                    for (int64_t i = 0; i < list.getCount(); ++i) {
                        pushReference(*static_cast<const Holder*>(list.getElement(i)));
                    }
                    continue;
                }
            }
            const char16_t* name = property->getName().text();
            serializer.enterGroup(name);
            type.serializeValue(data, serializer);
            serializer.exitGroup(name, ISerializer::GroupType::Group);
        }
        return true;
    }

    void pushReference(const Holder& entity) {
        if (entity && (m_skip == nullptr || !m_skip->contains(entity.get()))) {
            m_out->push(entity);
        }
    }

    const Detail::EntityPointerSet* m_skip;
    Stack<Holder>* m_out = nullptr;
    EntityVisitor m_visitor;
};

enum class Step { Expand, Leave, End };

// The depth-first walk shared by the walks: levels of entities still to be
// walked (last element next), the current path, and per entity a step that
// fills the children to expand with. `left` hears every entity whose walk
// is complete.
template <class StepFunction, class LeftFunction>
void walkGraph(const Holder& root, StepFunction&& step, LeftFunction&& left) {
    if (!root) {
        return;
    }
    Stack<Stack<Holder>> levels;
    levels.push(Stack<Holder>{root});
    EntityPath path;
    Stack<Holder> children;
    for (;;) {
        while (levels.back().isEmpty()) {
            levels.pop();
            if (levels.isEmpty()) {
                return;
            }
            left(levels.back().back());
            levels.back().pop();
        }
        const int32_t depth = levels.size();
        while (path.size() >= depth) {
            path.pop();
        }
        path.push(levels.back().back());
        children.clear();
        switch (step(path, children)) {
        case Step::Expand:
            if (!children.isEmpty()) {
                std::reverse(children.begin(), children.end());
                levels.push(std::move(children));
                children = Stack<Holder>();
                break;
            }
            [[fallthrough]];
        case Step::Leave:
            left(levels.back().back());
            levels.back().pop();
            break;
        case Step::End:
            return;
        }
    }
}

// The walk's answer to a callback result.
Step stepOf(VisitEntityGraphAction action) {
    switch (action) {
    case VisitEntityGraphAction::Continue:
        return Step::Expand;
    case VisitEntityGraphAction::SkipChildren:
        return Step::Leave;
    case VisitEntityGraphAction::Stop:
        return Step::End;
    }
    NORIX_STOP();
}

// The index of the current (last) entity among the earlier path entries,
// or -1.
int32_t earlierIndex(const EntityPath& path) {
    const Entity* current = path.back().get();
    for (int32_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i].get() == current) {
            return i;
        }
    }
    return -1;
}

// Entities on the current path, kept beside it so that a repeat is found
// without scanning the path.
class PathSet {
public:
    // Called with the path after the current entity was pushed: true when
    // the current entity was already on the path.
    bool enter(const EntityPath& path) {
        while (m_depth >= path.size()) {
            m_on.erase(m_entries.back());
            m_entries.pop();
            --m_depth;
        }
        const Entity* current = path.back().get();
        if (m_on.count(current) != 0) {
            return true;
        }
        m_on.insert(current);
        m_entries.push(current);
        ++m_depth;
        return false;
    }

private:
    EntitySet m_on;
    Stack<const Entity*> m_entries;
    int32_t m_depth = 0;
};

[[noreturn]] void throwCycle(const EntityPath& path, int32_t first) {
    const int32_t depth = path.size();
    Stack<String, HybridAllocator<String, 7>> names;
    for (int32_t j = first; j < depth;) {
        if (j < first + 3 || j >= depth - 3) {
            names.push(getEntityInstanceUiName(EntityHolder<const Entity>(path[j])));
            ++j;
        } else {
            names.push(String(u"..."));
            j = depth - 3;
        }
    }
    String message(u"Entity graph cycle encountered: ");
    for (int32_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            message << u" -> ";
        }
        message << names[i];
    }
    throw Exception(message);
}

} // namespace

Stack<Holder> getDirectEntityReferences(const Holder& entity) {
    Stack<Holder> references;
    ReferenceCollector().collect(*entity, references);
    return references;
}

void visitEntityGraphNodes(const Holder& root, const Function<VisitEntityGraphAction(const Holder&)>& callback) {
    if (!root) {
        return;
    }
    // The levels of the shared walk laid end to end: the node walk needs no
    // path, so one stack of entities still to be walked (the next last)
    // serves, with the same order.
    Detail::EntityPointerSet seen;
    ReferenceCollector collector(&seen);
    Stack<Holder> pending{root};
    Stack<Holder> children;
    while (!pending.isEmpty()) {
        const Holder current = pending.popValue();
        if (!seen.insert(current.get())) {
            continue;
        }
        const Step step = stepOf(callback(current));
        if (step == Step::End) {
            return;
        }
        if (step == Step::Leave) {
            continue;
        }
        children.clear();
        collector.collect(*current, children);
        for (int32_t i = children.size(); i-- > 0;) {
            pending.push(std::move(children[i]));
        }
    }
}

void visitEntityGraphPaths(const Holder& root, const Function<VisitEntityGraphAction(const EntityPath&)>& callback) {
    ReferenceCollector collector;
    PathSet onPath;
    walkGraph(
        root,
        [&](const EntityPath& path, Stack<Holder>& children) {
            if (onPath.enter(path)) {
                throw Exception(u"Entity graph cycle encountered!");
            }
            const Step step = stepOf(callback(path));
            if (step == Step::Expand) {
                collector.collect(*path.back(), children);
            }
            return step;
        },
        [](const Holder&) {});
}

void detectEntityGraphCycles(const Holder& root) {
    ReferenceCollector collector;
    PathSet onPath;
    // An entity whose references were walked completely closes no cycle
    // with the path that meets it again: one through it would have been
    // found while it was walked. Skipping it keeps the walk linear and the
    // first cycle found (the report) the same.
    EntitySet finished;
    walkGraph(
        root,
        [&](const EntityPath& path, Stack<Holder>& children) {
            if (onPath.enter(path)) {
                throwCycle(path, earlierIndex(path));
            }
            if (finished.count(path.back().get()) != 0) {
                return Step::Leave;
            }
            collector.collect(*path.back(), children);
            return Step::Expand;
        },
        [&](const Holder& entity) { finished.insert(entity.get()); });
}

Stack<Holder> getAllEntityReferences(ArrayView<const Holder> roots) {
    EntitySet seen;
    Stack<Holder> all;
    for (const Holder& root : roots) {
        visitEntityGraphNodes(root, [&](const Holder& entity) {
            if (!seen.insert(entity.get()).second) {
                return VisitEntityGraphAction::SkipChildren;
            }
            all.push(entity);
            return VisitEntityGraphAction::Continue;
        });
    }
    return all;
}

bool canAddChildrenWithoutCycles(const Holder& parent, const Holder& child) {
    if (!parent || !child) {
        return true;
    }
    bool hit = false;
    visitEntityGraphNodes(child, [&](const Holder& entity) {
        if (entity.get() == parent.get()) {
            hit = true;
            return VisitEntityGraphAction::Stop;
        }
        return VisitEntityGraphAction::Continue;
    });
    return !hit;
}

namespace Detail {

// Entity grants copyStateFrom to this one caller.
class EntityGraphCopier {
public:
    Holder copyOf(const Holder& source) {
        if (!source) {
            return {};
        }
        if (const auto found = m_copies.find(source.get()); found != m_copies.end()) {
            return found->second;
        }
        Holder copy = source->makeNewInstance();
        copy->copyStateFrom(*source);
        m_copies.emplace(source.get(), copy);
        m_pending.push(copy);
        return copy;
    }

    Holder run(const Holder& root) {
        const Holder result = copyOf(root);
        EntityMutator mutator([this](Holder& reference) { reference = copyOf(reference); });
        while (!m_pending.isEmpty()) {
            const Holder copy = m_pending.popValue();
            SerializationVisitor writing(mutator.getSerializer());
            defineSerialization(writing, *copy);
            if (IDeserializer* playback = mutator.getDeserializer()) {
                SerializationVisitor reading(*playback);
                defineSerialization(reading, *copy);
            }
        }
        return result;
    }

private:
    std::unordered_map<const Entity*, Holder> m_copies;
    Stack<Holder> m_pending;
};

Holder duplicateEntityGraphImpl(const Holder& root) {
    return EntityGraphCopier().run(root);
}

} // namespace Detail
} // namespace Norix
