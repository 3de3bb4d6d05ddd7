#include "Tintwork/StartupSequence.h"

namespace Norix::Tintwork::Detail {

void StartupSequence::startup() {
    if (m_count != 0) {
        ++m_count;
        return;
    }
    m_steps.startFoundation();
    try {
        m_steps.registerTypes();
    } catch (...) {
        m_steps.stopFoundation();
        throw;
    }
    int32_t started = 0;
    try {
        for (; started < m_items.size(); ++started) {
            if (m_items[started].start) {
                m_items[started].start();
            }
        }
    } catch (...) {
        // The failing item did not start; the ones before it did.
        stopItems(started);
        m_steps.unregisterTypes();
        m_steps.stopFoundation();
        throw;
    }
    m_count = 1;
}

void StartupSequence::shutdown() {
    if (m_count == 0) {
        return;
    }
    if (--m_count != 0) {
        return;
    }
    // A stop that throws ends the shutdown there and its exception passes on.
    for (int32_t i = m_items.size() - 1; i >= 0; --i) {
        if (m_items[i].stop) {
            m_items[i].stop();
        }
    }
    m_steps.unregisterTypes();
    m_steps.stopFoundation();
}

void StartupSequence::stopItems(int32_t startedCount) {
    for (int32_t i = startedCount - 1; i >= 0; --i) {
        if (!m_items[i].stop) {
            continue;
        }
        try {
            m_items[i].stop();
        } catch (...) {
            // Undoing a failed start: the start's own exception is the one
            // that passes on, and the other items still stop.
        }
    }
}

} // namespace Norix::Tintwork::Detail
