#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/net/HttpBodyBuffer.h"
#include "NorixLib/net/HttpClient.h"
#include "NorixLib/net/HttpResponseHead.h"
#include "NorixLib/net/HttpServer.h"

using namespace Norix;
using Net::IpVersion;
using Net::SocketAddress;
using Net::TcpSocket;

namespace {

using Request = HttpServer::Request;
using Response = HttpServer::Response;

std::string readAll(IHttpInputStream& stream) {
    std::string bytes;
    char chunk[1024];
    for (int64_t n; (n = stream.read(chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Echoes what arrived: the target, the user agent and the content type.
        server.registerRequestHandler(u"/echo", [](const Request& request) {
            String text = request.path + u"|" + *request.headers.find(u"User-Agent") + u"|";
            if (const String* type = request.headers.find(u"Content-Type")) {
                text << *type;
            }
            text << u"|";
            if (request.body) {
                text << String::fromAscii(reinterpret_cast<const char*>(request.body->data()), request.body->size());
            }
            Response response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(text)};
            response.headers.insertOrAssign({String(u"ETag"), String(u"\"v1\"")});
            return response;
        });
        server.registerRequestHandler(u"/my%20file/x", [](const Request& request) {
            return Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(request.path + u"|" + *request.headers.find(u"User-Agent") + u"||")};
        });
        server.registerRequestHandler(HttpMethod::Post, u"/raw", [](const Request& request) {
            return Response{HttpStatus::Ok, {}, HttpBody::fromBinaryData(Stack<uint8_t>(*request.body))};
        });
        server.registerRequestHandler(HttpMethod::Post, u"/fail", [](const Request&) {
            return Response{HttpStatus::InternalServerError, {}, HttpBody::fromTextPlain(u"broken\r\nhere")};
        });
        serving = std::thread([this] { server.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), keep, {}); });
        ASSERT_TRUE(server.waitUntilState(HttpServer::State::Listening, 5000));
        base = String(u"http://127.0.0.1:") + Net::Detail::formatUInt16(*server.getListeningAddress()->getPort());
    }
    void TearDown() override {
        keep = false;
        serving.join();
    }

    HttpServer server;
    std::atomic<bool> keep{true};
    std::thread serving;
    String base;
};

} // namespace

TEST_F(ClientTest, GetAndHead) {
    // Path parts are percent-encoded one by one; the query goes out as given.
    AutoPtr<IHttpInputStream> encoded = makeHttpRequest(base + u"/my file/x?a=b&c=%41", HttpMethod::Get, {}, 5000);
    EXPECT_EQ(encoded->getStatusCode(), 200);
    EXPECT_EQ(readAll(*encoded), "/my%20file/x?a=b&c=%41|PellamIrrin||");
    EXPECT_TRUE(encoded->eofImpl());

    AutoPtr<IHttpInputStream> direct = makeHttpRequest(base + u"/echo?q=1", HttpMethod::Get,
                                                       HttpHeaderPack{{String(u"user-agent"), String(u"Tester")}}, 5000);
    EXPECT_EQ(readAll(*direct), "/echo?q=1|Tester||");
    EXPECT_EQ(*direct->getContentLength(), 18);
    EXPECT_EQ(direct->getETag()->toStdString(), "\"v1\"");

    // Bytes that would end or split the request line are percent-encoded
    // in the query; a header holding a line break is never sent.
    AutoPtr<IHttpInputStream> spaced = makeHttpRequest(base + u"/echo?a b", HttpMethod::Get, {}, 5000);
    EXPECT_EQ(readAll(*spaced), "/echo?a%20b|PellamIrrin||");
    try {
        makeHttpRequest(base + u"/echo", HttpMethod::Get,
                        HttpHeaderPack{{String(u"X-Test"), String(u"a\r\nX-Injected: 1")}}, 5000);
        FAIL() << "a header with a line break was sent";
    } catch (const Exception& error) {
        EXPECT_EQ(exceptionToString(error).toStdString(), "Header X-Test holds a line break");
    }

    AutoPtr<IHttpInputStream> missing = makeHttpRequest(base + u"/none", HttpMethod::Get, {}, 5000);
    EXPECT_EQ(missing->getStatusCode(), 404); // an answer, not a failure
    EXPECT_FALSE(missing->getETag().hasValue());

    // Another protocol with its port is an HTTP request all the same.
    const String port = Net::Detail::formatUInt16(*server.getListeningAddress()->getPort());
    for (const char16_t* protocol : {u"gopher", u"FTP"}) {
        AutoPtr<IHttpInputStream> other =
            makeHttpRequest(String(protocol) + u"://127.0.0.1:" + port + u"/echo", HttpMethod::Get, {}, 5000);
        EXPECT_EQ(other->getStatusCode(), 200);
        EXPECT_EQ(readAll(*other), "/echo|PellamIrrin||");
    }

    AutoPtr<IHttpInputStream> head = makeHttpRequest(base + u"/echo", HttpMethod::Head, {}, 5000);
    EXPECT_EQ(head->getStatusCode(), 200);
    EXPECT_EQ(readAll(*head), "");
}

TEST_F(ClientTest, Post) {
    Expected<String, String> echoed =
        makeHttpRequestPOST(base + u"/echo", HttpBody::fromTextPlain(u"hi"),
                            HttpHeaderPack{{String(u"Content-Type"), String(u"x/y")}}, 5000);
    ASSERT_TRUE(echoed.hasValue()) << echoed.error().toStdString();
    EXPECT_EQ(echoed->toStdString(), "/echo|PellamIrrin|text/plain;charset=UTF-8|hi");
    Expected<String, String> kept = makeHttpRequestPOST(
        base + u"/echo", HttpBody(Stack<uint8_t>(), String()), HttpHeaderPack{{String(u"Content-Type"), String(u"x/y")}}, 5000);
    EXPECT_EQ(kept->toStdString(), "/echo|PellamIrrin|x/y|");

    // An error status is an answer like any other: its text is the result.
    Expected<String, String> failed = makeHttpRequestPOST(base + u"/fail", HttpBody::fromTextPlain(u"x"), {}, 5000);
    ASSERT_TRUE(failed.hasValue()) << failed.error().toStdString();
    EXPECT_EQ(failed->toStdString(), "broken\nhere");
    Expected<String, String> missing = makeHttpRequestPOST(base + u"/none", HttpBody::fromTextPlain(u"x"), {}, 5000);
    ASSERT_TRUE(missing.hasValue()) << missing.error().toStdString();
    EXPECT_EQ(missing->toStdString(), "");
}

// A POST answer is read as UTF-8 text: its byte-order mark is not part of
// the text, a UTF-16 one is refused, and a NUL does not end the text.
TEST_F(ClientTest, PostAnswersAreUtf8TextWithoutTheirByteOrderMark) {
    struct Case {
        const char* name;
        std::string answer;    ///< the bytes the server sends
        std::string text;      ///< the result, or
        const char* error;     ///< the error it gives instead
    } cases[] = {
        {"mark", "\xEF\xBB\xBFhello\r\n", "hello\n", nullptr},
        {"mark alone", "\xEF\xBB\xBF", "", nullptr},
        {"no mark", "h\xC3\xA9", "h\xC3\xA9", nullptr},
        {"one byte", "x", "x", nullptr},
        {"NUL", std::string("a\0b", 3), std::string("a\0b", 3), nullptr},
        {"UTF-16 mark", std::string("\xFF\xFEh\0", 4), "",
         "Encoding of binary data (UTF-16 Little Endian) does not match specified encoding."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack<uint8_t> bytes;
        bytes.resize(int32_t(c.answer.size()));
        std::memcpy(bytes.data(), c.answer.data(), c.answer.size());
        Expected<String, String> posted =
            makeHttpRequestPOST(base + u"/raw", HttpBody::fromBinaryData(std::move(bytes)), {}, 5000);
        if (c.error != nullptr) {
            ASSERT_FALSE(posted.hasValue());
            EXPECT_EQ(posted.error().toStdString(), c.error);
        } else {
            ASSERT_TRUE(posted.hasValue()) << posted.error().toStdString();
            EXPECT_EQ(posted->toStdString(), c.text);
        }
    }
}

TEST_F(ClientTest, TheResponseIsABinaryStreamOfTheIoLayer) {
    AutoPtr<IHttpInputStream> stream = makeHttpRequest(base + u"/echo", HttpMethod::Get, {}, 5000);
    Io::BinaryInputStream& in = *stream;
    char start[6];
    Io::readRequired(in, start, 6);
    EXPECT_EQ(std::string(start, 6), "/echo|");
    Io::ArrayOutputStream rest;
    EXPECT_EQ(Io::forwardStreamTo(in, rest), 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest.data().data()), 13), "PellamIrrin||");
    EXPECT_TRUE(in.eof());
}

TEST(HttpClient, ARefusedConnectionNamesTheServerAndPort) {
    // A port that was just bound and released: nothing listens there.
    TcpSocket probe;
    ASSERT_TRUE(probe.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
    const String port = Net::Detail::formatUInt16(*probe.getAddress()->getPort());
    probe.close();
    const String url = String(u"http://127.0.0.1:") + port + u"/x";
    const std::string expected = "Failed to connect to server '127.0.0.1' on port " + port.toStdString() + "\nError: ";
    try {
        makeHttpRequest(url, HttpMethod::Get, {}, 2000);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(exceptionToString(error).toStdString().rfind(expected, 0), 0u) << exceptionToString(error).toStdString();
    }
    Expected<String, String> posted = makeHttpRequestPOST(url, HttpBody::fromTextPlain(u"x"), {}, 2000);
    ASSERT_FALSE(posted.hasValue());
    EXPECT_EQ(posted.error().toStdString().rfind(expected, 0), 0u) << posted.error().toStdString();
}

TEST(HttpClient, Failures) {
    try {
        makeHttpRequest(String(u"gopher://host/x"), HttpMethod::Get, {}, 1000);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(exceptionToString(error).toStdString(), "URL malformed: gopher://host/x");
    }
    EXPECT_EQ(makeHttpRequestPOST(String(u"nonsense"), HttpBody(), {}, 1000).error().toStdString(),
              "URL malformed: nonsense");
    // A password in the URL is never shown.
    EXPECT_EQ(makeHttpRequestPOST(String(u"http://alice:S3cretPW@host:port/x"), HttpBody(), {}, 1000).error().toStdString(),
              "URL malformed: http://alice:***@host:port/x");
    EXPECT_EQ(makeHttpRequestPOST(String(u"http://alice:S3cretPW@127.0.0.1:1/x?a@b"), HttpBody(), {}, 1000)
                  .error()
                  .toStdString(),
              "URL malformed: http://alice:***@127.0.0.1:1/x?a@b");

    // A peer that accepts and never answers: the time-out ends the request.
    TcpSocket silent;
    ASSERT_TRUE(silent.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
    String url = String(u"http://127.0.0.1:") + Net::Detail::formatUInt16(*silent.getAddress()->getPort()) + u"/x";
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(makeHttpRequest(url, HttpMethod::Get, {}, 700), Exception);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), 500);
    EXPECT_LT(took.count(), 5000);

    // A peer whose answer has no readable status line.
    std::atomic<bool> done{false};
    std::thread garbage([&] {
        for (int i = 0; i < 3 && !done; ++i) { // the timed-out connection may come first
            if (*silent.waitForRead(1000)) {
                Expected<TcpSocket, String> client = silent.accept();
                char buffer[1024];
                client->readRaw(buffer, sizeof buffer);
                client->writeString(String(u"NOT HTTP AT ALL\r\n\r\n"));
                client->close();
            }
        }
    });
    start = std::chrono::steady_clock::now();
    EXPECT_THROW(makeHttpRequest(url, HttpMethod::Get, {}, 3000), Exception);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 2500); // refused at once, not timed out
    done = true;
    garbage.join();
}

namespace {

/// A chunked "hello" followed by `count` trailer lines.
std::string chunkedWithTrailers(int count) {
    std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n";
    for (int i = 0; i < count; ++i) {
        answer += "X-T: " + std::to_string(i) + "\r\n";
    }
    return answer + "\r\n";
}

/// Answers every connection with the canned response named by the request's
/// path ("/name"), up to `count` connections; "/moved" redirects to
/// "/target", which answers "arrived".
class CannedPeer {
public:
    explicit CannedPeer(std::map<std::string, std::string> answers, int count) : m_answers(std::move(answers)) {
        m_answers["/target"] = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\narrived";
        m_answers["/moved"] = "HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n";
        EXPECT_TRUE(m_listener.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
        // "/network" redirects to "/target" by a network-path reference.
        m_answers["/network"] = "HTTP/1.1 302 Found\r\nLocation: //127.0.0.1:" +
                                std::to_string(*m_listener.getAddress()->getPort()) +
                                "/target\r\nContent-Length: 0\r\n\r\n";
        m_thread = std::thread([this, count] {
            for (int i = 0; i < count && !m_done; ++i) {
                Expected<bool, String> ready = m_listener.waitForRead(200);
                if (!ready || !*ready) {
                    --i;
                    continue;
                }
                Expected<TcpSocket, String> client = m_listener.accept();
                if (!client) {
                    continue;
                }
                std::string request;
                char buffer[1024];
                client->setReadTimeout(2000);
                while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                    Expected<int64_t, String> n = client->readRaw(buffer, sizeof buffer);
                    if (!n || *n == 0) {
                        break;
                    }
                    request.append(buffer, size_t(*n));
                }
                size_t start = request.find(' ') + 1;
                std::string path = request.substr(start, request.find(' ', start) - start);
                auto found = m_answers.find(path);
                const std::string& answer = found != m_answers.end() ? found->second : m_answers["/target"];
                client->setWriteTimeout(2000);
                client->writeRaw(answer.data(), int64_t(answer.size()));
                client->close();
            }
        });
    }
    ~CannedPeer() {
        m_done = true;
        m_thread.join();
    }
    String url(const char* path) const {
        return String(u"http://127.0.0.1:") + Net::Detail::formatUInt16(*m_listener.getAddress()->getPort()) +
               String::fromAscii(path);
    }

private:
    std::map<std::string, std::string> m_answers;
    TcpSocket m_listener;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

// Responses whose head is broken, ambiguous or too large fail with a text
// naming the line or the limit, never as a success with an empty body.
TEST(HttpClient, BrokenResponseHeadsAreErrors) {
    using namespace std::string_literals;
    struct Case {
        const char* path;
        std::string answer;
        const char* error; ///< what follows "Error: "; null: success with body "hello"
    } cases[] = {
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "Response head cut short after line 2"},
        {"/cutStatusOnly", "HTTP/1.1 200 OK\r\n", "Response head cut short after line 1"},
        // A body broken off is the transport's error, not a shorter body.
        {"/cutBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", "transfer closed with 5 bytes remaining to read"},
        {"/conflicting", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nhello",
         "Response header line 3: conflicting Content-Length values 3 and 5"},
        {"/repeated", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nhello", nullptr},
        {"/trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", nullptr},
        // Trailers are bounded as header lines are: 256 of them, each within the line limit.
        {"/trailers256", chunkedWithTrailers(256), nullptr},
        {"/trailers257", chunkedWithTrailers(257), "Too many response trailer lines (limit 256)"},
        {"/invalidLength", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello",
         "Response header line 2: invalid Content-Length \"5x\""},
        {"/longLine", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'a') + "\r\nContent-Length: 5\r\n\r\nhello",
         "Response header line 2 too long (limit 16384 bytes)"},
        {"/veryLongLine", "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-Long: " + std::string(200000, 'a') + "\r\n\r\nhello",
         "Response header line 3 too long (limit 16384 bytes)"},
        {"/longStatus", "HTTP/1.1 200 " + std::string(200000, 'a') + "\r\n\r\nhello",
         "Response status line too long (limit 16384 bytes)"},
        {"/nul", "HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 5\r\n\r\nhello"s, "Response header line 2: Nul byte in header"},
        {"/file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
         "Unsupported redirect to \"file:///etc/passwd\": only http and https locations are followed"},
        {"/gopher", "HTTP/1.1 301 Moved\r\nLocation: gopher://127.0.0.1:70/x\r\nContent-Length: 0\r\n\r\n",
         "Unsupported redirect to \"gopher://127.0.0.1:70/x\": only http and https locations are followed"},
        {"/hostless", "HTTP/1.1 302 Found\r\nLocation: http:/etc/passwd\r\nContent-Length: 0\r\n\r\n",
         "Malformed redirect to \"http:/etc/passwd\": an absolute location names its host after \"//\""},
        {"/bareCr", "HTTP/1.1 200 OK\r\nX-A: a\rX-B: b\r\nContent-Length: 5\r\n\r\nhello",
         "Response header line 2 holds a bare CR"},
    };
    std::map<std::string, std::string> answers;
    for (const Case& c : cases) {
        answers[c.path] = c.answer;
    }
    CannedPeer peer(answers, int(std::size(cases)) + 4);
    for (const Case& c : cases) {
        String url = peer.url(c.path);
        try {
            AutoPtr<IHttpInputStream> stream = makeHttpRequest(url, HttpMethod::Get, {}, 5000);
            EXPECT_EQ(c.error, nullptr) << c.path << " succeeded with status " << stream->getStatusCode();
            EXPECT_EQ(readAll(*stream), "hello") << c.path;
        } catch (const Exception& error) {
            EXPECT_EQ(exceptionToString(error).toStdString(),
                      "Failed to send GET request to " + url.toStdString() + "\nError: " + (c.error ? c.error : "(none)"))
                << c.path;
        }
    }
    // A relative redirect is still followed, one to "//host:port/path" too.
    AutoPtr<IHttpInputStream> moved = makeHttpRequest(peer.url("/moved"), HttpMethod::Get, {}, 5000);
    EXPECT_EQ(moved->getStatusCode(), 200);
    EXPECT_EQ(readAll(*moved), "arrived");
    AutoPtr<IHttpInputStream> network = makeHttpRequest(peer.url("/network"), HttpMethod::Get, {}, 5000);
    EXPECT_EQ(network->getStatusCode(), 200);
    EXPECT_EQ(readAll(*network), "arrived");
}

// A server that sends trailer lines without end: the client stops at the
// trailer limit, with the limit in its error, instead of taking them all.
// The server sends at most 2,000,000 lines (16 MB) and gives up after 10 s.
TEST(HttpClient, EndlessTrailersStopAtTheirLimit) {
    {
        const char* line = "X-T: 1\r\n";
        TcpSocket listener;
        ASSERT_TRUE(listener.listen(SocketAddress(String(u"127.0.0.1"), 0, IpVersion::Ipv4), true).hasValue());
        std::atomic<int> blocksSent{0};
        std::thread peer([&] {
            Expected<bool, String> ready = listener.waitForRead(5000);
            if (!ready || !*ready) return;
            Expected<TcpSocket, String> client = listener.accept();
            if (!client) return;
            char buffer[4096];
            client->setReadTimeout(2000);
            (void)client->readRaw(buffer, sizeof buffer);
            client->setWriteTimeout(2000);
            const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n";
            if (!client->writeRaw(head.data(), int64_t(head.size()))) return;
            std::string block;
            for (int i = 0; i < 1000; ++i) block += line;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < until; ++i) {
                Expected<int64_t, String> sent = client->writeRaw(block.data(), int64_t(block.size()));
                if (!sent || *sent <= 0) break;
                ++blocksSent;
            }
            client->close();
        });
        const String url = String(u"http://127.0.0.1:") + Net::Detail::formatUInt16(*listener.getAddress()->getPort()) + u"/";
        std::string error = "(none)";
        try {
            makeHttpRequest(url, HttpMethod::Get, {}, 20000);
        } catch (const Exception& e) {
            error = exceptionToString(e).toStdString();
        }
        peer.join();
        EXPECT_EQ(error, "Failed to send GET request to " + url.toStdString() +
                             "\nError: Too many response trailer lines (limit 256)");
        EXPECT_LT(blocksSent.load(), 2000); // the client hung up long before the server's end
    }
}

// The head's checks line by line: trailers after a finished head are held to
// the header limits, and a status line among them starts a head whose lines
// count as header lines, so no run of lines resets the bounds for good.
TEST(HttpResponseHead, TrailersAreBoundedAsHeaderLinesAre) {
    struct Case {
        const char* name;
        std::vector<std::string> lines; ///< after "HTTP/1.1 200 OK", "Transfer-Encoding: chunked", ""
        int repeat;                     ///< how often the lines come
        const char* fault;              ///< the refusal, or null
    } cases[] = {
        {"256 trailers", {"X-T: 1"}, 256, nullptr},
        {"257 trailers", {"X-T: 1"}, 257, "Too many response trailer lines (limit 256)"},
        {"long trailer", {"X-T: " + std::string(16380, 'a')}, 1, "Response trailer line too long (limit 16384 bytes)"},
        {"trailer at the limit", {"X-T: " + std::string(16379, 'a')}, 1, nullptr},
        {"NUL in a trailer", {std::string("X-T: a\0b", 9)}, 1, "Response trailer line holds a NUL byte"},
        {"status lines among trailers", {"HTTP/1.1 200 OK", "X-T: 1"}, 1000, "Too many response header lines (limit 256)"},
        {"trailers, then status lines", {"X-T: 1", "X-T: 2", "HTTP/1.1 200 OK"}, 1000,
         "Too many response header lines (limit 256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detail::HttpResponseHead head{Detail::HttpResponseLimits{}};
        for (const char* line : {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"}) {
            ASSERT_TRUE(head.addLine(line, std::strlen(line)));
        }
        bool taken = true;
        for (int i = 0; i < c.repeat && taken; ++i) {
            for (const std::string& line : c.lines) {
                const std::string withEnd = line + "\r\n";
                taken = taken && head.addLine(withEnd.data(), withEnd.size());
            }
        }
        EXPECT_EQ(taken, c.fault == nullptr);
        EXPECT_EQ(head.fault().toStdString(), c.fault != nullptr ? c.fault : "");
    }
}

TEST(HttpRedirects, OnlyHttpAndRelativeLocationsAreFollowed) {
    for (const char* followed : {"/a", "a/b", "?q", "http://x/", "HTTPS://x/", " https://x/", "//x/"}) {
        EXPECT_TRUE(Detail::isFollowableRedirect(followed)) << followed;
    }
    for (const char* refused : {"file:///etc/passwd", "gopher://x", "javascript:alert(1)", "ftp://x/",
                                "http:/etc/passwd", "http:etc", "https:///x", "http://"}) {
        EXPECT_FALSE(Detail::isFollowableRedirect(refused)) << refused;
    }
}

// A body is never copied to grow: memory held stays near the bytes received,
// an announced length within the cap takes one block, and the cap holds.
TEST(HttpBodyBuffer, GrowsWithoutDoublingAndKeepsItsCap) {
    const int64_t cap = 64 << 20;
    Detail::HttpBodyBuffer growing(cap);
    std::string piece(16384, 'x');
    for (int64_t i = 0; i < 3000; ++i) { // ~47 MiB in pieces, length unknown
        piece[0] = char(i);
        ASSERT_TRUE(growing.append(piece.data(), piece.size()));
        ASSERT_LE(double(growing.capacity()), 1.2 * double(growing.size()) + (16 << 10)) << i;
    }
    char check[2];
    ASSERT_EQ(growing.read(16384 * 2999, check, 2), 2);
    EXPECT_EQ(check[0], char(2999));
    EXPECT_EQ(growing.read(growing.size(), check, 2), 0);

    Detail::HttpBodyBuffer announced(cap);
    announced.expect(1000000);
    for (int i = 0; i < 1000000 / 10000; ++i) {
        ASSERT_TRUE(announced.append(piece.data(), 10000));
    }
    EXPECT_EQ(announced.capacity(), 1000000);

    Detail::HttpBodyBuffer small(100);
    small.expect(1 << 20); // beyond the cap: nothing reserved
    EXPECT_EQ(small.capacity(), 0);
    EXPECT_TRUE(small.append(piece.data(), 100));
    EXPECT_FALSE(small.append(piece.data(), 1));
    EXPECT_EQ(small.size(), 100);
    EXPECT_LE(small.capacity(), 100);
}
