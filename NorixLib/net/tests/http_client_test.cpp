#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/HttpClient.h"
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
    for (int64_t n; (n = stream.readImpl(chunk, sizeof chunk)) > 0;) {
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

    AutoPtr<IHttpInputStream> missing = makeHttpRequest(base + u"/none", HttpMethod::Get, {}, 5000);
    EXPECT_EQ(missing->getStatusCode(), 404); // an answer, not a failure
    EXPECT_FALSE(missing->getETag().hasValue());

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

    Expected<String, String> failed = makeHttpRequestPOST(base + u"/fail", HttpBody::fromTextPlain(u"x"), {}, 5000);
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().toStdString(), "HTTP status 500: broken\nhere");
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
