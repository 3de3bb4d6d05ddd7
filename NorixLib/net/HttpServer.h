#pragma once
// A small blocking HTTP/1.1 server: handlers registered by path (and
// optionally method), one request per connection. listen accepts on the
// calling thread until the stop flag is cleared; it answers there a request
// that has already arrived whole and hands whatever would wait for a client to
// a connection thread of the server (HttpConnectionThreads), so a slow client
// holds only its own thread. What a client can make the server hold is
// bounded (line length, header count, body size, one deadline for the head
// and one for the whole request, connections in all and per peer address);
// a connection whose head is not complete waits apart from those being
// served, so clients that send slowly cannot crowd them out. Requests framed
// ambiguously are refused with 400. Responses carry Content-Length (beside
// Content-Size) and "Connection: close" and go out in one write. Handlers
// are called one at a time, whichever thread read the request; state
// observers run on the thread of listen.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/net/HttpTypes.h"
#include "NorixLib/net/Socket.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

enum class HttpStatus : uint16_t {
    Continue = 100,
    Ok = 200,
    MultipleChoices = 300,
    TemporaryRedirect = 307,
    BadRequest = 400,
    Unauthorized = 401,
    NotFound = 404,
    MethodNotAllowed = 405,
    InternalServerError = 500,
    ServiceUnavailable = 503,
};

NORIX_API StringView getReasonPhrase(HttpStatus status);

class NORIX_API HttpServer {
public:
    struct Request {
        HttpMethod method = HttpMethod::Get;
        String path; ///< the target as sent, query included
        HttpHeaderPack headers;
        Optional<Stack<uint8_t>> body; ///< POST only
    };
    struct Response {
        HttpStatus status = HttpStatus::Ok;
        HttpHeaderPack headers;
        Optional<HttpBody> body;
    };
    using Handler = Function<Response(const Request&)>;

    /// What one client may make the server hold.
    struct Limits {
        int64_t maxLineLength = 8192;       ///< request line or one header line, bytes
        int32_t maxHeaderCount = 100;
        int64_t maxBodySize = 16 << 20;     ///< bytes
        int64_t requestTimeoutMs = 10000;   ///< from accept until the whole request (head and body) is read
        /// From accept until the request line and headers are read. Until
        /// then a connection holds no served place, only one of as many
        /// (maxConnections) waiting for their heads.
        int64_t headTimeoutMs = 5000;
        int64_t clientReadTimeoutMs = 1000; ///< longest wait for the next bytes
        int32_t maxConnections = 256;       ///< served at once; more are answered 503
        int32_t maxConnectionsPerPeer = 128; ///< served at once from one peer address; more are answered 503
    };

    struct ListeningOptions {
        bool reuseAddress = true;
        int64_t acceptTimeout = 250; ///< ms; also the longest delay before a stop is seen
        Limits limits;
    };

    enum class State : int32_t { Starting = 0, Listening = 1, Stopping = 2, Stopped = 3 };
    using StateObserver = Function<void(const HttpServer&, State)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void registerRequestHandler(HttpMethod method, StringView path, Handler handler);
    /// The one handler for every method.
    void registerRequestHandler(StringView path, Handler handler);
    CallbackLifetime addStateChangeObserver(StateObserver observer);

    State getState() const;
    bool waitUntilState(State wanted, int64_t milliseconds) const;

    Expected<Net::Done, String> listen(Net::SocketAddress address, const std::atomic<bool>& keepListening,
                                       const ListeningOptions& options);
    Expected<Net::SocketAddress, String> getListeningAddress() const;

    /// Dispatches one request as listen does (exposed for tests).
    Response handleRequest(const Request& request, uint64_t connection) const;

private:
    struct Entry {
        String path;
        Handler handlers[3];
    };
    void setState(State state);
    Expected<Net::Done, String> serveUntilStopped(Net::SocketAddress address, const std::atomic<bool>& keepListening,
                                      const ListeningOptions& options);

    Stack<Entry> m_handlers;
    State m_state = State::Stopped;
    mutable std::mutex m_stateMutex;
    mutable std::condition_variable m_stateChanged;
    CallbackList<const HttpServer&, State> m_stateObservers;
    AutoPtr<Net::TcpSocket> m_listeningSocket;
};

namespace Detail {
/// The method text the line begins with; the rest starts one byte after it.
NORIX_API Optional<HttpMethod> parseRequestMethod(const char* line, int64_t length, int64_t& restStart);
/// The whole response as it goes on the wire (headers sanitised, lengths set).
NORIX_API std::string serializeHttpResponse(HttpServer::Response& response);
} // namespace Detail

} // namespace Norix
