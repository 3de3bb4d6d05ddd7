#include "NorixLib/net/HttpConnectionThreads.h"

#include <algorithm>

#include "NorixLib/base/SystemHeap.h"
#include "NorixLib/platform/SystemHelpers.h"

namespace Norix::Detail {

namespace {
// Handlers ran on the caller's thread before; give them a stack of that size.
constexpr uint64_t kStackSize = 8u << 20;
} // namespace

HttpConnectionThreads::HttpConnectionThreads(int32_t maxConnections, int32_t maxPerPeer, Serve serve)
    : m_maxConnections(std::max<int32_t>(1, maxConnections)), m_maxPerPeer(std::max<int32_t>(1, maxPerPeer)),
      m_serve(std::move(serve)) {}

HttpConnectionThreads::~HttpConnectionThreads() { finish(); }

HttpConnectionThreads::Admission HttpConnectionThreads::admit(const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_admitted >= m_maxConnections) {
        return Admission::TooManyConnections;
    }
    auto [entry, added] = m_perPeer.try_emplace(peer, 0);
    if (entry->second >= m_maxPerPeer) {
        return Admission::TooManyFromPeer;
    }
    ++entry->second;
    ++m_admitted;
    return Admission::Admitted;
}

void HttpConnectionThreads::release(const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_perPeer.find(peer);
    if (found != m_perPeer.end() && --found->second <= 0) {
        m_perPeer.erase(found);
    }
    --m_admitted;
}

void HttpConnectionThreads::release(Connection& connection) {
    if (connection.pending) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_pending; // never promoted: it held no served place
        connection.pending = false;
    } else if (!connection.refused) {
        release(connection.peer);
    }
    connection.refused = true; // counted out once
}

bool HttpConnectionThreads::admitPending() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending >= m_maxConnections) {
        return false;
    }
    ++m_pending;
    return true;
}

HttpConnectionThreads::Admission HttpConnectionThreads::promote(Connection& connection) {
    if (connection.pending) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_pending;
        connection.pending = false;
    }
    const Admission admission = admit(connection.peer);
    connection.refused = admission != Admission::Admitted;
    return admission;
}

bool HttpConnectionThreads::handOff(Connection& connection) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Every handed-off connection has a thread of its own: start one unless
    // an idle thread will take it.
    if (m_idle <= int32_t(m_waiting.size())) {
        try {
            auto worker = std::make_unique<Worker>();
            Worker& self = *worker;
            m_threads.push_back(std::move(worker));
            try {
                self.thread = Thread(Thread::Params{String(u"_NORIX_HttpServer_Connection"), kStackSize},
                                     [this, &self] { work(self); });
            } catch (...) {
                m_threads.pop_back();
                throw;
            }
        } catch (...) {
            return false;
        }
    }
    ++m_handedOff;
    m_waiting.push_back(std::move(connection));
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void HttpConnectionThreads::work(Worker& self) {
    // Bodies and replies come and go in waves: in the thread's heap arena
    // they would stay once freed, in mappings of their own they go back.
    Platform::placeLargeBlocksInOwnMappings(true);
    for (;;) {
        Connection connection;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_wake.wait_for(lock, std::chrono::milliseconds(kIdleThreadEndMs),
                            [this] { return m_finishing || !m_waiting.empty(); });
            --m_idle;
            if (m_waiting.empty()) {
                self.ended = true; // finishing, or no work came: reapEnded joins it
                return;
            }
            connection = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        try {
            m_serve(connection);
        } catch (...) {
            // The serve function reports its own failures; the slot must come back regardless.
        }
        connection.socket.close(0);
        release(connection);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_handedOff == 0) {
            m_allDone.notify_all();
        }
    }
}

int32_t HttpConnectionThreads::reapEnded() {
    std::list<std::unique_ptr<Worker>> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->ended) {
                auto next = std::next(it);
                ended.splice(ended.end(), m_threads, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (const std::unique_ptr<Worker>& worker : ended) {
        worker->thread.join();
    }
    if (!ended.empty()) {
        // Bodies read on those threads were freed into the heap's arenas,
        // which keep them; hand the free pages back.
        releaseFreeHeapMemory();
    }
    return int32_t(ended.size());
}

int32_t HttpConnectionThreads::threadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int32_t(m_threads.size());
}

void HttpConnectionThreads::finish() {
    std::list<std::unique_ptr<Worker>> threads;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_allDone.wait(lock, [this] { return m_handedOff == 0; });
        m_finishing = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (const std::unique_ptr<Worker>& worker : threads) {
        worker->thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishing = false; // the threads may be started again
}

} // namespace Norix::Detail
