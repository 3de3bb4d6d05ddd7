#pragma once
// The threads on which the HTTP server accepts, reads and answers its
// connections, leader and followers: one thread at a time (the leader) waits
// for and accepts a connection; once it has one within the limits (in all and
// from its peer's address) it hands the lead to an idle thread, starting one
// when none is idle, and serves the connection itself. So an accepted
// connection never waits for a thread, no connection changes threads, and a
// client that sends slowly or not at all holds only its own thread. A
// connection beyond the limits is refused by the leader, which stays leader.
//
// Thread safety: run() is called once; the callbacks run on the threads of
// this object (the caller's among them): accept and refuse on the leader only,
// one call at a time, serve on any number of threads at once.

#include <condition_variable>
#include <cstdint>
#include <map>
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
    };
    enum class Admission { Admitted, TooManyConnections, TooManyFromPeer };

    /// Waits for and accepts one connection; false when serving is to end.
    using Accept = Function<bool(Connection&)>;
    using Serve = Function<void(Connection&)>;
    /// Answers a connection beyond the limits; must not wait on the peer.
    using Refuse = Function<void(Connection&, Admission)>;

    HttpConnectionThreads(int32_t maxConnections, int32_t maxPerPeer, Accept accept, Serve serve, Refuse refuse);
    HttpConnectionThreads(const HttpConnectionThreads&) = delete;
    HttpConnectionThreads& operator=(const HttpConnectionThreads&) = delete;
    ~HttpConnectionThreads();

    /// Serves on the calling thread too until accept returns false, then
    /// waits until every admitted connection is served and the threads end.
    void run();

private:
    void work();
    /// Under the lock: counts the connection in, or says which limit refuses it.
    Admission admit(const std::string& peer);
    void release(const std::string& peer);
    /// Under the lock: a thread to take the lead; false when none can start.
    bool startFollower();

    const int32_t m_maxConnections;
    const int32_t m_maxPerPeer;
    Accept m_accept;
    Serve m_serve;
    Refuse m_refuse;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, int32_t> m_perPeer;
    int32_t m_admitted = 0; ///< connections being served
    int32_t m_idle = 0;     ///< threads waiting to take the lead
    bool m_leading = false; ///< a thread is the leader
    bool m_ending = false;
    std::vector<Thread> m_threads;
};

} // namespace Norix::Detail
