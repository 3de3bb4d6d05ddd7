#pragma once
// Undo actions: the changes of tracked data objects, recorded as pairs of
// snapshots (type and copy-on-write holder, no data copied) and put back
// on undo, redo and revert. A record keeps a weak reference to the entity
// that owns its data object and never writes into a data object whose
// entity is gone. A rollback that cannot make the data consistent again
// ends the process, with an UndoInconsistencyError as the current exception.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/IUndoTracker.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {

class GenericObject;
class IUndoManager;

/// A rollback failed as well: the data of at least one object are neither
/// the state before nor the state after the action. Never thrown to a
/// caller: it is current while the process terminates, for the report.
class NORIX_API UndoInconsistencyError : public Exception {
public:
    using Exception::Exception;
};

namespace Detail {

class NORIX_API UndoRecorder {
public:
    struct Record {
        GenericObject* dataObject = nullptr;
        DataObjects::ValueObject::Snapshot before;
        DataObjects::ValueObject::Snapshot after;
        /// The owner of the data object; records of a dead owner are skipped.
        WeakEntityHolder<Entity> owner;
    };

    explicit UndoRecorder(const IUndoTracker& tracker) noexcept : m_tracker(&tracker) {}
    UndoRecorder(UndoRecorder&&) noexcept = default;
    UndoRecorder& operator=(UndoRecorder&&) noexcept = default;
    ~UndoRecorder() { reset(); }

    /// Extends the last record when it is of the same object, else appends.
    void recordDataObjectChange(GenericObject* object, const DataObjects::ValueObject::Snapshot& before,
                                const DataObjects::ValueObject::Snapshot& after);
    void applyStateBefore();
    void applyStateAfter();
    void reset() noexcept { m_records.clear(); }
    /// Moves the other's records behind these, without collapsing.
    void append(UndoRecorder&& other);

    const IUndoTracker& tracker() const noexcept { return *m_tracker; }
    bool isApplied() const noexcept { return m_applied; }
    void setApplied(bool applied) noexcept { m_applied = applied; }
    const Stack<Record>& records() const noexcept { return m_records; }
    Stack<Record>& records() noexcept { return m_records; }

private:
    const IUndoTracker* m_tracker;
    bool m_applied = true;
    Stack<Record> m_records;
};

} // namespace Detail

/// What writes the entity and snapshots of a record (serializeAction).
class NORIX_API IUndoSaver : public Polymorphic {
public:
    virtual void saveEntity(ISerializer& serializer, const EntityHolder<Entity>& entity) const = 0;
    virtual void saveSnapshot(ISerializer& serializer, const DataObjects::ValueObject::Snapshot& snapshot,
                              const GenericObject* dataObject) const = 0;
};

/// What reads them back (deserializeAction).
class NORIX_API IUndoLoader : public Polymorphic {
public:
    virtual EntityHolder<Entity> loadEntity(IDeserializer& deserializer) const = 0;
    virtual DataObjects::ValueObject::Snapshot loadSnapshot(IDeserializer& deserializer) const = 0;
};

class NORIX_API UndoAction {
public:
    enum class State : int32_t { Open = 0, Reverted = 1, Done = 2, Undone = 3 };
    /// Stored and copied; the library gives the bits no meaning.
    enum class Option : uint32_t {};
    using Filter = Function<bool(const GenericObject*, DataObjects::ValueObject::Snapshot&,
                                 DataObjects::ValueObject::Snapshot&)>;

    UndoAction(String description, const IUndoTracker& tracker, Flags<Option> options = {})
        : m_description(std::move(description)), m_options(options), m_recorder(tracker) {}
    UndoAction(const UndoAction&) = delete;
    UndoAction& operator=(const UndoAction&) = delete;

    const String& getDescription() const noexcept { return m_description; }
    State getState() const noexcept { return m_state; }
    Flags<Option> getOptions() const noexcept { return m_options; }
    const Detail::UndoRecorder& recorder() const noexcept { return m_recorder; }
    Detail::UndoRecorder& recorder() noexcept { return m_recorder; }

    /// A copy in state Undone; the filter may change or (answering false) drop records.
    SharedPtr<UndoAction> cloneAction(const Filter& filter = {}) const;
    void serializeAction(ISerializer& serializer, const IUndoSaver& saver) const;
    /// Appends the stored records; an item whose entity cannot be loaded
    /// (empty holder, or an entity without data object) fails the read and
    /// leaves no record of it behind.
    void deserializeAction(IDeserializer& deserializer, const IUndoLoader& loader);

    // For the concrete manager. None checks the state; the state changes
    // only when the data operation succeeded.
    bool commit();
    void undo();
    void redo();
    void revert();
    void restart();
    void absorb(UndoAction&& other);
    void setState(State state) noexcept { m_state = state; }

private:
    String m_description;
    State m_state = State::Open;
    Flags<Option> m_options;
    Detail::UndoRecorder m_recorder;
};

} // namespace Norix
