#pragma once
// Run-time description of a data-object type. A value is a block of raw
// memory; its TypeDefinition constructs, copies, compares, serializes and
// visits such blocks. Arrays of values step by the stride, the size rounded
// up to the alignment. Definitions are always owned by a SharedPtr (made with
// makeSharedPtr) and immutable after construction apart from their user data
// and the visitable-types cache.
//
// Two families implement value types through operator tables:
// TrivialTypeDefinition (bitwise values: block copies and fills) and
// NontrivialTypeDefinition (every operation through the table).

#include <atomic>
#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix::DataObjects {

class IMemoryUsageCollector;
class TypeDefinition;

enum class TypeKind : int32_t { Value = 0, Enumeration = 1, EntityReference = 2, Object = 3, List = 4, Group = 1000 };

/// How a value is represented; types of the same nonzero kind share one
/// representation and exchange values directly.
enum class UnderlyingValueKind : int32_t { None = 0, ValueObject = 1, ObjectDeclaration = 2, List = 3 };

/// A type and the address of a variable of it that a value is loaded from.
struct SourceVariableReference {
    const TypeDefinition* type;
    const void* address;
    bool movable = false; ///< the value may be moved out of the variable
};

/// A type and the address of a variable of it that a value is stored into.
struct TargetVariableReference {
    const TypeDefinition* type;
    void* address;
};

class NORIX_API TypeDefinition : public Polymorphic,
                                 public Noncopyable,
                                 public EnableSharedFromThis<TypeDefinition>,
                                 public UserDataOwner {
public:
    enum class Operation : int32_t { Min = 1, Max = 2, Less = 4, Lerp = 8 };
    enum class VisitableType : int32_t { EntityReference = 1 };

    /// Stores sanitizeCanonicalTypeName of the name.
    TypeDefinition(const String& name, uint64_t size, uint64_t alignment);
    ~TypeDefinition() override;

    const String& getName() const noexcept { return m_name; }
    uint64_t getSize() const noexcept { return m_size; }
    uint64_t getAlignment() const noexcept { return m_alignment; }
    /// ((size - 1) | (alignment - 1)) + 1.
    uint64_t getStride() const noexcept { return ((m_size - 1) | (m_alignment - 1)) + 1; }
    /// Computed once; a type met again while its own set is being computed
    /// (a type that contains itself) adds nothing there.
    Flags<VisitableType> getVisitableTypes() const;

    /// One value in its own block: a copy of `source`, or the default.
    void* allocValue(const void* source) const;
    /// Room for `capacity` values (else `count`; a capacity is at least
    /// `count`) at alignment max(alignment, 16): the first min(count,
    /// sourceCount) copied from source, the rest of the `count`
    /// default-constructed. Null when that room is 0; BadAlloc when the
    /// room's bytes do not fit 64 bits.
    void* allocValues(int64_t count, const void* source, Optional<int64_t> sourceCount = NONE,
                      Optional<int64_t> capacity = NONE) const;
    void disposeValue(void* value) const noexcept;
    void disposeValues(void* values, int64_t count) const noexcept;

    /// Throws Exception "Value of type "A" cannot be assigned to value of type "B"."
    [[noreturn]] static void throwIncompatibleTypesException(const TypeDefinition* from, const TypeDefinition* to);

    virtual TypeKind getKind() const = 0;
    virtual UnderlyingValueKind getUnderlyingValueKind() const = 0;
    /// True only for this very definition.
    virtual bool canCastTo(const SharedPtr<TypeDefinition>& target) const;
    virtual void constructDefaultValue(void* address) const = 0;
    virtual void constructCopyValue(void* address, const void* source) const = 0;
    virtual void destructValue(void* address) const noexcept = 0;
    /// Value by value at the stride, stopping at the first unequal pair.
    virtual bool areValuesEqual(const void* a, const void* b, int64_t count) const;
    virtual bool areValuesEqual(const void* a, const void* b) const = 0;
    virtual void copyValue(void* destination, const void* source) const = 0;
    virtual void moveValue(void* destination, void* source) const;
    virtual void constructDefaultValues(void* address, int64_t count) const;
    virtual void constructCopyValues(void* address, int64_t count, const void* source) const;
    virtual void destructValues(void* address, int64_t count) const noexcept;
    /// True when the destination changed.
    virtual bool loadValue(void* destination, const SourceVariableReference& source) const = 0;
    virtual void storeValue(const void* value, const TargetVariableReference& target) const = 0;
    virtual Flags<Operation> getSupportedOperations() const = 0;
    virtual void performBinaryOperation(Operation operation, void* result, const void* a, const void* b) const = 0;
    virtual void performTernaryOperation(Operation operation, void* result, const void* a, const void* b,
                                         const void* c) const = 0;
    virtual bool isDefaultValue(const void* value) const = 0;
    virtual void serializeValue(const void* value, ISerializer& serializer) const = 0;
    virtual void deserializeValue(void* value, IDeserializer& deserializer) const = 0;
    /// serializeValue only when the visitable types hold the flag.
    virtual void visitValue(const void* value, VisitableType type, ISerializer& serializer) const;
    virtual void mutateValue(void* value, VisitableType type, IDeserializer& deserializer) const;
    virtual void collectMemoryUsage(const void* values, int64_t count, IMemoryUsageCollector& collector) const = 0;
    virtual void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const = 0;

protected:
    /// The shared load and store step between different types: boxes into
    /// and out of object values, refuses types that share no representation.
    /// Returns true when it handled the transfer (`changed` then holds the
    /// result of a load).
    bool convertOnLoad(void* destination, const SourceVariableReference& source, bool& changed) const;
    bool convertOnStore(const void* value, const TargetVariableReference& target) const;

private:
    virtual Flags<VisitableType> determineVisitableTypes() const = 0;

    String m_name;
    uint64_t m_size;
    uint64_t m_alignment;
    mutable std::atomic<bool> m_visitableComputed{false};
    mutable Flags<VisitableType> m_visitableTypes;
    mutable Mutex m_visitableMutex;
};

NORIX_DECLARE_FLAGS_OPERATORS(TypeDefinition::Operation)
NORIX_DECLARE_FLAGS_OPERATORS(TypeDefinition::VisitableType)

class NORIX_API TrivialTypeDefinition : public TypeDefinition {
public:
    class NORIX_API ITypeOperators : public Polymorphic {
    public:
        virtual void serializeValue(const void* value, ISerializer& serializer) const = 0;
        virtual void deserializeValue(void* value, IDeserializer& deserializer) const = 0;
        virtual bool areValuesEqual(const void* a, const void* b) const = 0;
        virtual UnderlyingValueKind getUnderlyingValueKind() const = 0;
        virtual Flags<Operation> getSupportedOperations() const = 0;
        /// `c` is null for binary operations.
        virtual void performOperation(Operation operation, void* result, const void* a, const void* b,
                                      const void* c) const = 0;
    };

    /// Keeps a copy of `defaultValue` when it is given; null means all zero.
    TrivialTypeDefinition(const String& name, uint64_t size, uint64_t alignment, AutoPtr<ITypeOperators> operators,
                          const void* defaultValue);
    ~TrivialTypeDefinition() override;

    const ITypeOperators& getOperators() const noexcept { return *m_operators; }
    /// The stored default, or null when the default is all zero bytes.
    const void* getDefaultValue() const noexcept { return m_defaultValue; }

    TypeKind getKind() const override { return TypeKind::Value; }
    UnderlyingValueKind getUnderlyingValueKind() const override { return m_operators->getUnderlyingValueKind(); }
    void constructDefaultValue(void* address) const override;
    void constructCopyValue(void* address, const void* source) const override;
    void destructValue(void*) const noexcept override {}
    bool areValuesEqual(const void* a, const void* b, int64_t count) const override {
        return TypeDefinition::areValuesEqual(a, b, count);
    }
    bool areValuesEqual(const void* a, const void* b) const override;
    void copyValue(void* destination, const void* source) const override;
    void constructDefaultValues(void* address, int64_t count) const override;
    void constructCopyValues(void* address, int64_t count, const void* source) const override;
    void destructValues(void*, int64_t) const noexcept override {}
    bool loadValue(void* destination, const SourceVariableReference& source) const override;
    void storeValue(const void* value, const TargetVariableReference& target) const override;
    Flags<Operation> getSupportedOperations() const override { return m_operators->getSupportedOperations(); }
    void performBinaryOperation(Operation operation, void* result, const void* a, const void* b) const override;
    void performTernaryOperation(Operation operation, void* result, const void* a, const void* b,
                                 const void* c) const override;
    bool isDefaultValue(const void* value) const override;
    void serializeValue(const void* value, ISerializer& serializer) const override;
    void deserializeValue(void* value, IDeserializer& deserializer) const override;
    void collectMemoryUsage(const void* values, int64_t count, IMemoryUsageCollector& collector) const override;
    void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const override;

private:
    Flags<VisitableType> determineVisitableTypes() const override { return {}; }

    void* m_defaultValue = nullptr;
    AutoPtr<ITypeOperators> m_operators;
};

class NORIX_API NontrivialTypeDefinition : public TypeDefinition {
public:
    class NORIX_API ITypeOperators : public TrivialTypeDefinition::ITypeOperators {
    public:
        virtual void constructDefaultValue(void* address) const = 0;
        virtual void constructCopyValue(void* address, const void* source) const = 0;
        virtual void destructValue(void* address) const noexcept = 0;
        virtual void copyValue(void* destination, const void* source) const = 0;
        virtual void moveValue(void* destination, void* source) const = 0;
        virtual void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const = 0;
    };

    /// Always keeps a default value: a copy of `defaultValue`, or one the
    /// table constructs when it is null.
    NontrivialTypeDefinition(const String& name, uint64_t size, uint64_t alignment, AutoPtr<ITypeOperators> operators,
                             const void* defaultValue);
    ~NontrivialTypeDefinition() override;

    const ITypeOperators& getOperators() const noexcept { return *m_operators; }
    const void* getDefaultValue() const noexcept { return m_defaultValue; }

    TypeKind getKind() const override { return TypeKind::Value; }
    UnderlyingValueKind getUnderlyingValueKind() const override { return m_operators->getUnderlyingValueKind(); }
    void constructDefaultValue(void* address) const override;
    void constructCopyValue(void* address, const void* source) const override;
    void destructValue(void* address) const noexcept override { m_operators->destructValue(address); }
    bool areValuesEqual(const void* a, const void* b, int64_t count) const override {
        return TypeDefinition::areValuesEqual(a, b, count);
    }
    bool areValuesEqual(const void* a, const void* b) const override;
    void copyValue(void* destination, const void* source) const override;
    void moveValue(void* destination, void* source) const override;
    bool loadValue(void* destination, const SourceVariableReference& source) const override;
    void storeValue(const void* value, const TargetVariableReference& target) const override;
    Flags<Operation> getSupportedOperations() const override { return m_operators->getSupportedOperations(); }
    void performBinaryOperation(Operation operation, void* result, const void* a, const void* b) const override;
    void performTernaryOperation(Operation operation, void* result, const void* a, const void* b,
                                 const void* c) const override;
    bool isDefaultValue(const void* value) const override;
    void serializeValue(const void* value, ISerializer& serializer) const override;
    void deserializeValue(void* value, IDeserializer& deserializer) const override;
    void collectMemoryUsage(const void* values, int64_t count, IMemoryUsageCollector& collector) const override;
    void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const override;

private:
    /// Runs a type inspector whose entity-reference and type-definition
    /// reports add VisitableType::EntityReference.
    Flags<VisitableType> determineVisitableTypes() const override;

    AutoPtr<ITypeOperators> m_operators;
    void* m_defaultValue = nullptr;
};

} // namespace Norix::DataObjects
