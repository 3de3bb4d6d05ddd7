// The value operations of list types: every one goes through the ListObject
// values of the type.

#include <new>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"

namespace Norix::DataObjects {
namespace Detail {

// The value operations of a list type, all through its ListObject values.
class ListTypeOperators final : public NontrivialTypeDefinition::ITypeOperators {
public:
    // The element type must not be null: the supported operations, the comparisons and the
    // interpolation all go through it without a check. The same pointer is passed on to the lists
    // constructed below.
    explicit ListTypeOperators(SharedPtr<TypeDefinition> element) : m_elementType(std::move(element)) {}

    void serializeValue(const void* value, ISerializer& serializer) const override {
        list(value).serialize(serializer);
    }
    void deserializeValue(void* value, IDeserializer& deserializer) const override {
        list(value).deserialize(deserializer);
    }
    bool areValuesEqual(const void* a, const void* b) const override { return list(a) == list(b); }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::List; }
    // Starts from what the elements can do and takes out Min and Max, for which performOperation
    // has no branch and would throw. Less and Lerp stay as the element type reports them, since
    // both are worked out from element calls.
    Flags<TypeDefinition::Operation> getSupportedOperations() const override {
        Flags<TypeDefinition::Operation> operations = m_elementType->getSupportedOperations();
        operations.set(TypeDefinition::Operation::Min, false);
        operations.set(TypeDefinition::Operation::Max, false);
        return operations;
    }
    // Both a and b are read as lists before the operation is looked at, so each must point at a
    // constructed ListObject. What result points at depends on the operation: a bool for Less, an
    // already constructed list for Lerp.
    void performOperation(TypeDefinition::Operation operation, void* result, const void* a, const void* b,
                          const void* c) const override {
        using Operation = TypeDefinition::Operation;
        const ListObject& first = list(a);
        const ListObject& second = list(b);
        if (operation == Operation::Less) {
            // Lexicographic: the first unequal pair decides, else the shorter list.
            bool& less = *static_cast<bool*>(result);
            const int64_t n = std::min(first.getCount(), second.getCount());
            for (int64_t i = 0; i < n; ++i) {
                bool ordered = false;
                // Each pair is tested both ways, because two elements tie only when neither is
                // less than the other. With [1, 5] and [1, 7, 0] the ones tie, then 5 < 7 yields
                // true and the 0 is never looked at.
                m_elementType->performBinaryOperation(Operation::Less, &ordered, first.getElement(i),
                                                      second.getElement(i));
                if (ordered) {
                    less = true;
                    return;
                }
                m_elementType->performBinaryOperation(Operation::Less, &ordered, second.getElement(i),
                                                      first.getElement(i));
                if (ordered) {
                    less = false;
                    return;
                }
            }
            // Reached when all compared pairs tie. [1, 2] comes before [1, 2, 0] because 2 < 3,
            // while lists of equal length, two empty ones included, yield false, which keeps the
            // order strict.
            less = first.getCount() < second.getCount();
            return;
        }
        if (operation == Operation::Lerp) {
            ListObject& out = list(result);
            // Lists of different lengths cannot be paired up, so the result is the whole first
            // list, whatever c holds.
            if (first.getCount() != second.getCount()) {
                out = first;
                return;
            }
            // Element by element, so the result may be one of the operands:
            // its count is theirs already and each element is read before
            // it is written.
            out.resize(first.getCount());
            for (int64_t i = 0; i < first.getCount(); ++i) {
                m_elementType->performTernaryOperation(Operation::Lerp, out.getElement(i), first.getElement(i),
                                                       second.getElement(i), c);
            }
            return;
        }
        throw Exception(u"Unsupported operation.");
    }
    void constructDefaultValue(void* address) const override { ::new (address) ListObject(m_elementType, true); }
    void constructCopyValue(void* address, const void* source) const override {
        ListObject* made = ::new (address) ListObject(m_elementType, true);
        try {
            *made = list(source);
        } catch (...) {
            // The list already exists when the assignment throws, but the caller sees a failed
            // construction and has nothing to destroy. Without this call the list's own resources
            // would leak.
            made->~ListObject();
            throw;
        }
    }
    // Ends the list's lifetime only; the memory at the address stays with the caller, matching the
    // placement new used to construct it.
    void destructValue(void* address) const noexcept override { list(address).~ListObject(); }
    void copyValue(void* destination, const void* source) const override { list(destination) = list(source); }
    // The source remains a constructed list after the move and still needs its own destructValue.
    void moveValue(void* destination, void* source) const override { list(destination) = std::move(list(source)); }
    void collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const override {
        list(value).collectMemoryUsage(collector);
    }

private:
    static ListObject& list(void* value) noexcept { return *static_cast<ListObject*>(value); }
    static const ListObject& list(const void* value) noexcept { return *static_cast<const ListObject*>(value); }

    SharedPtr<TypeDefinition> m_elementType;
};

} // namespace Detail

namespace Detail {

// Size and alignment tell callers that do not see ListObject how much room the placement
// construction above needs.
uint64_t listObjectSize() noexcept { return sizeof(ListObject); }
uint64_t listObjectAlignment() noexcept { return alignof(ListObject); }

AutoPtr<NontrivialTypeDefinition::ITypeOperators> makeListTypeOperators(SharedPtr<TypeDefinition> element) {
    return makeAutoPtr<ListTypeOperators>(std::move(element));
}

} // namespace Detail
} // namespace Norix::DataObjects
