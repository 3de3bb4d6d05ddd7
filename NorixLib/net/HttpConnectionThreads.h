#pragma once
// The threads on which the HTTP server reads and answers its connections. An
// accepted connection is admitted only while fewer than the limits are being
// served, in all and from its peer's address; an admitted connection gets a
// thread at once (an idle one, or a new one up to the limit), so a client that
// sends slowly or not at all holds only its own thread. Threads stay until
// finish(), which waits for every admitted connection to be done.
//
// Thread safety: tryAdmit and finish are called from the accepting thread; the
// serve function runs on the connection threads, one connection per call.

#include <condition_variable>
#include <cstdint>
#include <deque>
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
    using Serve = Function<void(Connection&)>;

    enum class Admission { Admitted, TooManyConnections, TooManyFromPeer };

    HttpConnectionThreads(int32_t maxConnections, int32_t maxPerPeer, Serve serve);
    ~HttpConnectionThreads();
    HttpConnectionThreads(const HttpConnectionThreads&) = delete;
    HttpConnectionThreads& operator=(const HttpConnectionThreads&) = delete;

    /// Hands the connection to a thread, or leaves it with the caller and
    /// says which limit refused it. Throws std::system_error when no thread
    /// can be started (the connection stays with the caller then).
    Admission tryAdmit(Connection& connection);
    /// Waits until every admitted connection is served, then ends the threads.
    void finish();

private:
    void work();
    void release(const std::string& peer);

    const int32_t m_maxConnections;
    const int32_t m_maxPerPeer;
    Serve m_serve;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_allDone;
    std::deque<Connection> m_waiting;
    std::map<std::string, int32_t> m_perPeer;
    int32_t m_admitted = 0; ///< waiting plus being served
    int32_t m_idle = 0;     ///< threads waiting for a connection
    bool m_finishing = false;
    std::vector<Thread> m_threads;
};

} // namespace Norix::Detail
