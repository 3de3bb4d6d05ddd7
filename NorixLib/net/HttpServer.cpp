#include "NorixLib/net/HttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string_view>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/net/HttpConnectionThreads.h"
#include "NorixLib/net/HttpRequestReader.h"

namespace Norix {

namespace {

#define NORIX_HTTP_LOG()                                                                                       \
    if (!isDevelopmentEnviro()) {                                                                              \
    } else                                                                                                     \
        DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(__func__), String(u"HttpServer"))

String describeAddress(const Net::SocketAddress& address) { return address.describe(); }

/// The standard length header, beside the header table's own "Content-Size":
/// clients tell a complete body from one cut short by it.
const char16_t* const kContentLength = u"Content-Length";

/// Header names keep token characters only; values lose CR, LF and NUL, so
/// handler input cannot start a header or a body of its own.
std::string headerName(const String& name) {
    std::string out;
    for (char16_t unit : name) {
        if (unit > 32 && unit < 127 && unit != u':') {
            out += char(unit);
        } else if (unit >= 127) {
            out += '_';
        }
    }
    return out;
}

std::string headerValue(const String& value) {
    std::string out = value.toStdString();
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return out;
}

} // namespace

StringView getReasonPhrase(HttpStatus status) {
    switch (status) {
    case HttpStatus::Continue: return u"Continue";
    case HttpStatus::Ok: return u"OK";
    case HttpStatus::MultipleChoices: return u"Multiple Choices";
    case HttpStatus::TemporaryRedirect: return u"Temporary Redirect";
    case HttpStatus::BadRequest: return u"Bad Request";
    case HttpStatus::Unauthorized: return u"Unauthorized";
    case HttpStatus::NotFound: return u"Not Found";
    case HttpStatus::MethodNotAllowed: return u"Method Not Allowed";
    case HttpStatus::InternalServerError: return u"Internal Server Error";
    case HttpStatus::ServiceUnavailable: return u"Service Unavailable";
    }
    return u"Unknown";
}

namespace Detail {

std::string serializeHttpResponse(HttpServer::Response& response) {
    response.headers.insertOrAssign({String(toString(HttpHeader::Connection)), String(u"close")});
    if (response.body) {
        response.headers.insertOrAssign({String(toString(HttpHeader::ContentType)), response.body->contentType});
        const String size = String::fromAscii(std::to_string(response.body->data.size()).c_str());
        response.headers.insertOrAssign({String(toString(HttpHeader::ContentSize)), size});
        response.headers.insertOrAssign({String(kContentLength), size});
    }
    std::string wire = "HTTP/1.1 " + std::to_string(int(response.status)) + " ";
    wire += String(getReasonPhrase(response.status)).toStdString();
    wire += "\r\n";
    for (const HttpHeaderPack::Pair& header : response.headers.headers()) {
        std::string name = headerName(header.first);
        if (name.empty()) {
            continue;
        }
        wire += name;
        wire += ": ";
        wire += headerValue(header.second);
        wire += "\r\n";
    }
    wire += "\r\n";
    if (response.body) {
        wire.append(reinterpret_cast<const char*>(response.body->data.data()), size_t(response.body->data.size()));
    }
    return wire;
}

} // namespace Detail

HttpServer::HttpServer() = default;
HttpServer::~HttpServer() = default;

void HttpServer::registerRequestHandler(HttpMethod method, StringView path, Handler handler) {
    auto less = [](const Entry& entry, StringView key) {
        return std::lexicographical_compare(entry.path.begin(), entry.path.end(), key.begin(), key.end());
    };
    Entry* found = std::lower_bound(m_handlers.begin(), m_handlers.end(), path, less);
    if (found == m_handlers.end() || !(found->path == path)) {
        int32_t at = int32_t(found - m_handlers.begin());
        Entry entry;
        entry.path = String(path);
        found = &m_handlers.insert(at, std::move(entry));
    }
    found->handlers[int(method)] = std::move(handler);
}

void HttpServer::registerRequestHandler(StringView path, Handler handler) {
    registerRequestHandler(HttpMethod::Head, path, handler);
    registerRequestHandler(HttpMethod::Get, path, handler);
    registerRequestHandler(HttpMethod::Post, path, std::move(handler));
}

CallbackLifetime HttpServer::addStateChangeObserver(StateObserver observer) {
    return m_stateObservers.add(std::move(observer));
}

HttpServer::State HttpServer::getState() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

bool HttpServer::waitUntilState(State wanted, int64_t milliseconds) const {
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    auto limit = Clock::time_point::max() - now;
    auto wait = milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : std::chrono::milliseconds(0);
    auto deadline = wait >= limit ? Clock::time_point::max() : now + wait;
    std::unique_lock<std::mutex> lock(m_stateMutex);
    return m_stateChanged.wait_until(lock, deadline, [&] { return m_state == wanted; });
}

void HttpServer::setState(State state) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = state;
    }
    m_stateChanged.notify_all();
    m_stateObservers.notify(*this, state);
}

Expected<Net::SocketAddress, String> HttpServer::getListeningAddress() const {
    if (!m_listeningSocket) {
        return Unexpected(String(u"The HttpServer is not listening."));
    }
    return m_listeningSocket->getAddress();
}

HttpServer::Response HttpServer::handleRequest(const Request& request, uint64_t connection) const {
    StringView key = request.path.view();
    const Optional<int> query = key.find(u"?");
    if (query) {
        key = key.getSubstr(0, *query);
    }
    // The query may carry tokens or passwords: the log names only the path.
    NORIX_HTTP_LOG() << connection << "Handling request:" << toString(request.method) << key
                     << (query ? "(query omitted)" : "");
    auto less = [](const Entry& entry, StringView wanted) {
        return std::lexicographical_compare(entry.path.begin(), entry.path.end(), wanted.begin(), wanted.end());
    };
    const Entry* found = std::lower_bound(m_handlers.begin(), m_handlers.end(), key, less);
    if (found == m_handlers.end() || !(found->path == key)) {
        return Response{HttpStatus::NotFound, {}, NONE};
    }
    const Handler& handler = found->handlers[int(request.method)];
    if (!handler) {
        return Response{HttpStatus::MethodNotAllowed, {}, NONE};
    }
    try {
        Response response = handler(request);
        if (request.method == HttpMethod::Head) {
            if (response.status == HttpStatus::Ok && response.body) {
                response.headers.tryInsert({String(toString(HttpHeader::ContentType)), response.body->contentType});
                const String size = String::fromAscii(std::to_string(response.body->data.size()).c_str());
                response.headers.tryInsert({String(toString(HttpHeader::ContentSize)), size});
                response.headers.tryInsert({String(kContentLength), size});
            }
            response.body = NONE;
        }
        return response;
    } catch (const std::exception& error) {
        String text = exceptionToString(error);
        NORIX_HTTP_LOG() << connection << "The request handler failed unexpectedly:" << text;
        Response response{HttpStatus::InternalServerError, {}, NONE};
        response.body = HttpBody::fromTextPlain(String(u"Unexpected error: ") + text);
        return response;
    }
}

namespace {

/// Connections waiting to be accepted: with accepting deferred until a peer
/// has sent, these hold requests, and a full queue costs their senders a
/// retransmission.
constexpr int32_t kListenBacklog = 511;
/// The longest single wait on a silent client, so a cleared stop flag is seen soon.
constexpr int64_t kStopCheckMs = 250;
/// What the accepting thread reads of a new connection without waiting.
constexpr int64_t kFirstRead = 16384;
/// The longest wait for a new connection's first bytes on the accepting thread.
constexpr int64_t kFirstBytesWaitMs = 2;
/// Replies up to this size go out at once into an empty send buffer.
constexpr size_t kInlineReplyBytes = 8192;

using Connection = Detail::HttpConnectionThreads::Connection;
using Clock = std::chrono::steady_clock;

int64_t elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

/// First the bytes read already, then the client socket until the request's
/// time (counted from the accept; the head's while the head is not complete)
/// runs out or the server stops. A wait for the next bytes lasts at most
/// clientReadTimeoutMs, taken in slices between which the stop flag is read.
/// With `waiting` false the socket is never read: the request must be whole
/// in what was read already.
Detail::HttpRequestReader::Source clientSource(Connection& client, const HttpServer::Limits& limits,
                                               const std::atomic<bool>& keepListening, bool waiting) {
    auto taken = std::make_shared<size_t>(0);
    return [&client, &keepListening, taken, limits, waiting](uint8_t* buffer, int64_t length) -> Expected<int64_t, String> {
        if (*taken < client.received.size()) {
            size_t count = std::min(size_t(length), client.received.size() - *taken);
            std::memcpy(buffer, client.received.data() + *taken, count);
            *taken += count;
            return int64_t(count);
        }
        if (!waiting) {
            return Unexpected(String(u"Read timeout"));
        }
        // Until its head is complete the connection waits apart from those
        // being served, and only as long as a head may take; its body is
        // awaited apart too, under the request's own time.
        const bool headDeadline = client.pending && !client.headRead && limits.headTimeoutMs < limits.requestTimeoutMs;
        const int64_t deadline = headDeadline ? limits.headTimeoutMs : limits.requestTimeoutMs;
        const char16_t* const late = headDeadline ? u"Request head time limit exceeded" : u"Request time limit exceeded";
        const int64_t waitStart = elapsedMs(client.accepted);
        for (;;) {
            const int64_t now = elapsedMs(client.accepted);
            const int64_t left = deadline - now;
            if (left <= 0) {
                return Unexpected(String(late));
            }
            if (!keepListening.load()) {
                return Unexpected(String(u"Server is stopping"));
            }
            const int64_t waitLeft = limits.clientReadTimeoutMs - (now - waitStart);
            client.socket.setReadTimeout(std::max<int64_t>(1, std::min({left, waitLeft, kStopCheckMs})));
            Expected<int64_t, String> read = client.socket.readRaw(buffer, length);
            if (read) {
                return read;
            }
            const int64_t after = elapsedMs(client.accepted);
            if (after >= deadline) {
                return Unexpected(String(late));
            }
            if (read.error() != StringView(u"Read timeout") || after - waitStart >= limits.clientReadTimeoutMs) {
                return read;
            }
        }
    };
}

/// The request line and headers have all arrived: reading them waits for
/// nothing more.
bool isHeadComplete(const std::string& received) { return received.find("\r\n\r\n") != std::string::npos; }

/// A GET or HEAD request whose whole head has arrived: it can be read and
/// answered without waiting for the client.
bool isWholeRequestWithoutBody(const std::string& received) {
    return (received.rfind("GET ", 0) == 0 || received.rfind("HEAD ", 0) == 0) && isHeadComplete(received);
}

/// The head has arrived and so has the body it announces: a request other
/// than a POST reads none, a POST as many bytes as its Content-Length says
/// (one without it reads to the end of the stream, which has not come).
/// A length that does not parse is the reader's to refuse, at once.
bool isWholeRequest(const std::string& received) {
    const size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return false;
    }
    if (received.rfind("POST ", 0) != 0) {
        return true;
    }
    static constexpr std::string_view kName = "\r\ncontent-length:";
    for (size_t at = received.find("\r\n"); at < headEnd; at = received.find("\r\n", at + 2)) {
        if (received.size() - at < kName.size()) {
            break;
        }
        bool same = true;
        for (size_t i = 0; i < kName.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(received[at + i])) == kName[i];
        }
        if (!same) {
            continue;
        }
        size_t digit = at + kName.size();
        while (digit < headEnd && (received[digit] == ' ' || received[digit] == '\t')) {
            ++digit;
        }
        uint64_t length = 0;
        size_t digits = 0;
        for (; digit < headEnd && std::isdigit(static_cast<unsigned char>(received[digit])) && digits < 18; ++digit, ++digits) {
            length = length * 10 + uint64_t(received[digit] - '0');
        }
        if (digits == 0 || (digit < headEnd && received[digit] != '\r' && received[digit] != ' ' && received[digit] != '\t')) {
            return true;
        }
        return received.size() - (headEnd + 4) >= length;
    }
    return false;
}

void writeAndClose(Net::TcpSocket& socket, uint64_t connection, const std::string& wire) {
    Expected<int64_t, String> written = socket.writeRaw(wire.data(), int64_t(wire.size()));
    if (!written) {
        NORIX_HTTP_LOG() << connection << "Unexpected exception while sending response:" << written.error();
    }
    // The request was read whole: take what is still there without waiting
    // for the peer's own close, which would cost a round trip per connection.
    socket.setReadTimeout(100);
    socket.close(0);
}

/// Reads what a new connection has sent, waiting a moment when nothing has
/// yet and no one else waits to be accepted. True when the read took
/// everything that had arrived.
bool readFirstBytes(Connection& client, const Net::TcpSocket& listening) {
    char first[kFirstRead];
    Expected<Optional<int64_t>, String> got = client.socket.readNow(first, kFirstRead);
    if (got && !*got) {
        Expected<bool, String> othersWaiting = listening.waitForRead(0);
        if (othersWaiting && !*othersWaiting) {
            if (Expected<bool, String> readable = client.socket.waitForRead(kFirstBytesWaitMs); readable && *readable) {
                got = client.socket.readNow(first, kFirstRead);
            }
        }
    }
    const int64_t count = got && *got ? std::max<int64_t>(0, **got) : 0;
    client.received.assign(first, size_t(count));
    return count > 0 && count < kFirstRead;
}

/// Writes a small reply into the empty send buffer without waiting; the
/// rest, if the buffer took less, with the connection's write bound.
void writeInlineAndClose(Connection& client, bool inputEnded, int64_t writeTimeoutMs) {
    const std::string& wire = client.reply;
    Expected<int64_t, String> sent = client.socket.writeNow(wire.data(), int64_t(wire.size()));
    if (sent && *sent == int64_t(wire.size()) && inputEnded) {
        client.socket.closeNow();
        return;
    }
    if (!sent) {
        NORIX_HTTP_LOG() << client.number << "Unexpected exception while sending response:" << sent.error();
        client.socket.closeNow();
        return;
    }
    client.socket.setWriteTimeout(writeTimeoutMs);
    writeAndClose(client.socket, client.number, wire.substr(size_t(*sent)));
}

/// Waits, in slices that see a stop, for a silent connection's first bytes
/// until its first wait (counted from the accept) is over. True once the
/// socket is readable (bytes or the peer's close).
bool waitForFirstBytes(Connection& client, const HttpServer::Limits& limits, const std::atomic<bool>& keepListening) {
    for (;;) {
        const int64_t now = elapsedMs(client.accepted);
        const int64_t left = std::min({limits.clientReadTimeoutMs, limits.headTimeoutMs, limits.requestTimeoutMs}) - now;
        if (left <= 0 || !keepListening.load()) {
            return false;
        }
        Expected<bool, String> readable = client.socket.waitForRead(std::min(left, kStopCheckMs));
        if (!readable) {
            return true; // the reader reports the socket's fault
        }
        if (*readable) {
            return true;
        }
    }
}

HttpServer::Response timedOutResponse() {
    return HttpServer::Response{HttpStatus::InternalServerError, {},
                                HttpBody::fromTextPlain(u"Cannot read the first request line: Read timeout")};
}

HttpServer::Response stoppingResponse() {
    return HttpServer::Response{HttpStatus::InternalServerError, {},
                                HttpBody::fromTextPlain(u"Cannot read the first request line: Server is stopping")};
}

HttpServer::Response refusedResponse(uint64_t connection, Detail::HttpConnectionThreads::Admission admission) {
    const char16_t* reason = admission == Detail::HttpConnectionThreads::Admission::TooManyFromPeer
                                 ? u"Too many connections from this address"
                                 : u"Too many connections";
    NORIX_HTTP_LOG() << connection << "Connection refused:" << reason;
    return HttpServer::Response{HttpStatus::ServiceUnavailable, {}, HttpBody::fromTextPlain(reason)};
}

std::string serializeLogged(uint64_t connection, HttpServer::Response& response) {
    NORIX_HTTP_LOG() << connection << "Sending response:" << int(response.status);
    return Detail::serializeHttpResponse(response);
}

} // namespace

Expected<Net::Done, String> HttpServer::listen(Net::SocketAddress address, const std::atomic<bool>& keepListening,
                                               const ListeningOptions& options) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state != State::Stopped) {
            return Unexpected(String(u"Server is already running"));
        }
    }
    // An exception that leaves serving (a failing observer) still ends in
    // Stopped, told to the waiters and the observers like any other change.
    try {
        return serveUntilStopped(address, keepListening, options);
    } catch (...) {
        m_listeningSocket.reset();
        if (getState() != State::Stopped) {
            setState(State::Stopped);
        }
        throw;
    }
}

Expected<Net::Done, String> HttpServer::serveUntilStopped(Net::SocketAddress address, const std::atomic<bool>& keepListening,
                                              const ListeningOptions& options) {
    setState(State::Starting);
    NORIX_HTTP_LOG() << "Start listening on" << describeAddress(address);
    m_listeningSocket.reset(new Net::TcpSocket());
    Expected<bool, String> listening = m_listeningSocket->listen(address, options.reuseAddress, kListenBacklog);
    if (!listening) {
        String error = String(u"Failed to listen on ") + describeAddress(address) + u"\n" + listening.error();
        m_listeningSocket.reset();
        setState(State::Stopped);
        return Unexpected(error);
    }
    Expected<uint16_t, String> port = address.getPort();
    if (port && *port == 0) {
        Expected<Net::SocketAddress, String> effective = m_listeningSocket->getAddress();
        if (effective) {
            address = *effective;
            NORIX_HTTP_LOG() << "Effective listening address" << describeAddress(address);
        } else {
            NORIX_HTTP_LOG() << "Warning: couldn't read the effective listening address from the socket:"
                             << effective.error();
        }
    }
    // Connections that have sent nothing yet wait in the system, not here; a
    // peer that stays silent is handed out after about a second all the same.
    if (Expected<bool, String> deferred = m_listeningSocket->setDeferAccept(1); !deferred) {
        NORIX_HTTP_LOG() << "Warning: connections are accepted before they send:" << deferred.error();
    }
    setState(State::Listening);
    int32_t failures = 0;
    uint64_t connection = 0;
    const Limits& limits = options.limits;
    std::mutex dispatchMutex; // handlers run one at a time, whichever thread reads
    Detail::HttpConnectionThreads* connectionThreads = nullptr;
    // A waiting connection whose request is complete takes a served place,
    // or is refused when none is left.
    auto takeServedPlace = [&](Connection& client) -> Optional<Response> {
        if (!client.pending) {
            return NONE;
        }
        Detail::HttpConnectionThreads::Admission admission = connectionThreads->promote(client);
        if (admission == Detail::HttpConnectionThreads::Admission::Admitted) {
            return NONE;
        }
        return refusedResponse(client.number, admission);
    };
    // Reads the request (waiting for the client or not) and gives the answer.
    auto answer = [&](Connection& client, bool waiting) -> Response {
        Detail::HttpRequestReader reader(clientSource(client, limits, keepListening, waiting), limits,
                                         [&] { return takeServedPlace(client); }, [&] { client.headRead = true; });
        Detail::HttpRequestReader::Result result = reader.read();
        if (Request* request = std::get_if<Request>(&result)) {
            std::lock_guard<std::mutex> lock(dispatchMutex);
            return handleRequest(*request, client.number);
        }
        NORIX_HTTP_LOG() << client.number << "Failed to read request!";
        return std::move(std::get<Response>(result));
    };
    auto serve = [&](Connection& client) {
        if (client.pending && client.received.empty() && !waitForFirstBytes(client, limits, keepListening)) {
            // Silent through the deferred accept and the first wait: a client
            // that ran out of time, answered without taking a served place.
            Response response = keepListening.load() ? timedOutResponse() : stoppingResponse();
            writeAndClose(client.socket, client.number, serializeLogged(client.number, response));
            return;
        }
        // A waiting connection is read on as it is, and takes a served place
        // once its request is complete (the reader's call).
        if (client.reply.empty()) {
            Response response = answer(client, true);
            client.reply = serializeLogged(client.number, response);
        }
        writeAndClose(client.socket, client.number, client.reply);
    };
    Detail::HttpConnectionThreads threads(limits.maxConnections, limits.maxConnectionsPerPeer, serve);
    connectionThreads = &threads;
    // Connections are taken while any wait; the listening socket is polled
    // only once none does.
    bool mayWait = false;
    while (keepListening.load() && failures < 10) {
        if (mayWait) {
            Expected<bool, String> ready = m_listeningSocket->waitForRead(options.acceptTimeout);
            if (!ready) {
                NORIX_HTTP_LOG() << "listening socket failed to wait for a connection:" << ready.error();
                ++failures;
                continue;
            }
            if (!*ready) {
                threads.reapEnded();
                continue;
            }
        }
        Net::SocketAddress peerAddress;
        Expected<Optional<Net::TcpSocket>, String> accepted = m_listeningSocket->acceptFrom(peerAddress);
        if (!accepted) {
            NORIX_HTTP_LOG() << "listening socket failed to accept a connection:" << accepted.error();
            ++failures;
            mayWait = true;
            continue;
        }
        mayWait = !*accepted;
        if (mayWait) {
            continue;
        }
        failures = 0;
        Connection client{std::move(**accepted), connection++, {}, Clock::now(), {}, {}};
        if (peerAddress.isValid()) {
            NORIX_HTTP_LOG() << client.number << "Handling incoming connection from:" << describeAddress(peerAddress);
            if (Expected<String, String> host = peerAddress.toHumanReadableString()) {
                client.peer = host->toStdString();
            }
        } else {
            NORIX_HTTP_LOG() << client.number << "Handling incoming connection, unable to read peer address.";
        }
        // Clients send right after connecting (and accepting waits for their
        // first bytes): what has arrived is read at once, else the first
        // bytes get a moment's wait, but only while no one else is waiting
        // to be accepted.
        const bool readAll = readFirstBytes(client, *m_listeningSocket);
        if (!isWholeRequest(client.received)) {
            // Silent so far, only part of the head, or a body still to come:
            // such connections wait under a budget of their own and take a
            // served place only once their requests are complete, so clients
            // that say nothing, send a byte now and then or send a body slowly
            // cannot crowd out those whose requests are there.
            if (!threads.admitPending()) {
                Response response =
                    client.received.empty()
                        ? timedOutResponse()
                        : refusedResponse(client.number, Detail::HttpConnectionThreads::Admission::TooManyConnections);
                client.socket.setWriteTimeout(100);
                writeAndClose(client.socket, client.number, serializeLogged(client.number, response));
                continue;
            }
            client.pending = true;
        } else {
            Detail::HttpConnectionThreads::Admission admission = threads.admit(client.peer);
            if (admission != Detail::HttpConnectionThreads::Admission::Admitted) {
                // The reply is small enough for an empty send buffer, so a peer
                // that does not read cannot hold this thread.
                Response response = refusedResponse(client.number, admission);
                client.socket.setWriteTimeout(100);
                writeAndClose(client.socket, client.number, serializeLogged(client.number, response));
                continue;
            }
        }
        // A request that is already whole is answered here when its reply is
        // small; everything that would wait for the client goes to a thread.
        if (isWholeRequestWithoutBody(client.received)) {
            Response response = answer(client, false);
            client.reply = serializeLogged(client.number, response);
            if (client.reply.size() <= kInlineReplyBytes) {
                // Nothing follows the request: the close needs no drain.
                const bool inputEnded = readAll && client.received.find("\r\n\r\n") + 4 == client.received.size();
                writeInlineAndClose(client, inputEnded, limits.requestTimeoutMs);
                threads.release(client.peer);
                continue;
            }
        }
        // The threads wait on the client and write large replies: the
        // socket gets its bounds and sends small segments at once.
        client.socket.setNoDelay();
        client.socket.setWriteTimeout(limits.requestTimeoutMs);
        if (!threads.handOff(client)) {
            NORIX_HTTP_LOG() << client.number << "No thread for the connection: served on the accepting thread";
            serve(client);
            client.socket.close(0);
            threads.release(client);
        }
    }
    setState(State::Stopping);
    // In-flight connections end by their deadline, or within a quarter
    // second once the flag is cleared.
    threads.finish();
    NORIX_HTTP_LOG() << "Finished listening on" << describeAddress(address) << "| error counter =" << failures;
    // Failures still counted when serving ends (ten in a row, or a stop
    // while they were counted) make the result an error.
    bool tooMany = failures != 0;
    m_listeningSocket.reset();
    setState(State::Stopped);
    if (tooMany) {
        return Unexpected(String(u"Too many connection errors"));
    }
    return Net::Done{};
}

} // namespace Norix
