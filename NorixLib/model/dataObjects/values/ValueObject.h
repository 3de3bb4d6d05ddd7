#pragma once
// The typed value of the data-object system: a shared TypeDefinition and a
// shared, copy-on-write holder. A value without type is the invalid value.
// Reads and writes of the whole value or of the property at a path run in a
// getter or setter scope; writes commit or roll back, notify the evaluation
// network and then the observers. Copying a value copies its type and
// holder only.
//
// Paths are views of property definitions (PropertyPath converts); an empty
// path is the whole value. No controller context means the process-wide
// default one.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ControllerContext.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueContexts.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {
class Entity;
}

namespace Norix::DataObjects {

class EvaluationNode;
class IControllerLoader;
class IControllerSaver;
class ObserverLists;

class NORIX_API ValueObject {
public:
    using Path = PropertyPath::Elements;
    enum class Slicing : int32_t { Disallow = 0, Allow = 1 };
    /// OmitType: no type header is written or read; NoConversion: data of
    /// another type is not converted when read.
    enum class SerializationFlag : int32_t { OmitType = 1, NoConversion = 2 };
    using ValueObserver =
        Function<void(const ValueObject&, const SharedPtr<IValueHolder>& previous, const SharedPtr<IValueHolder>& next)>;

    /// The type and holder of a value at one moment; keeps the holder alive
    /// and unchanged.
    struct NORIX_API Snapshot {
        SharedPtr<TypeDefinition> type;
        SharedPtr<IValueHolder> holder;

        Snapshot getPropertySnapshot(Path path) const;
        /// Installs the other snapshot's holder at the path of this one;
        /// holders on the way are copied, never changed where shared.
        void setPropertySnapshot(const Snapshot& other, Path path);
        void collectMemoryUsage(IMemoryUsageCollector& collector) const;
    };

    ValueObject();
    ValueObject(const ValueObject& other);
    ValueObject(ValueObject&& other) noexcept;
    /// The type's default value.
    explicit ValueObject(SharedPtr<TypeDefinition> type);
    ValueObject(SharedPtr<TypeDefinition> type, SharedPtr<IValueHolder> holder);
    /// A simple holder loaded from the variable.
    explicit ValueObject(const SourceVariableReference& source);
    ~ValueObject();
    /// assignObject without slicing.
    ValueObject& operator=(const ValueObject& other);

    const SharedPtr<TypeDefinition>& getType() const noexcept { return m_type; }
    const SharedPtr<IValueHolder>& getHolder() const noexcept { return m_holder; }
    bool isValid() const noexcept { return bool(m_type); }
    StringView getTypeName() const noexcept;
    bool isControlled() const;
    bool hasProperty(Path path) const;
    bool areObjectsSame(const ValueObject& other) const noexcept;
    bool areValuesEqual(const ValueObject& other) const;
    void makeTypeBound() noexcept { m_typeBound = true; }
    bool isTypeBound() const noexcept { return m_typeBound; }
    void setOwningEntity(const Entity* entity) noexcept { m_owningEntity = entity; }
    const Entity* getOwningEntity() const noexcept { return m_owningEntity; }

    static ControllerContext& getDefaultControllerContext();
    /// Removes every decorator of the default context, then calls the
    /// function (when set) so that it can add new ones.
    static void resetDefaultControllerContext(const Function<void(ControllerContext&)>& setup);

    // Reads
    ValueObject getValue(Path path = {}, const ControllerContext* context = nullptr) const;
    /// The property sharing its holder as it stands (a controller stays one).
    ValueObject getProperty(Path path, const ControllerContext* context = nullptr) const;
    void visit(const Function<void(ValueGetterContext&)>& function, Path path = {},
               const ControllerContext* context = nullptr) const;
    void storeValue(const TargetVariableReference& target, Path path = {},
                    const ControllerContext* context = nullptr) const;
    void collectMemoryUsage(IMemoryUsageCollector& collector) const;
    /// Records the whole value as a dependency of the active evaluation.
    void markAsDependency() const;
    Snapshot takeSnapshot() const { return Snapshot{m_type, m_holder}; }
    /// The type header (through the serializer's ITypeDefinitionSaver), then
    /// the data, with controllers when the serializer has an IControllerSaver.
    void serialize(ISerializer& serializer, Flags<SerializationFlag> flags = {}) const;
    /// The controller tag, the controllers and the data.
    void serializeObject(ISerializer& serializer, const IControllerSaver& saver) const;
    /// The evaluated data of the value or of a property, nothing else.
    void serializeValue(ISerializer& serializer, Path path = {}, const ControllerContext* context = nullptr) const;

    // Writes
    void setValue(const ValueObject& source, Path path = {}, const ControllerContext* context = nullptr);
    /// The property takes over the source's holder (a controller stays one).
    void setProperty(const ValueObject& source, Path path, const ControllerContext* context = nullptr);
    void resetValue(Path path = {});
    void loadValue(const SourceVariableReference& source, Path path = {},
                   const ControllerContext* context = nullptr);
    void mutate(const Function<void(ValueSetterContext&)>& function, Path path = {},
                const ControllerContext* context = nullptr);
    void assignObject(const ValueObject& other, Slicing slicing);
    void restoreSnapshot(const Snapshot& snapshot);
    /// The counterpart of serialize. A type-bound value takes only its own
    /// type, after the deserializer's IValueObjectConverter when there is
    /// one. A failed read leaves the value as it was.
    void deserialize(IDeserializer& deserializer, Flags<SerializationFlag> flags = {});
    void deserializeObject(IDeserializer& deserializer, const IControllerLoader& loader);
    /// Data of the property's type into a fresh holder, which then enters
    /// the value through setValue.
    void deserializeValue(IDeserializer& deserializer, Path path = {}, const ControllerContext* context = nullptr);

    // Observers, called after every change on the writing thread over the
    // registrations as they stand when the notification begins.
    CallbackLifetime addSimpleObserver(Function<void()> observer);
    CallbackLifetime addValueObserver(ValueObserver observer);

private:
    friend class EvaluationNode;
    friend class ValueWriteScope;

    [[noreturn]] static void throwIncompatibleTypes(const ValueObject& source, const TypeDefinition* target);
    EvaluationNode* ensureNode() const;
    // The read and write scopes; the body is called with the top context.
    template <class Body>
    void runReader(uint8_t flags, Path path, const ControllerContext* context, Body&& body) const;
    template <class Body>
    void runWriter(bool copyFirst, Path path, const ControllerContext* context, Body&& body);
    void readObject(IDeserializer& deserializer, const IControllerLoader* loader, bool controlled);
    void fireObservers(const SharedPtr<IValueHolder>& previous, const SharedPtr<IValueHolder>& next);
    bool hasValueObservers() const;

    SharedPtr<TypeDefinition> m_type;
    SharedPtr<IValueHolder> m_holder;
    mutable AutoPtr<EvaluationNode> m_node;
    AutoPtr<ObserverLists> m_observers;
    bool m_typeBound = false;
    const Entity* m_owningEntity = nullptr;
};

NORIX_DECLARE_FLAGS_OPERATORS(ValueObject::SerializationFlag)

} // namespace Norix::DataObjects
