// The server's development log lines never show a request's query.
#include <gtest/gtest.h>

#include <cstdlib>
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
