#pragma once
// The threads to which the HTTP server hands connections it cannot finish at
// once (a request not yet whole, a body to read, a large reply to write), and
// the count of connections being served, in all and per peer address, apart
// from those still waiting for their request heads. A
// connection handed off gets a thread at once (an idle one, or a new one), so
// a client that sends slowly or not at all holds only its own thread. A
// thread that finds no connection for kIdleThreadEndMs ends, and reapEnded
// joins it and gives the heap's free memory back; the threads take their
// large blocks (bodies, replies) from mappings of their own, which go back
// when freed. So a wave of connections leaves neither its threads nor the
// memory of its bodies behind; finish()
// waits for every handed-off connection to be done and ends the rest.
//
// Thread safety: admit, handOff, reapEnded and finish are called from the
// accepting thread, release from any; the serve function runs on the connection
// threads, one connection per call.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NorixLib/base/Function.h"
#include "NorixLib/net/Socket.h"
#include "NorixLib/thread/Thread.h"

namespace Norix::Detail {

class HttpConnectionThreads {
public:
    struct Connection {
        Net::TcpSocket socket;
        uint64_t number = 0;
        std::string peer; ///< the peer's numeric address, without the port
        std::chrono::steady_clock::time_point accepted;
        std::string received; ///< request bytes read already
        std::string reply;    ///< when set: only this is left to write
        /// Its request (head, then body) is not complete yet: counted among
        /// the connections waiting for their requests, not the served ones,
        /// until promote.
        bool pending = false;
        bool headRead = false; ///< the reader has read the head: its body is awaited
        bool refused = false; ///< promote found no place: nothing to count out
    };
    using Serve = Function<void(Connection&)>;

    enum class Admission { Admitted, TooManyConnections, TooManyFromPeer };

    HttpConnectionThreads(int32_t maxConnections, int32_t maxPerPeer, Serve serve);
    ~HttpConnectionThreads();
    HttpConnectionThreads(const HttpConnectionThreads&) = delete;
    HttpConnectionThreads& operator=(const HttpConnectionThreads&) = delete;

    /// Counts a connection from the peer in, or says which limit refuses it.
    Admission admit(const std::string& peer);
    /// Counts an admitted connection out once it is served and closed.
    void release(const std::string& peer);
    /// Counts a connection out as a thread does once it is served: its served
    /// place, its waiting place, or nothing when promote refused it.
    void release(Connection& connection);
    /// Counts in a connection whose request head is not complete (nothing at
    /// all, or part of it, has arrived), under a budget of its own (as many
    /// as may be served), so connections that are silent or send slowly never
    /// take the places of clients whose requests are there; false when that
    /// budget is spent.
    bool admitPending();
    /// Turns a waiting connection whose head is complete into a served one
    /// (the limits of admit apply); the waiting place is given back either way.
    Admission promote(Connection& connection);
    /// Hands an admitted connection to a thread, which serves, closes and
    /// releases it; false (the connection stays with the caller) when no
    /// thread can be started.
    bool handOff(Connection& connection);
    /// Joins the threads that ended for want of work; when there were any,
    /// the heap gives its free memory back to the system. The count of
    /// threads joined.
    int32_t reapEnded();
    /// Threads started and not yet joined.
    int32_t threadCount();
    /// Waits until every handed-off connection is served, then ends the threads.
    void finish();

    /// How long a thread waits for a connection before it ends.
    static constexpr int64_t kIdleThreadEndMs = 2000;

private:
    struct Worker {
        Thread thread;
        bool ended = false; ///< work() has returned: join() does not wait
    };
    void work(Worker& self);

    const int32_t m_maxConnections;
    const int32_t m_maxPerPeer;
    Serve m_serve;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_allDone;
    std::deque<Connection> m_waiting;
    std::map<std::string, int32_t> m_perPeer;
    int32_t m_admitted = 0; ///< being served, here or by the caller
    int32_t m_pending = 0;  ///< handed off before their heads were complete
    int32_t m_handedOff = 0; ///< waiting or being served by a thread
    int32_t m_idle = 0;      ///< threads waiting for a connection
    bool m_finishing = false;
    std::list<std::unique_ptr<Worker>> m_threads;
};

} // namespace Norix::Detail
