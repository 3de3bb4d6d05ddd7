/*
 * Keeps an undoable change as a list of records, each with a data object's snapshots before and
 * after, and moves the data between the two. The recorder collects records as changes happen; undo
 * goes through them backwards and redo forwards, and the action adds its state on top. When a
 * restore throws partway, the records already handled are put back, or the process ends if that
 * fails too. Cloning and saving work from the same list.
 */
#include "NorixLib/model/undo/UndoAction.h"

#include <exception>

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"

namespace Norix {

namespace Detail {

namespace {

using Snapshot = DataObjects::ValueObject::Snapshot;
using Record = UndoRecorder::Record;

/// Puts the snapshot back; false when the record's entity is gone.
bool restore(const Record& record, const Snapshot& snapshot) {
    const EntityHolder<Entity> owner = record.owner.lock();
    // A gone entity is skipped and is no error: there is nothing left to restore, and the callers
    // here do not look at the result.
    if (!owner || record.dataObject == nullptr) return false;
    record.dataObject->getValueObject().restoreSnapshot(snapshot);
    return true;
}

/// Ends the process: a rollback step could not restore its data object, so
/// the data are neither the state before nor the state after the call. The
/// error is current while the process terminates, so the terminate handler
/// reports its text (with the failure that started the rollback).
[[noreturn]] void failInconsistent(const std::exception_ptr& first) noexcept {
    String message(u"Undo could not roll back a failed change; the data are inconsistent");
    try {
        std::rethrow_exception(first);
    } catch (const std::exception& e) {
        String cause = exceptionToString(e);
        // Avoids a doubled mark: a cause ending in "full" gets a period appended, one ending in
        // "full!" stays as it is.
        const char16_t last = cause.isEmpty() ? u'.' : cause[cause.size() - 1];
        message << u": " << cause;
        if (last != u'.' && last != u'!' && last != u'?') message << u".";
    } catch (...) {
        message << u".";
    }
    try {
        throw UndoInconsistencyError(message);
    } catch (...) {
        std::terminate();
    }
}

/// Restores during a rollback; a failure counts as done when the object
/// already holds the very snapshot, else the process ends.
void rollBack(const Record& record, const Snapshot& snapshot, const std::exception_ptr& first) noexcept {
    try {
        restore(record, snapshot);
        return;
    } catch (...) {
    }
    bool same = false;
    try {
        if (!record.owner.lock()) return;
        const Snapshot now = record.dataObject->getValueObject().takeSnapshot();
        // Compares type and holder by address, not by value. When taking the snapshot fails as
        // well, same stays false and the process ends.
        same = now.type.get() == snapshot.type.get() && now.holder.get() == snapshot.holder.get();
    } catch (...) {
    }
    if (!same) failInconsistent(first);
}

} // namespace

void UndoRecorder::recordDataObjectChange(GenericObject* object, const Snapshot& before, const Snapshot& after) {
    // Merges with the last record only: changes 1 to 2 and 2 to 3 of one object become 1 to 3, but
    // with a change of another object between them they stay separate, which keeps the order.
    if (!m_records.isEmpty() && m_records.back().dataObject == object) {
        m_records.back().after = after;
        return;
    }
    const Entity* owning = object != nullptr ? object->getValueObject().getOwningEntity() : nullptr;
    // The weak holder does not keep the entity alive. A null object, or one without an owning
    // entity, gets an empty holder and is skipped by restore.
    WeakEntityHolder<Entity> owner(owning != nullptr ? const_cast<Entity&>(*owning).getHolder() : EntityHolder<Entity>());
    m_records.push(Record{object, before, after, std::move(owner)});
}

void UndoRecorder::applyStateAfter() {
    for (int32_t k = 0; k < m_records.size(); ++k) {
        try {
            restore(m_records[k], m_records[k].after);
        } catch (...) {
            const std::exception_ptr first = std::current_exception();
            // Starts at k itself, because the failed restore may have changed its object in part.
            // With a failure at index 2, records 2, 1 and 0 get their before snapshots.
            for (int32_t i = k; i >= 0; --i) rollBack(m_records[i], m_records[i].before, first);
            throw;
        }
    }
    m_applied = true;
}

void UndoRecorder::applyStateBefore() {
    // Goes backwards, since an object can appear twice: with A 1 to 2, then B, then A 2 to 3, the
    // value restored last has to be the 1.
    for (int32_t k = m_records.size(); k-- > 0;) {
        try {
            restore(m_records[k], m_records[k].before);
        } catch (...) {
            const std::exception_ptr first = std::current_exception();
            for (int32_t i = k; i < m_records.size(); ++i) rollBack(m_records[i], m_records[i].after, first);
            throw;
        }
    }
    m_applied = false;
}

void UndoRecorder::append(UndoRecorder&& other) {
    for (Record& record : other.m_records) m_records.push(std::move(record));
    other.reset();
}

} // namespace Detail

// ---- UndoAction -------------------------------------------------------------

bool UndoAction::commit() {
    setState(State::Done);
    return !m_recorder.records().isEmpty();
}

void UndoAction::undo() {
    m_recorder.applyStateBefore();
    setState(State::Undone);
}

void UndoAction::redo() {
    m_recorder.applyStateAfter();
    setState(State::Done);
}

void UndoAction::revert() {
    m_recorder.applyStateBefore();
    m_recorder.reset();
    setState(State::Reverted);
}

void UndoAction::restart() {
    m_recorder.applyStateBefore();
    m_recorder.reset();
    // The record list is empty by now, so this restores nothing and just marks the recorder as
    // applied.
    m_recorder.applyStateAfter();
}

void UndoAction::absorb(UndoAction&& other) { m_recorder.append(std::move(other.m_recorder)); }

SharedPtr<UndoAction> UndoAction::cloneAction(const Filter& filter) const {
    auto clone = makeSharedPtr<UndoAction>(m_description, m_recorder.tracker(), m_options);
    // The clone has no records yet, so this touches no data and marks it as not applied, matching
    // the Undone state set at the end.
    clone->m_recorder.applyStateBefore();
    for (const Detail::UndoRecorder::Record& record : m_recorder.records()) {
        DataObjects::ValueObject::Snapshot before = record.before;
        DataObjects::ValueObject::Snapshot after = record.after;
        if (filter && !filter(record.dataObject, before, after)) continue;
        Stack<Detail::UndoRecorder::Record>& records = clone->m_recorder.records();
        // Records can become neighbours when the filter drops those between them; A 1 to 2 and A 2
        // to 3 then join as 1 to 3.
        if (!records.isEmpty() && records.back().dataObject == record.dataObject) {
            records.back().after = std::move(after);
        } else {
            records.push({record.dataObject, std::move(before), std::move(after), record.owner});
        }
    }
    clone->setState(State::Undone);
    return clone;
}

void UndoAction::serializeAction(ISerializer& serializer, const IUndoSaver& saver) const {
    SerializationVisitor visitor(serializer);
    String description = m_description;
    bool active = m_state == State::Done;
    visitor.namedValue("description", description);
    visitor.namedValue("active", active);
    serializer.enterList("records", m_recorder.records().size());
    for (const Detail::UndoRecorder::Record& record : m_recorder.records()) {
        serializer.enterGroup("item");
        saver.saveEntity(serializer, record.owner.lock());
        saver.saveSnapshot(serializer, record.before, record.dataObject);
        saver.saveSnapshot(serializer, record.after, record.dataObject);
        serializer.exitGroup("item", ISerializer::GroupType::Plain);
    }
    serializer.exitGroup("records", ISerializer::GroupType::List);
}

void UndoAction::deserializeAction(IDeserializer& deserializer, const IUndoLoader& loader) {
    SerializationVisitor visitor(deserializer);
    visitor.namedValue("description", m_description);
    bool active = false;
    visitor.namedValue("active", active);
    m_recorder.setApplied(active);
    // Items are read one by one: a stored count reserves nothing.
    const int32_t count = deserializer.enterList("records");
    // With a negative count the length is not known ahead, and reading goes on to the end of the
    // group.
    for (int32_t i = 0; count < 0 ? !deserializer.isEndOfGroup("records") : i < count; ++i) {
        deserializer.enterGroup("item");
        const EntityHolder<Entity> entity = loader.loadEntity(deserializer);
        if (!entity || entity->getData() == nullptr) {
            throw Exception(u"An undo record names no entity with data.");
        }
        // Braces evaluate from left to right, so the first loadSnapshot reads the before state and
        // the second the after state, in the order they were saved.
        Detail::UndoRecorder::Record record{entity->getData(), loader.loadSnapshot(deserializer),
                                            loader.loadSnapshot(deserializer), WeakEntityHolder<Entity>(entity)};
        deserializer.exitGroup("item", IDeserializer::GroupType::Plain);
        m_recorder.records().push(std::move(record));
    }
    deserializer.exitGroup("records", IDeserializer::GroupType::List);
    setState(active ? State::Done : State::Undone);
}

} // namespace Norix
