/*
 * Moves, compares and builds raw blocks of memory as values of a run-time type. The base class
 * supplies the allocation helpers, value-by-value array loops and the cached set of visitable
 * types; the two families below fill in single-value operations, one with block copies, the other
 * through its operator table. A load or store first passes through convertOnLoad or
 * convertOnStore, which either handles a transfer between different types, throws, or returns
 * false so that the caller copies directly. A load compares before it writes, so its result tells
 * whether the destination changed. Both families own a default value that is built in the
 * constructor and released in the destructor.
 */
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

#include <algorithm>
#include <cstring>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"

namespace Norix::DataObjects {

TypeDefinition::TypeDefinition(const String& name, uint64_t size, uint64_t alignment)
    : m_name(sanitizeCanonicalTypeName(name)), m_size(size), m_alignment(alignment) {}

TypeDefinition::~TypeDefinition() = default;

namespace {

// The definitions whose visitable types this thread is computing: a type met
// again inside its own computation contributes nothing there, so a type that
// contains itself ends (and the cache's mutex is never taken twice). A type
// nested deeper than the walk keeps track of is taken as one that may hold
// references: the set only lets visits skip values, so a larger one costs
// time, while an empty one would hide the references inside.
thread_local const TypeDefinition* t_computing[64];
// Number of entries of t_computing in use on this thread; entries from this index on are stale and
// must not be read.
thread_local int t_computingDepth = 0;

// Searches just the first t_computingDepth entries, so a definition left over from a finished
// computation is not found.
bool isBeingComputed(const TypeDefinition* type) {
    return std::find(t_computing, t_computing + t_computingDepth, type) != t_computing + t_computingDepth;
}

} // namespace

// Double-checked caching: the fast path reads one atomic, and the mutex is taken only until the
// set is stored. The answers for a full stack and for a type inside its own computation are
// returned without being cached for this type.
Flags<TypeDefinition::VisitableType> TypeDefinition::getVisitableTypes() const {
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished m_visitableTypes.
    if (m_visitableComputed.load(std::memory_order_acquire)) {
        return m_visitableTypes;
    }
    // Must come before the push below, which would otherwise write past the last entry, index 63.
    if (t_computingDepth == int(std::size(t_computing))) {
        return VisitableType::EntityReference;
    }
    // Must come before the lock: this thread already holds m_visitableMutex of a type it is
    // computing.
    if (isBeingComputed(this)) {
        return {};
    }
    Mutex::Guard guard(m_visitableMutex);
    // Another thread may have finished the set while this one waited for the mutex. Relaxed order
    // is enough here, as the mutex already orders the two.
    if (!m_visitableComputed.load(std::memory_order_relaxed)) {
        t_computing[t_computingDepth++] = this;
        // Pops on scope exit, also when determineVisitableTypes throws; the flag then stays false
        // and a later call computes the set again.
        struct Pop {
            ~Pop() { --t_computingDepth; }
        } pop;
        m_visitableTypes = determineVisitableTypes();
        m_visitableComputed.store(true, std::memory_order_release);
    }
    return m_visitableTypes;
}

// Ownership of the block passes to the caller, who gives it back through disposeValue of the same
// definition. If the construction throws, the raw block is freed without destructing anything.
void* TypeDefinition::allocValue(const void* source) const {
    void* value = norixMalloc(m_size, m_alignment);
    try {
        source != nullptr ? constructCopyValue(value, source) : constructDefaultValue(value);
    } catch (...) {
        Norix::Detail::norixFreeNonNull(value);
        throw;
    }
    return value;
}

void* TypeDefinition::allocValues(int64_t count, const void* source, Optional<int64_t> sourceCount,
                                  Optional<int64_t> capacity) const {
    // Capacity sizes the block, count says how many values get constructed. With count 3, capacity
    // 8 and stride 16 the block has 128 bytes, of which the last 80 stay raw memory for the caller
    // to construct in.
    const int64_t room = capacity ? *capacity : count;
    if (room <= 0) {
        return nullptr;
    }
    // Size 12 with alignment 8 gives (11 | 7) + 1 = 16, so the second value starts at byte 16 and
    // not at 12.
    const uint64_t stride = getStride();
    // room x stride must not wrap around to a small block.
    if (uint64_t(room) > UINT64_MAX / stride) {
        throw BadAlloc(UINT64_MAX);
    }
    void* values = norixMalloc(uint64_t(room) * stride, std::max<uint64_t>(m_alignment, 16));
    try {
        // Without a source the sourceCount is ignored and the whole count is default-constructed.
        if (source == nullptr) {
            constructDefaultValues(values, count);
        } else if (!sourceCount || *sourceCount >= count) {
            constructCopyValues(values, count, source);
        } else {
            // A source shorter than count: with count 5 and sourceCount 2, values 0 and 1 are
            // copied and values 2 to 4 are defaults, starting at byte 2 * stride.
            constructCopyValues(values, *sourceCount, source);
            try {
                constructDefaultValues(static_cast<char*>(values) + *sourceCount * stride, count - *sourceCount);
            } catch (...) {
                // constructDefaultValues has already destructed its own partial run, so just the
                // copied values remain to be undone here; the outer handler then frees the block.
                destructValues(values, *sourceCount);
                throw;
            }
        }
    } catch (...) {
        Norix::Detail::norixFreeNonNull(values);
        throw;
    }
    return values;
}

void TypeDefinition::disposeValue(void* value) const noexcept {
    if (value != nullptr) {
        destructValue(value);
        Norix::Detail::norixFreeNonNull(value);
    }
}

// The count is the number of constructed values, not the capacity the block was allocated with:
// destructing the raw rest would run destructors on memory that holds no value.
void TypeDefinition::disposeValues(void* values, int64_t count) const noexcept {
    if (values != nullptr) {
        destructValues(values, count);
        Norix::Detail::norixFreeNonNull(values);
    }
}

// Either type may be null, as a variable reference can carry no type; it then appears as (null)
// without quotes.
void TypeDefinition::throwIncompatibleTypesException(const TypeDefinition* from, const TypeDefinition* to) {
    auto named = [](const TypeDefinition* type) {
        return type != nullptr ? type->getName().view().quoted() : String(u"(null)");
    };
    throw Exception(String(u"Value of type ") << named(from) << u" cannot be assigned to value of type "
                                              << named(to) << u".");
}

bool TypeDefinition::canCastTo(const SharedPtr<TypeDefinition>& target) const { return target.get() == this; }

// The same address counts as equal without looking at the values, and so does a count of 0.
// Padding between values is not compared, since the step is the stride but the comparison works on
// single values.
bool TypeDefinition::areValuesEqual(const void* a, const void* b, int64_t count) const {
    if (a == b) {
        return true;
    }
    const uint64_t stride = getStride();
    for (int64_t i = 0; i < count; ++i) {
        if (!areValuesEqual(static_cast<const char*>(a) + i * stride, static_cast<const char*>(b) + i * stride)) {
            return false;
        }
    }
    return true;
}

// Fallback for types without a cheaper move: it copies and leaves the source as it was.
void TypeDefinition::moveValue(void* destination, void* source) const { copyValue(destination, source); }

void TypeDefinition::constructDefaultValues(void* address, int64_t count) const {
    const uint64_t stride = getStride();
    int64_t i = 0;
    try {
        for (; i < count; ++i) {
            constructDefaultValue(static_cast<char*>(address) + i * stride);
        }
    } catch (...) {
        // Here i is the number of values finished before the throw: if the third one fails, i is 2
        // and values 0 and 1 are destructed. The caller gets back raw memory and keeps ownership
        // of the block.
        destructValues(address, i);
        throw;
    }
}

void TypeDefinition::constructCopyValues(void* address, int64_t count, const void* source) const {
    const uint64_t stride = getStride();
    int64_t i = 0;
    try {
        for (; i < count; ++i) {
            constructCopyValue(static_cast<char*>(address) + i * stride, static_cast<const char*>(source) + i * stride);
        }
    } catch (...) {
        destructValues(address, i);
        throw;
    }
}

void TypeDefinition::destructValues(void* address, int64_t count) const noexcept {
    const uint64_t stride = getStride();
    for (int64_t i = 0; i < count; ++i) {
        destructValue(static_cast<char*>(address) + i * stride);
    }
}

void TypeDefinition::visitValue(const void* value, VisitableType type, ISerializer& serializer) const {
    if (getVisitableTypes().has(type)) {
        serializeValue(value, serializer);
    }
}

void TypeDefinition::mutateValue(void* value, VisitableType type, IDeserializer& deserializer) const {
    if (getVisitableTypes().has(type)) {
        deserializeValue(value, deserializer);
    }
}

// Returns false when source and destination share a representation, leaving the transfer to the
// caller. Otherwise the source must be an object kind that a value can be taken out of; a missing
// type has kind None and ends in the exception.
bool TypeDefinition::convertOnLoad(void* destination, const SourceVariableReference& source, bool& changed) const {
    const TypeDefinition* from = source.type;
    if (from == this) {
        return false;
    }
    const UnderlyingValueKind kind = from != nullptr ? from->getUnderlyingValueKind() : UnderlyingValueKind::None;
    // None is excluded because two types of kind None need not have the same layout, so their
    // bytes must not be exchanged.
    if (kind != UnderlyingValueKind::None && kind == getUnderlyingValueKind()) {
        return false;
    }
    // The source's kind decides here, while convertOnStore looks at the target's: an object can be
    // loaded into a plain value, but loading a plain value into an object type throws.
    if (kind != UnderlyingValueKind::ValueObject && kind != UnderlyingValueKind::ObjectDeclaration) {
        throwIncompatibleTypesException(from, this);
    }
    // Keeps this definition alive until the temporary is disposed of. It is declared first and
    // therefore released last.
    const SharedPtr<TypeDefinition> self = sharedFromThis();
    // The source is unpacked into a copy of the destination, so a throw on the way leaves the
    // destination untouched and the old value is still there to compare with.
    struct Temporary {
        const TypeDefinition& type;
        void* value;
        ~Temporary() { type.disposeValue(value); }
    } temporary{*this, allocValue(destination)};
    const TargetVariableReference into{this, temporary.value};
    if (kind == UnderlyingValueKind::ValueObject) {
        Detail::storeObjectValueInto(*from, source.address, into);
    } else {
        Detail::storeDeclaredObjectInto(*from, source.address, into);
    }
    // The temporary has this very type, so the nested loadValue gets false from convertOnLoad and
    // does a plain compare and copy. If the destination held 5 and the temporary ends up as 5,
    // changed is false.
    changed = loadValue(destination, SourceVariableReference{this, temporary.value, false});
    return true;
}

// Mirror of convertOnLoad with the roles swapped: the target must be the object kind that takes
// the value in. No temporary is needed, because the value is only read and no change is reported.
bool TypeDefinition::convertOnStore(const void* value, const TargetVariableReference& target) const {
    const TypeDefinition* to = target.type;
    if (to == this) {
        return false;
    }
    const UnderlyingValueKind kind = to != nullptr ? to->getUnderlyingValueKind() : UnderlyingValueKind::None;
    if (kind != UnderlyingValueKind::None && kind == getUnderlyingValueKind()) {
        return false;
    }
    if (kind != UnderlyingValueKind::ValueObject && kind != UnderlyingValueKind::ObjectDeclaration) {
        throwIncompatibleTypesException(this, to);
    }
    // The reference passed on holds a raw pointer to this definition, so a shared one is kept for
    // the length of the assignment.
    const SharedPtr<TypeDefinition> self = sharedFromThis();
    const SourceVariableReference from{this, value, false};
    if (kind == UnderlyingValueKind::ValueObject) {
        Detail::assignObjectValueFrom(*to, target.address, from);
    } else {
        Detail::assignDeclaredObjectFrom(*to, target.address, from);
    }
    return true;
}

// --- trivial family ---------------------------------------------------------

TrivialTypeDefinition::TrivialTypeDefinition(const String& name, uint64_t size, uint64_t alignment,
                                             AutoPtr<ITypeOperators> operators, const void* defaultValue)
    : TypeDefinition(name, size, alignment), m_operators(std::move(operators)) {
    // A null default stays null, which the methods below read as all zero bytes. The copy goes
    // through allocValue, whose virtual calls reach no further than this class while the
    // constructor runs.
    if (defaultValue != nullptr) {
        m_defaultValue = allocValue(defaultValue);
    }
}

// The default must be released here and not in the base destructor, where the virtual
// destructValue that disposeValue calls would no longer have an implementation.
TrivialTypeDefinition::~TrivialTypeDefinition() {
    disposeValue(m_defaultValue);
    m_defaultValue = nullptr;
    m_operators.reset();
}

void TrivialTypeDefinition::constructDefaultValue(void* address) const {
    if (m_defaultValue != nullptr) {
        std::memcpy(address, m_defaultValue, getSize());
    } else {
        std::memset(address, 0, getSize());
    }
}

void TrivialTypeDefinition::constructCopyValue(void* address, const void* source) const {
    std::memcpy(address, source, getSize());
}

// Equality is the table's decision, not a byte comparison, although copies are bitwise.
bool TrivialTypeDefinition::areValuesEqual(const void* a, const void* b) const {
    return a == b || m_operators->areValuesEqual(a, b);
}

void TrivialTypeDefinition::copyValue(void* destination, const void* source) const {
    // memcpy is undefined for overlapping blocks, so copying a value onto itself is skipped.
    if (destination != source) {
        std::memcpy(destination, source, getSize());
    }
}

void TrivialTypeDefinition::constructDefaultValues(void* address, int64_t count) const {
    // One fill works only for a zero default and values without gaps. Size 12 at stride 16 takes
    // the loop instead, because count * 12 bytes would end before the last value does.
    if (m_defaultValue == nullptr && getStride() == getSize()) {
        // A negative count cast to uint64_t would become a huge length; the loop in the base class
        // likewise does nothing for it.
        if (count > 0) {
            std::memset(address, 0, uint64_t(count) * getSize());
        }
        return;
    }
    TypeDefinition::constructDefaultValues(address, count);
}

void TrivialTypeDefinition::constructCopyValues(void* address, int64_t count, const void* source) const {
    // With gaps between the values, count * size bytes would not reach the end of the last value,
    // so padded types are copied one by one.
    if (getStride() == getSize()) {
        if (count > 0) {
            std::memcpy(address, source, uint64_t(count) * getSize());
        }
        return;
    }
    TypeDefinition::constructCopyValues(address, count, source);
}

bool TrivialTypeDefinition::loadValue(void* destination, const SourceVariableReference& source) const {
    bool changed = false;
    if (convertOnLoad(destination, source, changed)) {
        return changed;
    }
    // Equal values are not rewritten, and the same address counts as equal, so the memcpy below
    // does not get identical pointers.
    if (areValuesEqual(destination, source.address)) {
        return false;
    }
    std::memcpy(destination, source.address, getSize());
    return true;
}

void TrivialTypeDefinition::storeValue(const void* value, const TargetVariableReference& target) const {
    if (!convertOnStore(value, target)) {
        copyValue(target.address, value);
    }
}

void TrivialTypeDefinition::performBinaryOperation(Operation operation, void* result, const void* a,
                                                   const void* b) const {
    m_operators->performOperation(operation, result, a, b, nullptr);
}

void TrivialTypeDefinition::performTernaryOperation(Operation operation, void* result, const void* a, const void* b,
                                                    const void* c) const {
    m_operators->performOperation(operation, result, a, b, c);
}

bool TrivialTypeDefinition::isDefaultValue(const void* value) const {
    if (m_defaultValue != nullptr) {
        return areValuesEqual(value, m_defaultValue);
    }
    // With no stored default the bytes themselves are tested, padding inside the value included,
    // and the table's equality is not asked.
    const auto* bytes = static_cast<const unsigned char*>(value);
    return std::all_of(bytes, bytes + getSize(), [](unsigned char b) { return b == 0; });
}

void TrivialTypeDefinition::serializeValue(const void* value, ISerializer& serializer) const {
    m_operators->serializeValue(value, serializer);
}

void TrivialTypeDefinition::deserializeValue(void* value, IDeserializer& deserializer) const {
    m_operators->deserializeValue(value, deserializer);
}

void TrivialTypeDefinition::collectMemoryUsage(const void* values, int64_t count,
                                               IMemoryUsageCollector& collector) const {
    // Counts the padding between values too. The empty callback says there is nothing nested to
    // report, as bitwise values own no further memory.
    collector.reportMemory(values, uint64_t(count) * getStride(), this, Function<void()>());
}

void TrivialTypeDefinition::collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const {
    collector.reportMemory(value, getSize(), this, Function<void()>());
}

// --- nontrivial family ------------------------------------------------------

NontrivialTypeDefinition::NontrivialTypeDefinition(const String& name, uint64_t size, uint64_t alignment,
                                                   AutoPtr<ITypeOperators> operators, const void* defaultValue)
    : TypeDefinition(name, size, alignment), m_operators(std::move(operators)) {
    // With no default yet, constructDefaultValue builds one through the table.
    m_defaultValue = allocValue(defaultValue);
}

// The default is destructed through the table, so it has to go before the table is reset.
NontrivialTypeDefinition::~NontrivialTypeDefinition() {
    disposeValue(m_defaultValue);
    m_defaultValue = nullptr;
    m_operators.reset();
}

void NontrivialTypeDefinition::constructDefaultValue(void* address) const {
    // The default is null only while the constructor is building it; from then on new values are
    // copies of it.
    if (m_defaultValue != nullptr) {
        m_operators->constructCopyValue(address, m_defaultValue);
    } else {
        m_operators->constructDefaultValue(address);
    }
}

void NontrivialTypeDefinition::constructCopyValue(void* address, const void* source) const {
    m_operators->constructCopyValue(address, source);
}

bool NontrivialTypeDefinition::areValuesEqual(const void* a, const void* b) const {
    return a == b || m_operators->areValuesEqual(a, b);
}

void NontrivialTypeDefinition::copyValue(void* destination, const void* source) const {
    if (destination != source) {
        m_operators->copyValue(destination, source);
    }
}

void NontrivialTypeDefinition::moveValue(void* destination, void* source) const {
    // Moving a value onto itself could empty it before it is read, so the table is not called for
    // that.
    if (destination != source) {
        m_operators->moveValue(destination, source);
    }
}

bool NontrivialTypeDefinition::loadValue(void* destination, const SourceVariableReference& source) const {
    bool changed = false;
    if (convertOnLoad(destination, source, changed)) {
        return changed;
    }
    // The comparison comes before the move, so a movable source equal to the destination keeps its
    // value.
    if (areValuesEqual(destination, source.address)) {
        return false;
    }
    if (source.movable) {
        // Casting const away rests on the movable flag, by which the caller gives up the source's
        // value.
        moveValue(destination, const_cast<void*>(source.address));
    } else {
        copyValue(destination, source.address);
    }
    return true;
}

void NontrivialTypeDefinition::storeValue(const void* value, const TargetVariableReference& target) const {
    if (!convertOnStore(value, target)) {
        copyValue(target.address, value);
    }
}

void NontrivialTypeDefinition::performBinaryOperation(Operation operation, void* result, const void* a,
                                                      const void* b) const {
    m_operators->performOperation(operation, result, a, b, nullptr);
}

void NontrivialTypeDefinition::performTernaryOperation(Operation operation, void* result, const void* a,
                                                       const void* b, const void* c) const {
    m_operators->performOperation(operation, result, a, b, c);
}

bool NontrivialTypeDefinition::isDefaultValue(const void* value) const {
    // Needs no null check, since the constructor always stores a default.
    return areValuesEqual(value, m_defaultValue);
}

void NontrivialTypeDefinition::serializeValue(const void* value, ISerializer& serializer) const {
    m_operators->serializeValue(value, serializer);
}

void NontrivialTypeDefinition::deserializeValue(void* value, IDeserializer& deserializer) const {
    m_operators->deserializeValue(value, deserializer);
}

void NontrivialTypeDefinition::collectMemoryUsage(const void* values, int64_t count,
                                                  IMemoryUsageCollector& collector) const {
    const uint64_t stride = getStride();
    // The block is reported as a whole and the callback then lets the table report what each value
    // holds beyond it. The collector is captured by reference, so the callback must not outlive
    // it.
    collector.reportMemory(values, uint64_t(count) * stride, this, [this, values, count, stride, &collector] {
        for (int64_t i = 0; i < count; ++i) {
            m_operators->collectMemoryUsage(static_cast<const char*>(values) + i * stride, collector);
        }
    });
}

void NontrivialTypeDefinition::collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const {
    collector.reportMemory(value, getSize(), this,
                           [this, value, &collector] { m_operators->collectMemoryUsage(value, collector); });
}

} // namespace Norix::DataObjects
