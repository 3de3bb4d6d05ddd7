#include "NorixLib/net/HttpConnectionThreads.h"

#include <algorithm>

namespace Norix::Detail {

namespace {
// Handlers ran on the caller's thread before; give them a stack of that size.
constexpr uint64_t kStackSize = 8u << 20;
} // namespace

HttpConnectionThreads::HttpConnectionThreads(int32_t maxConnections, int32_t maxPerPeer, Accept accept, Serve serve,
                                             Refuse refuse)
    : m_maxConnections(std::max<int32_t>(1, maxConnections)), m_maxPerPeer(std::max<int32_t>(1, maxPerPeer)),
      m_accept(std::move(accept)), m_serve(std::move(serve)), m_refuse(std::move(refuse)) {}

HttpConnectionThreads::~HttpConnectionThreads() {
    for (Thread& thread : m_threads) {
        thread.join();
    }
}

HttpConnectionThreads::Admission HttpConnectionThreads::admit(const std::string& peer) {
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

bool HttpConnectionThreads::startFollower() {
    try {
        m_threads.emplace_back(Thread::Params{String(u"_NORIX_HttpServer_Connection"), kStackSize}, [this] { work(); });
        return true;
    } catch (...) {
        return false;
    }
}

void HttpConnectionThreads::work() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_ending || !m_leading; });
            --m_idle;
            if (m_ending) {
                return;
            }
            m_leading = true;
        }
        Connection connection;
        bool serving = false;
        for (;;) {
            if (!m_accept(connection)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_leading = false;
                m_ending = true;
                break;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            Admission admission = admit(connection.peer);
            if (admission == Admission::Admitted) {
                // Someone must lead while this thread serves.
                if (m_idle > 0 || startFollower()) {
                    m_leading = false;
                    serving = true;
                    break;
                }
                --m_admitted;
                if (--m_perPeer[connection.peer] <= 0) {
                    m_perPeer.erase(connection.peer);
                }
                admission = Admission::TooManyConnections;
            }
            lock.unlock();
            m_refuse(connection, admission);
            connection.socket.close(0);
        }
        if (!serving) {
            m_wake.notify_all();
            return;
        }
        m_wake.notify_one();
        try {
            m_serve(connection);
        } catch (...) {
            // The serve function reports its own failures; the slot must come back regardless.
        }
        connection.socket.close(0);
        release(connection.peer);
    }
}

void HttpConnectionThreads::run() {
    work();
    // Ending: no thread leads any more, so no thread starts; the followers
    // end once their connection is served.
    std::vector<Thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (Thread& thread : threads) {
        thread.join();
    }
}

} // namespace Norix::Detail
