// The server's development log lines never show a request's query.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/net/HttpServer.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"

using namespace Norix;

namespace {

struct DevelopmentKind {
    DevelopmentKind() { Norix::Testing::useDevelopmentEnvironment(); }
} g_developmentKind;

} // namespace

TEST(HttpServerLog, QueryIsLeftOut) {
    ASSERT_TRUE(isDevelopmentEnviro());
    std::vector<std::string> lines;
    DebugLogger::setHandler([&](const DebugLogger::Message& message) { lines.push_back(message.text.toStdString()); });
    HttpServer server;
    server.registerRequestHandler(HttpMethod::Get, u"/login",
                                  [](const HttpServer::Request&) { return HttpServer::Response{}; });
    HttpServer::Request request;
    request.path = String(u"/login?user=a&token=s3cr3t");
    server.handleRequest(request, 7);
    DebugLogger::resetHandler();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    }
    EXPECT_NE(lines[0].find("/login"), std::string::npos) << lines[0];
}

// The records of one served request, row by row: each record's text as the
// server writes it (its parts joined by one space), in order.
TEST(HttpServerLog, TheRecordsOfARequest) {
    ASSERT_TRUE(isDevelopmentEnviro());
    std::vector<std::string> lines;
    std::mutex linesMutex;
    DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        if (message.category == StringView(u"HttpServer")) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(message.text.toStdString());
        }
    });
    HttpServer server;
    server.registerRequestHandler(HttpMethod::Get, u"/status", [](const HttpServer::Request&) {
        return HttpServer::Response{HttpStatus::Ok, {}, HttpBody::fromTextPlain(u"ok")};
    });
    std::atomic<bool> keep{true};
    std::thread serving([&] { server.listen(Net::SocketAddress(String(u"127.0.0.1"), 0, Net::IpVersion::Ipv4), keep, {}); });
    ASSERT_TRUE(server.waitUntilState(HttpServer::State::Listening, 5000));
    const std::string port = std::to_string(*server.getListeningAddress()->getPort());
    {
        Net::TcpSocket client;
        ASSERT_TRUE(client.connect(*server.getListeningAddress()).hasValue());
        const std::string request = "GET /status?token=s3cr3t HTTP/1.1\r\nHost: a\r\n\r\n";
        client.writeRaw(request.data(), int64_t(request.size()));
        char chunk[1024];
        client.setReadTimeout(5000);
        for (int i = 0; i < 100; ++i) {
            Expected<int64_t, String> n = client.readRaw(chunk, sizeof chunk);
            if (!n || *n == 0) break;
        }
    }
    keep = false;
    serving.join();
    DebugLogger::resetHandler();
    const std::string rows[] = {
        "Start listening on 127.0.0.1:0",
        "Effective listening address 127.0.0.1:" + port,
        "0 Handling incoming connection from: 127.0.0.1:[0-9]+",
        "0 Handling request: GET /status \\(query omitted\\)",
        "0 Sending response: 200",
        "Finished listening on 127.0.0.1:" + port + " \\| error counter = 0",
    };
    ASSERT_EQ(lines.size(), std::size(rows)) << (lines.empty() ? "" : lines.back());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(rows[i]))) << lines[i] << " against " << rows[i];
    }
}
