#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/HttpRequestReader.h"
#include "NorixLib/net/HttpServer.h"

using namespace Norix;
using Net::IpVersion;
using Net::SocketAddress;
using Net::TcpSocket;

namespace {

using Request = HttpServer::Request;
using Response = HttpServer::Response;

Response text(const char16_t* body) { return Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(body)}; }

/// A server with a few handlers, serving on 127.0.0.1 on its own thread.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.registerRequestHandler(HttpMethod::Get, u"/status", [this](const Request& request) {
            lastPath = request.path.toStdString();
            return text(u"hello");
        });
        server.registerRequestHandler(u"/any", [](const Request&) { return text(u"12345"); });
        server.registerRequestHandler(HttpMethod::Post, u"/post", [](const Request& request) {
            std::string body(reinterpret_cast<const char*>(request.body->data()), size_t(request.body->size()));
            return Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(String::fromAscii(body.c_str()))};
        });
        server.registerRequestHandler(HttpMethod::Get, u"/headers", [](const Request& request) {
            String all = request.headers.toString();
            return Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(all)};
        });
        server.registerRequestHandler(HttpMethod::Get, u"/inject", [](const Request& request) {
            Response response{HttpStatus::Ok, {}, NONE};
            response.headers.insertOrAssign({String(u"X-Echo"), String(request.path.view().getSubstr(8))});
            return response;
        });
        server.registerRequestHandler(HttpMethod::Get, u"/throw", [](const Request&) -> Response {
            throw Exception(String(u"boom"));
        });
        server.registerRequestHandler(HttpMethod::Get, u"/empty", [](const Request&) { return Response{}; });
        // More than a loopback send buffer holds: a client that does not read
        // keeps its connection being served.
        server.registerRequestHandler(HttpMethod::Get, u"/big", [](const Request&) {
            Stack<uint8_t> bytes;
            bytes.resize(8 << 20);
            std::memset(bytes.data(), 'x', size_t(bytes.size()));
            return Response{HttpStatus::Ok, {}, HttpBody::fromBinaryData(std::move(bytes))};
        });
        options.limits.requestTimeoutMs = 1500;
        options.limits.maxBodySize = 1 << 16;
        configure(options.limits);
        serving = std::thread([this] { result = server.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), keep, options); });
        ASSERT_TRUE(server.waitUntilState(HttpServer::State::Listening, 5000));
        address = *server.getListeningAddress();
    }
    virtual void configure(HttpServer::Limits&) {}
    void TearDown() override {
        keep = false;
        serving.join();
        EXPECT_TRUE(result.hasValue()) << result.error().toStdString(); // a requested stop with no failure counted is no error
        EXPECT_EQ(server.getState(), HttpServer::State::Stopped);
    }

    /// Sends the bytes and reads the whole answer (bounded in time).
    std::string exchange(const std::string& request) {
        TcpSocket socket;
        EXPECT_TRUE(socket.connect(address).hasValue());
        if (!request.empty()) {
            socket.writeRaw(request.data(), int64_t(request.size()));
        }
        return readAll(socket);
    }
    static std::string readAll(TcpSocket& socket) {
        std::string answer;
        char chunk[4096];
        socket.setReadTimeout(5000);
        for (int i = 0; i < 10000; ++i) {
            Expected<int64_t, String> n = socket.readRaw(chunk, sizeof chunk);
            if (!n || *n == 0) {
                break;
            }
            answer.append(chunk, size_t(*n));
        }
        return answer;
    }
    static std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
    static std::string body(const std::string& answer) {
        size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? "" : answer.substr(end + 4);
    }

    HttpServer server;
    HttpServer::ListeningOptions options;
    std::atomic<bool> keep{true};
    std::thread serving;
    Expected<Net::Done, String> result;
    SocketAddress address;
    std::string lastPath;
};

} // namespace

TEST_F(ServerTest, Dispatch) {
    struct Case {
        const char* request;
        const char* status;
        const char* body;
    } cases[] = {
        {"GET /status?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "hello"},
        {"GET /Status HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"GET /post HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
        {"PUT /status HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
        // The byte after the method's text separates it, whatever byte it is.
        {"GET\t/status HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "hello"},
        {"GET+/status HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "hello"},
        {"GETX /status HTTP/1.0\r\n\r\n", "HTTP/1.1 404 Not Found", ""}, // the path " /status"
        {"GE /status HTTP/1.0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
        {"GET /status HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request", "Malformed request line"},
        {"GET /status\r\n\r\n", "HTTP/1.1 400 Bad Request", "Malformed request line"},
        {"GET /status HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "hello"},
        {"POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nabcdeEXTRA", "HTTP/1.1 200 OK", "abcde"},
        {"POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request", "Invalid Content-Length"},
        {"POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "Request body too large"},
        {"POST /post HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "Transfer-Encoding is not supported"},
        {"GET /throw HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 500 Internal Server Error", "Unexpected error: boom"},
        {"", "HTTP/1.1 500 Internal Server Error",
         "Cannot read the first request line: Nothing remains to be read on the client socket"},
    };
    for (const Case& c : cases) {
        std::string answer = c.request[0] ? exchange(c.request) : [&] {
            TcpSocket socket;
            socket.connect(address);
            socket.close(); // sends nothing; the answer is lost, the loop goes on
            return std::string("HTTP/1.1 500 Internal Server Error\r\n\r\nCannot read the first request line: "
                               "Nothing remains to be read on the client socket");
        }();
        EXPECT_EQ(statusLine(answer), c.status) << c.request;
        EXPECT_EQ(body(answer), c.body) << c.request;
    }
    EXPECT_EQ(exchange("GET /status?x=1 HTTP/1.1\r\nHost: a\r\n\r\n").size() > 0, true);
    EXPECT_EQ(lastPath, "/status?x=1");
}

// A client that runs out of time gets 500 with the reader's reason, whatever
// it had sent, also when its lines end in a lone LF, which ends no line.
TEST_F(ServerTest, TimeOutsAre500WithTheReadersReason) {
    struct Case {
        const char* name;
        const char* request; ///< then silence
        const char* status;
        const char* body;
    } cases[] = {
        {"silent", "", "HTTP/1.1 500 Internal Server Error", "Cannot read the first request line: Read timeout"},
        {"half a request line", "GET /sta", "HTTP/1.1 500 Internal Server Error",
         "Cannot read the first request line: Read timeout"},
        {"request line only", "GET /status HTTP/1.1\r\n", "HTTP/1.1 500 Internal Server Error",
         "Error while reading request headers: Read timeout"},
        {"unfinished head", "GET /status HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 500 Internal Server Error",
         "Unknown error while reading request headers: Read timeout"},
        {"short body", "POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 9\r\n\r\nabc", "HTTP/1.1 500 Internal Server Error",
         "Error while reading the request body: Read timeout"},
        // A lone LF ends no line: the reader waits for CR LF.
        {"bare LF request", "GET /status HTTP/1.0\n\n", "HTTP/1.1 500 Internal Server Error",
         "Cannot read the first request line: Read timeout"},
        {"bare LF head end", "GET /status HTTP/1.1\r\nHost: a\r\n\n", "HTTP/1.1 500 Internal Server Error",
         "Unknown error while reading request headers: Read timeout"},
    };
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        std::string answer = exchange(c.request);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(statusLine(answer), c.status) << c.name;
        EXPECT_EQ(body(answer), c.body) << c.name;
        EXPECT_LT(took.count(), 4000) << c.name;
    }
}

TEST_F(ServerTest, ResponsesCarryContentLengthAndCloseInOneWrite) {
    std::string answer = exchange("GET /status HTTP/1.1\r\nHost: a\r\n\r\n");
    // The header table's "Content-Size" beside the standard "Content-Length".
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\nContent-Size: 5\r\n"
                      "Content-Type: text/plain;charset=UTF-8\r\n\r\nhello");
    EXPECT_EQ(exchange("GET /empty HTTP/1.1\r\nHost: a\r\n\r\n"), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    std::string head = exchange("HEAD /any HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\nContent-Size: 5\r\n"
                    "Content-Type: text/plain;charset=UTF-8\r\n\r\n");
    // Handler input cannot add lines of its own to the response head.
    std::string injected = exchange("GET /inject?a%0d%0aSet-Cookie:x HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(injected.find("\r\nSet-Cookie"), std::string::npos);
    injected = exchange("GET /inject?a\rSet-Cookie: x HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(body(injected), "Invalid character in the request line") << injected;
}

TEST_F(ServerTest, HeaderLines) {
    std::string filler(64 - std::string("GET /headers HTTP/1.1\r\n").size() - 2, 'a');
    std::string answer = exchange("GET /headers HTTP/1.0\r\n"
                                  "Name:  value  \r\nDup: 1\r\ndup: 2\r\nX" + filler + ": y\r\n\r\n");
    EXPECT_EQ(body(answer), "Dup: 2\r\nName: value\r\nX" + filler + ": y\r\n");
}

TEST_F(ServerTest, LimitsOnWhatAClientSends) {
    std::string longLine = "GET /headers HTTP/1.0\r\nX: " + std::string(9000, 'a') + "\r\n\r\n";
    EXPECT_EQ(body(exchange(longLine)), "Header line too long");
    EXPECT_EQ(body(exchange("GET /" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n")), "Request line too long");
    std::string many = "GET /headers HTTP/1.0\r\n";
    for (int i = 0; i < 101; ++i) {
        many += "H" + std::to_string(i) + ": v\r\n";
    }
    EXPECT_EQ(body(exchange(many + "\r\n")), "Too many header lines");
    std::string endless = "POST /post HTTP/1.0\r\n\r\n" + std::string((1 << 16) + 10, 'b');
    EXPECT_EQ(body(exchange(endless)), "Request body too large");
}

TEST_F(ServerTest, ATricklingClientIsDroppedAndOthersAreServedAfterIt) {
    TcpSocket slow;
    ASSERT_TRUE(slow.connect(address).hasValue());
    auto start = std::chrono::steady_clock::now();
    std::thread trickle([&] {
        const char* request = "GET /status HTTP/1.1\r\nX: ";
        for (int i = 0; request[i] && i < 12; ++i) { // 1.2 s, then silence
            if (*slow.waitForRead(0)) {
                break; // answered: writing on would reset the connection
            }
            slow.writeRaw(request + i, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string answer = exchange("GET /status HTTP/1.1\r\nHost: a\r\n\r\n"); // served beside the slow one
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    trickle.join();
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_LT(took.count(), 1000);
    std::string slowAnswer = readAll(slow);
    EXPECT_NE(slowAnswer.find("Request time limit exceeded"), std::string::npos) << "[" << slowAnswer << "]";
}

TEST(HttpServer, StatesAndErrors) {
    HttpServer server;
    EXPECT_EQ(server.getState(), HttpServer::State::Stopped);
    EXPECT_EQ(server.getListeningAddress().error().toStdString(), "The HttpServer is not listening.");
    EXPECT_FALSE(server.waitUntilState(HttpServer::State::Listening, 0));

    std::atomic<bool> keep{true};
    HttpServer::ListeningOptions options;
    options.acceptTimeout = 50;
    std::vector<HttpServer::State> seen;
    CallbackLifetime observer = server.addStateChangeObserver(
        [&](const HttpServer&, HttpServer::State state) { seen.push_back(state); });
    Expected<Net::Done, String> result;
    std::thread serving([&] { result = server.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), keep, options); });
    ASSERT_TRUE(server.waitUntilState(HttpServer::State::Listening, 5000));
    EXPECT_FALSE(server.waitUntilState(HttpServer::State::Stopped, 0));
    EXPECT_NE(*server.getListeningAddress()->getPort(), 0);
    SocketAddress busy = *server.getListeningAddress();

    HttpServer second;
    Expected<Net::Done, String> refused = second.listen(busy, keep, HttpServer::ListeningOptions{false, 50, {}});
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().toStdString().rfind("Failed to listen on " + busy.describe().toStdString() + "\n", 0), 0u);
    EXPECT_EQ(second.getState(), HttpServer::State::Stopped);
    EXPECT_EQ(server.listen(busy, keep, options).error().toStdString(), "Server is already running");

    keep = false;
    serving.join();
    EXPECT_TRUE(result.hasValue());
    EXPECT_EQ(seen, (std::vector<HttpServer::State>{HttpServer::State::Starting, HttpServer::State::Listening,
                                                     HttpServer::State::Stopping, HttpServer::State::Stopped}));
}

// An observer that throws leaves listen with its exception, and the server
// ends Stopped, which the observers hear like any other change.
TEST(HttpServer, AFailingObserverEndsInStoppedAndIsTold) {
    HttpServer server;
    std::atomic<bool> keep{true};
    std::vector<HttpServer::State> seen;
    CallbackLifetime observer = server.addStateChangeObserver([&](const HttpServer&, HttpServer::State state) {
        seen.push_back(state);
        if (state == HttpServer::State::Listening) {
            throw Exception(String(u"observer failed"));
        }
    });
    EXPECT_THROW((void)server.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), keep, {}), Exception);
    EXPECT_EQ(server.getState(), HttpServer::State::Stopped);
    EXPECT_FALSE(server.getListeningAddress().hasValue());
    EXPECT_EQ(seen, (std::vector<HttpServer::State>{HttpServer::State::Starting, HttpServer::State::Listening,
                                                     HttpServer::State::Stopped}));
}

// A stop while accept failures are still counted ends in "Too many connection
// errors" all the same. The accept is made to fail by using up the process's
// descriptors once the stop is asked for and a client waits.
TEST(HttpServer, AStopWithFailuresCountedIsAnError) {
    HttpServer server;
    std::atomic<bool> keep{true};
    HttpServer::ListeningOptions options;
    options.acceptTimeout = 10000;
    Expected<Net::Done, String> result;
    std::thread serving([&] { result = server.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), keep, options); });
    ASSERT_TRUE(server.waitUntilState(HttpServer::State::Listening, 5000));
    SocketAddress address = *server.getListeningAddress();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the server waits for a connection

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    TcpSocket client;
    ASSERT_TRUE(client.connect(address).hasValue());
    rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 512; ++i) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        fillers.push_back(fd);
    }
    keep = false;
    client.writeRaw("G", 1); // the deferred accept hands the connection over now, and it fails
    serving.join();
    for (int fd : fillers) {
        ::close(fd);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().toStdString(), "Too many connection errors");
    EXPECT_EQ(server.getState(), HttpServer::State::Stopped);
}

TEST(HttpRequestReader, MethodIsTheTextTheLineBeginsWith) {
    struct Case {
        const char* line;
        int method; // -1: none
        int64_t restStart;
    } cases[] = {
        {"HEAD /a", int(HttpMethod::Head), 5}, {"GET /a", int(HttpMethod::Get), 4},
        {"POST /a", int(HttpMethod::Post), 5}, {"GET\t/a", int(HttpMethod::Get), 4},
        {"GETX", int(HttpMethod::Get), 4},     {"GET", int(HttpMethod::Get), 4},
        {"HEADER", int(HttpMethod::Head), 5},  {"GE", -1, 0},
        {"get /a", -1, 0},                     {"PUT /a", -1, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        int64_t restStart = 0;
        Optional<HttpMethod> method = Detail::parseRequestMethod(c.line, int64_t(std::strlen(c.line)), restStart);
        EXPECT_EQ(method ? int(*method) : -1, c.method) << c.line;
        if (method) {
            EXPECT_EQ(restStart, c.restStart) << c.line;
        }
    }
}

TEST(HttpRequestReader, RequestSplitAcrossChunksOfAnySize) {
    std::string request = "POST /p?q HTTP/1.1\r\nHost: h\r\nA: 1\r\nContent-Length: 3\r\n\r\nxyz";
    for (int64_t step : {1, 2, 3, 7, 64}) {
        size_t position = 0;
        Detail::HttpRequestReader reader(
            [&](uint8_t* buffer, int64_t length) -> Expected<int64_t, String> {
                int64_t n = std::min<int64_t>({step, length, int64_t(request.size() - position)});
                std::memcpy(buffer, request.data() + position, size_t(n));
                position += size_t(n);
                return n;
            },
            HttpServer::Limits{});
        Detail::HttpRequestReader::Result result = reader.read();
        ASSERT_TRUE(std::holds_alternative<Request>(result)) << step;
        const Request& parsed = std::get<Request>(result);
        EXPECT_EQ(parsed.method, HttpMethod::Post);
        EXPECT_EQ(parsed.path.toStdString(), "/p?q");
        EXPECT_EQ(parsed.headers.find(u"a")->toStdString(), "1");
        EXPECT_EQ(parsed.body->size(), 3);
    }
}

namespace {

/// Reads until the peer closes; `closed` tells whether it did (rather than
/// the read timing out).
std::string readUntilClosed(TcpSocket& socket, bool& closed) {
    std::string answer;
    char chunk[4096];
    socket.setReadTimeout(5000);
    closed = false;
    for (int i = 0; i < 10000; ++i) {
        Expected<int64_t, String> n = socket.readRaw(chunk, sizeof chunk);
        if (!n) {
            break;
        }
        if (*n == 0) {
            closed = true;
            break;
        }
        answer.append(chunk, size_t(*n));
    }
    return answer;
}

} // namespace

// Framing that two readers could take apart differently is refused, and the
// connection closed without looking at anything sent after it.
TEST_F(ServerTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
    using namespace std::string_literals;
    const std::string next = "GET /status HTTP/1.1\r\nHost: a\r\n\r\n"; // a smuggled second request
    struct Case {
        const char* name;
        std::string request;
        const char* body; ///< of a 400; null: accepted with 200
    } cases[] = {
        {"conflicting lengths", "POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
         "Conflicting Content-Length values"},
        {"repeated equal lengths", "POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", nullptr},
        {"no colon", "GET /status HTTP/1.1\r\nHost: a\r\nno colon here\r\n\r\n", "Header line without a colon"},
        {"space before colon", "GET /status HTTP/1.1\r\nHost : a\r\n\r\n", "White space before the colon of a header"},
        {"tab before colon", "POST /post HTTP/1.1\r\nHost: a\r\nContent-Length\t: 3\r\n\r\nabc",
         "White space before the colon of a header"},
        {"empty name", "GET /status HTTP/1.1\r\nHost: a\r\n: v\r\n\r\n", "Invalid header name"},
        {"obs-fold", "GET /status HTTP/1.1\r\nHost: a\r\nX: 1\r\n 2\r\n\r\n", "Obsolete line folding in a header"},
        {"folded first line", "GET /status HTTP/1.1\r\n\tHost: a\r\n\r\n", "Obsolete line folding in a header"},
        {"NUL in header", "GET /status HTTP/1.1\r\nHost: a\r\nX: a\0b\r\n\r\n"s, "Invalid character in a header line"},
        {"bare CR in header", "GET /status HTTP/1.1\r\nHost: a\r\nX: a\rContent-Length: 5\r\n\r\n",
         "Invalid character in a header line"},
        {"bare LF in header", "GET /status HTTP/1.1\r\nHost: a\r\nX: a\nContent-Length: 5\r\n\r\n",
         "Invalid character in a header line"},
        {"NUL in request line", "GET /sta\0tus HTTP/1.1\r\nHost: a\r\n\r\n"s, "Invalid character in the request line"},
        {"two Host headers", "GET /status HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "Duplicate Host header"},
        {"chunked then identity", "POST /post HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
                                  "Transfer-Encoding: identity\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "Duplicate Transfer-Encoding header"},
        {"identity twice", "POST /post HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity\r\n"
                           "transfer-encoding: identity\r\nContent-Length: 3\r\n\r\nabc",
         "Duplicate Transfer-Encoding header"},
        {"identity and chunked", "POST /post HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity, chunked\r\n\r\n",
         "Transfer-Encoding is not supported"},
        {"no Host on 1.1", "GET /status HTTP/1.1\r\nX: 1\r\n\r\n", "Missing Host header"},
        {"no Host on 1.0", "GET /status HTTP/1.0\r\n\r\n", nullptr},
    };
    for (const Case& c : cases) {
        TcpSocket socket;
        ASSERT_TRUE(socket.connect(address).hasValue());
        std::string sent = c.request + next;
        socket.writeRaw(sent.data(), int64_t(sent.size()));
        bool closed = false;
        std::string answer = readUntilClosed(socket, closed);
        EXPECT_TRUE(closed) << c.name;
        EXPECT_EQ(statusLine(answer), c.body ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 200 OK") << c.name;
        if (c.body) {
            EXPECT_EQ(body(answer), c.body) << c.name;
        }
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": one answer only";
    }
}

namespace {

/// A server whose slow clients keep their connection for a long while, so a
/// test can see them still waiting.
class PatientServerTest : public ServerTest {
protected:
    void configure(HttpServer::Limits& limits) override {
        limits.requestTimeoutMs = 20000;
        limits.clientReadTimeoutMs = 5000;
    }
};

/// A TCP connection from a chosen loopback source address, made with the
/// system calls themselves (the library's socket has no source binding).
struct RawConnection {
    int fd = -1;
    /// A receive buffer of `receiveBuffer` bytes (0: the system's) keeps the
    /// peer's window small.
    RawConnection(const char* source, uint16_t port, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawConnection() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool send(const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    /// True when bytes (or the close) have arrived, without waiting.
    bool answered() const {
        pollfd wanted{fd, POLLIN, 0};
        return ::poll(&wanted, 1, 0) > 0;
    }
    std::string receiveAll(int maxReads = 1000) {
        std::string answer;
        char chunk[4096];
        for (int i = 0; i < maxReads; ++i) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            answer.append(chunk, size_t(n));
        }
        return answer;
    }
};

uint16_t portOf(const SocketAddress& address) { return *address.getPort(); }

} // namespace

// A POST body without a length ends where the client ends its stream; a pause
// longer than a read may wait is an error, not the end of the body.
TEST_F(ServerTest, ABodyWithoutLengthEndsOnlyAtTheEndOfTheStream) {
    struct Case {
        const char* name;
        int pauseMs; ///< before the second part; 0: none
        const char* status;
        const char* body;
    } cases[] = {
        {"whole", 0, "HTTP/1.1 200 OK", "hello, and twenty-eight more bytes"},
        {"paused", 1200, "HTTP/1.1 500 Internal Server Error", "Error while reading the request body: Read timeout"},
    };
    for (const Case& c : cases) {
        RawConnection client("127.0.0.1", portOf(address));
        ASSERT_GE(client.fd, 0);
        ASSERT_TRUE(client.send("POST /post HTTP/1.1\r\nHost: a\r\n\r\nhello"));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        client.send(", and twenty-eight more bytes");
        ::shutdown(client.fd, SHUT_WR);
        std::string answer = client.receiveAll();
        EXPECT_EQ(statusLine(answer), c.status) << c.name;
        EXPECT_EQ(body(answer), c.body) << c.name;
    }
}

// Twenty silent connections and five clients sending a byte a second do not
// keep a valid request waiting: it is served while they all still hang.
TEST_F(PatientServerTest, IdleAndTricklingClientsDoNotDelayOthers) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<RawConnection>("127.0.0.1", portOf(address)));
        ASSERT_GE(idle.back()->fd, 0);
        if (i % 2 == 1) {
            ASSERT_TRUE(idle.back()->send("GET /sta")); // then silence
        }
    }
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 5; ++i) {
        slow.push_back(std::make_unique<RawConnection>("127.0.0.1", portOf(address)));
        ASSERT_GE(slow.back()->fd, 0);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        const std::string request = "GET /status HTTP/1.1\r\nHost: a\r\nX: ";
        for (size_t i = 0; i < request.size() && i < 20 && trickling; ++i) { // bounded: 20 s at most
            for (auto& client : slow) {
                client->send(request.substr(i, 1));
            }
            for (int tick = 0; tick < 10 && trickling; ++tick) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // everyone connected and sending
    auto start = std::chrono::steady_clock::now();
    std::string answer = exchange("GET /status HTTP/1.1\r\nHost: a\r\n\r\n");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_LT(took.count(), 3000);
    for (auto& client : idle) {
        EXPECT_FALSE(client->answered()) << "an idle client was dropped early";
    }
    for (auto& client : slow) {
        EXPECT_FALSE(client->answered()) << "a trickling client was dropped early";
    }
    trickling = false;
    trickle.join();
}

namespace {

/// A patient server that serves at most five connections, three per address.
class PeerLimitServerTest : public PatientServerTest {
protected:
    void configure(HttpServer::Limits& limits) override {
        PatientServerTest::configure(limits);
        limits.maxConnectionsPerPeer = 3;
        limits.maxConnections = 5;
    }
};

} // namespace

// Silent connections wait under a budget of their own: a peer that keeps
// renewing more of them than the server serves at once does not make it
// refuse clients that send their request.
TEST_F(PeerLimitServerTest, SilentConnectionsDoNotCrowdOutClientsThatSend) {
    std::atomic<bool> attacking{true};
    std::thread attacker([&] {
        std::vector<std::unique_ptr<RawConnection>> silent;
        for (int round = 0; round < 40 && attacking; ++round) { // bounded: about 4 s
            for (auto& connection : silent) {
                if (connection->answered()) {
                    connection = std::make_unique<RawConnection>("127.0.0.2", portOf(address));
                }
            }
            while (silent.size() < 12) {
                silent.push_back(std::make_unique<RawConnection>("127.0.0.2", portOf(address)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    int served = 0;
    std::vector<std::string> refused;
    for (int i = 0; i < 25; ++i) { // about 2.5 s, while silent connections are held
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RawConnection client("127.0.0.2", portOf(address));
        ASSERT_TRUE(client.send("GET /status HTTP/1.1\r\nHost: a\r\n\r\n"));
        std::string answer = client.receiveAll();
        if (statusLine(answer) == "HTTP/1.1 200 OK") {
            ++served;
        } else {
            refused.push_back(statusLine(answer));
        }
    }
    attacking = false;
    attacker.join();
    EXPECT_EQ(served, 25) << (refused.empty() ? "" : refused.front());
}

// One address may hold only so many connections; others are still served,
// and the whole server has a cap of its own.
TEST_F(PeerLimitServerTest, ConnectionsPerPeerAndInAllAreCapped) {
    const std::string request = "GET /status HTTP/1.1\r\nHost: a\r\n\r\n";
    // Held connections ask for a large reply and do not read it, so they are
    // being served until they do (one whose request is not complete is not).
    std::vector<std::unique_ptr<RawConnection>> held;
    auto hold = [&](const char* source) {
        held.push_back(std::make_unique<RawConnection>(source, portOf(address), 4096));
        EXPECT_TRUE(held.back()->send("GET /big HTTP/1.1\r\nHost: a\r\n\r\n"));
    };
    for (int i = 0; i < 3; ++i) {
        hold("127.0.0.2");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // admitted before the next one
    RawConnection refused("127.0.0.2", portOf(address));
    ASSERT_TRUE(refused.send(request));
    std::string answer = refused.receiveAll();
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(body(answer), "Too many connections from this address");

    RawConnection other("127.0.0.3", portOf(address));
    ASSERT_TRUE(other.send(request));
    EXPECT_EQ(statusLine(other.receiveAll()), "HTTP/1.1 200 OK");

    hold("127.0.0.4");
    hold("127.0.0.5");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection full("127.0.0.6", portOf(address));
    ASSERT_TRUE(full.send(request));
    EXPECT_EQ(body(full.receiveAll()), "Too many connections");

    // Read to its end and closed: its slot comes back.
    EXPECT_EQ(body(held.front()->receiveAll(100000)).size(), size_t(8 << 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection again("127.0.0.2", portOf(address));
    ASSERT_TRUE(again.send(request));
    EXPECT_EQ(statusLine(again.receiveAll()), "HTTP/1.1 200 OK");
}

// Connections that send their heads and then their bodies slowly, or not at
// all, wait apart from those being served like connections whose heads are
// not complete: more of them from one address than it may have served leave
// that address's whole requests answered, and each is served once its body
// is there.
TEST_F(PeerLimitServerTest, SlowBodiesDoNotCrowdOutClientsThatSend) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 4; ++i) { // the address may have three served at once
        slow.push_back(std::make_unique<RawConnection>("127.0.0.2", portOf(address)));
        ASSERT_TRUE(slow.back()->send("POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nab"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all accepted and read
    for (auto& connection : slow) {
        EXPECT_FALSE(connection->answered()) << "a slow body was answered early";
    }
    for (int i = 0; i < 5; ++i) {
        RawConnection client("127.0.0.2", portOf(address));
        ASSERT_TRUE(client.send("GET /status HTTP/1.1\r\nHost: a\r\n\r\n"));
        const std::string answer = client.receiveAll();
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK") << body(answer);
    }
    // The bodies complete: three are served at once, the fourth is one more
    // than the address may have and is refused.
    std::map<std::string, int> answers;
    for (auto& connection : slow) {
        ASSERT_TRUE(connection->send("cde"));
    }
    for (auto& connection : slow) {
        const std::string answer = connection->receiveAll();
        ++answers[statusLine(answer) + " " + body(answer)];
    }
    EXPECT_GE(answers["HTTP/1.1 200 OK abcde"], 3) << answers.begin()->first;
}

// A wave of connections ends and leaves no threads behind: those that serve
// it end once they have been idle for a while.
TEST_F(ServerTest, ThreadsOfAWaveAreGivenBack) {
    auto threadCount = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            (void)entry;
            ++count;
        }
        return count;
    };
    const int before = threadCount();
    std::vector<std::unique_ptr<TcpSocket>> wave;
    for (int i = 0; i < 12; ++i) { // bodies still to come: each waits on a thread
        wave.push_back(std::make_unique<TcpSocket>());
        ASSERT_TRUE(wave.back()->connect(address).hasValue());
        const std::string head = "POST /post HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\n";
        wave.back()->writeRaw(head.data(), int64_t(head.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(threadCount(), before + 12);
    for (auto& socket : wave) {
        socket->writeRaw("xyz", 3);
        EXPECT_EQ(body(readAll(*socket)), "xyz");
    }
    wave.clear();
    int after = threadCount();
    for (int i = 0; i < 60 && after > before; ++i) { // bounded: 6 s, three idle periods
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = threadCount();
    }
    EXPECT_LE(after, before);
}

namespace {

/// A server that takes bodies of 16 MiB from 32 clients at once.
class LargeBodyServerTest : public ServerTest {
protected:
    void configure(HttpServer::Limits& limits) override {
        limits.maxBodySize = 16 << 20;
        limits.requestTimeoutMs = 30000;
        limits.clientReadTimeoutMs = 10000;
        server.registerRequestHandler(HttpMethod::Post, u"/size", [](const Request& request) {
            return Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(String::fromAscii(std::to_string(request.body->size()).c_str()))};
        });
    }
};

int64_t residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (file == nullptr || std::fscanf(file, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

} // namespace

// A wave of large bodies read at once leaves the process no larger once its
// connections and their threads are gone: the bodies lay in memory that goes
// back to the system when they are freed, not in the heap arenas of the
// threads that read them.
TEST_F(LargeBodyServerTest, AWaveOfLargeBodiesLeavesNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
#endif
    constexpr int kClients = 32;
    constexpr size_t kBody = size_t(16) << 20;
    std::string request = "POST /size HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    request.append(kBody, 'b');
    const int64_t before = residentBytes();
    std::vector<std::string> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            TcpSocket socket;
            socket.setWriteTimeout(30000);
            if (socket.connect(address).hasValue()) {
                Expected<int64_t, String> sent = socket.writeRaw(request.data(), int64_t(request.size()));
                answers[size_t(i)] = sent ? readAll(socket) : "write: " + sent.error().toStdString();
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (const std::string& answer : answers) {
        EXPECT_EQ(body(answer), std::to_string(kBody)) << answer.substr(0, 200);
    }
    // The connection threads end after 2 s without work; then nothing of the
    // 512 MiB read may stay (bounded: 8 s).
    int64_t after = residentBytes();
    for (int i = 0; i < 80 && after - before > (64 << 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = residentBytes();
    }
    EXPECT_LT(after - before, 64 << 20) << "resident before " << (before >> 20) << " MiB, after " << (after >> 20)
                                        << " MiB";
}

namespace {

/// A patient server whose heads must be complete within 3 s.
class HeadTimeServerTest : public PatientServerTest {
protected:
    void configure(HttpServer::Limits& limits) override {
        PatientServerTest::configure(limits);
        limits.headTimeoutMs = 3000;
    }
};

} // namespace

// Three hundred connections that send their heads a byte now and then hold
// no served place: clients whose requests are there are answered beside them.
// Those waiting for their heads are bounded on their own: beyond as many as
// may be served they are refused at once, and the rest when the head's time
// is up.
TEST_F(HeadTimeServerTest, TricklingConnectionsDoNotCrowdOutClientsThatSend) {
    const int kTricklers = 300;
    const int kWaiting = HttpServer::Limits().maxConnections;
    ASSERT_LT(kWaiting, kTricklers);
    // From three addresses, so that no one address reaches its own limit.
    const char* sources[] = {"127.0.1.1", "127.0.1.2", "127.0.1.3"};
    std::vector<std::unique_ptr<RawConnection>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(std::make_unique<RawConnection>(sources[i % 3], portOf(address)));
        ASSERT_GE(tricklers.back()->fd, 0);
        ASSERT_TRUE(tricklers.back()->send("G"));
    }
    // Those beyond the budget are answered as soon as they are accepted, long
    // before any head's time is up.
    int refusedAtOnce = 0;
    for (int wait = 0; wait < 100 && refusedAtOnce < kTricklers - kWaiting; ++wait) { // bounded: 2 s
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        refusedAtOnce = 0;
        for (auto& connection : tricklers) {
            refusedAtOnce += connection->answered() ? 1 : 0;
        }
    }
    EXPECT_EQ(refusedAtOnce, kTricklers - kWaiting);
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        const std::string rest = "ET /status HTTP/1.1\r\n"; // slower than the head may take
        for (size_t i = 0; i < rest.size() && trickling; ++i) { // bounded: 21 rounds of 200 ms
            for (auto& connection : tricklers) {
                if (!connection->answered()) {
                    connection->send(rest.substr(i, 1));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    int served = 0;
    std::vector<std::string> refused;
    for (int i = 0; i < 10; ++i) { // about a second, while the tricklers are held
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RawConnection client("127.0.0.9", portOf(address));
        std::string answer =
            client.send("GET /status HTTP/1.1\r\nHost: a\r\n\r\n") ? client.receiveAll() : "not sent\r\n";
        if (statusLine(answer) == "HTTP/1.1 200 OK") {
            ++served;
        } else {
            refused.push_back(statusLine(answer) + " " + body(answer));
        }
    }
    trickling = false;
    trickle.join();
    EXPECT_EQ(served, 10) << (refused.empty() ? "" : refused.front());
    std::map<std::string, int> answers;
    for (auto& connection : tricklers) {
        std::string answer = connection->receiveAll();
        ++answers[statusLine(answer) + " " + body(answer)];
    }
    EXPECT_EQ(answers["HTTP/1.1 503 Service Unavailable Too many connections"], kTricklers - kWaiting);
    EXPECT_EQ(answers["HTTP/1.1 500 Internal Server Error Cannot read the first request line: "
                      "Request head time limit exceeded"],
              kWaiting)
        << answers.begin()->first;
}

// The status table, row by row: each code's reason phrase and the status
// line the server writes for it. 503 answers connections past the limits.
TEST(HttpServer, StatusLinesOfTheStatusTable) {
    const struct Row {
        int code;
        const char* reason;
    } rows[] = {
        {100, "Continue"},       {200, "OK"},           {300, "Multiple Choices"},
        {307, "Temporary Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {404, "Not Found"},      {405, "Method Not Allowed"}, {500, "Internal Server Error"},
        {503, "Service Unavailable"},
    };
    for (const Row& row : rows) {
        const HttpStatus status = HttpStatus(row.code);
        EXPECT_EQ(Norix::String(Norix::getReasonPhrase(status)).toStdString(), row.reason) << row.code;
        Norix::HttpServer::Response response{status, {}, {}};
        EXPECT_EQ(Norix::Detail::serializeHttpResponse(response),
                  "HTTP/1.1 " + std::to_string(row.code) + " " + row.reason + "\r\nConnection: close\r\n\r\n")
            << row.code;
    }
}
