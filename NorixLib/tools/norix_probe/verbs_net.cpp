// Verbs of networking: http-serve, http-get, http-post, addr, url, broadcast.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/Broadcast.h"
#include "NorixLib/net/HttpClient.h"
#include "NorixLib/net/HttpServer.h"
#include "NorixLib/net/SocketAddress.h"
#include "NorixLib/net/Url.h"
#include "ProbeOptions.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::String;

// Reports a run-time failure and yields the exit code 1, so a verb can end with "return
// fail(...)". The text goes to stderr because stdout carries only what the verb was asked to
// print. Rejected options take another way out and end the verb with 2.
int fail(const char* verb, const String& error) {
    std::fprintf(stderr, "norix_probe %s: %s\n", verb, error.toStdString().c_str());
    return 1;
}

// Writes port only when the whole conversion succeeds, so the caller's variable keeps its value on
// malformed text. It serves the positional PORT of addr; a --port option is read through
// VerbOptions::number instead.
bool parsePort(const char* text, uint16_t& port) {
    Norix::Optional<uint16_t> value = Norix::Net::Detail::parseUInt16(fromUtf8(text));
    if (!value) {
        return false;
    }
    port = *value;
    return true;
}

/// The longest time-out or reply cycle the verbs take: a day.
constexpr int64_t kMaxTimeoutMs = 86400000;

// Shared between the signal handler, which clears it, and listen(), which is given it as the sign
// to go on. Nothing here sets it back to true, so it allows one serving run per process. It is
// atomic because the store can interrupt the serving code at any point.
std::atomic<bool> g_keepServing{true};

// Does nothing but store to the flag, since a signal handler must not print, allocate or take
// locks. The winding down is left to httpServeVerb, after listen() has returned.
extern "C" void stopServing(int) { g_keepServing = false; }

// Serves a small fixed set of paths, each exercising one behaviour of the server: a constant
// answer, an echoed body, a counted body and a handler that throws. The order matters: handlers,
// signals and observer are all in place before listen() is called.
int httpServeVerb(std::span<char* const> args) {
    const char* usage = "http-serve --port N [--host ADDRESS]";
    VerbOptions options(args, {{"port", true}, {"host", true}});
    // -1 lies outside the accepted range 0-65535 and so stands for "option not given". Zero cannot
    // play that part, because --port 0 is a valid request for a free port.
    int64_t port = -1;
    if (!options.ok() || !options.number("port", 0, 65535, port)) return 2;
    if (port < 0 || !options.arguments().empty()) return usageError(usage);
    const char* host = options.value("host");
    // Without --host the server binds to the loopback address and is reachable from this machine
    // only. The address is resolved as IPv4 in either case.
    Norix::Net::SocketAddress address(fromUtf8(host ? host : "127.0.0.1"), uint16_t(port), Norix::Net::IpVersion::Ipv4);
    if (!address.isValid()) {
        return fail("http-serve", String(u"Cannot resolve the listening address"));
    }
    using Server = Norix::HttpServer;
    Server server;
    server.registerRequestHandler(Norix::HttpMethod::Get, u"/status", [](const Server::Request&) {
        return Server::Response{Norix::HttpStatus::Ok, {}, Norix::HttpBody::fromTextPlain(u"hello")};
    });
    // Registered without a method, unlike /status and /post. The request is const, so its body is
    // copied before being moved into the answer; a request without a body is answered with empty
    // binary data.
    server.registerRequestHandler(u"/echo", [](const Server::Request& request) {
        Norix::Stack<uint8_t> bytes = request.body ? *request.body : Norix::Stack<uint8_t>();
        return Server::Response{Norix::HttpStatus::Ok, {}, Norix::HttpBody::fromBinaryData(std::move(bytes))};
    });
    // Answers with the size of the body, not its content: a body of 5 bytes gives "posted 5", and
    // a missing body counts as 0.
    server.registerRequestHandler(Norix::HttpMethod::Post, u"/post", [](const Server::Request& request) {
        String text = String(u"posted ") + String::fromAscii(std::to_string(request.body ? request.body->size() : 0).c_str());
        return Server::Response{Norix::HttpStatus::Ok, {}, Norix::HttpBody::fromTextPlain(text)};
    });
    // Throws on purpose, so that a client can observe what the server makes of a failing handler.
    // The return type must be written out, because a lambda that only throws would be deduced to
    // return void.
    server.registerRequestHandler(u"/throw", [](const Server::Request&) -> Server::Response {
        throw Norix::Exception(String(u"handler refused"));
    });
    // Installed before listening starts, so a signal sent as soon as the port has been printed
    // clears the flag and does not kill the process by default action.
    std::signal(SIGTERM, stopServing);
    std::signal(SIGINT, stopServing);
    // Prints the port really bound, which with --port 0 is known only once the server listens. The
    // flush is needed because stdout is usually block-buffered on a pipe: a parent process waiting
    // for the port would otherwise see nothing while the server runs.
    auto announce = server.addStateChangeObserver([](const Server& s, Server::State state) {
        if (state == Server::State::Listening) {
            if (auto bound = s.getListeningAddress()) {
                if (auto boundPort = bound->getPort()) {
                    std::printf("%u\n", unsigned(*boundPort));
                    std::fflush(stdout);
                }
            }
        }
    });
    Server::ListeningOptions listening;
    Norix::Expected<Norix::Net::Done, String> served = server.listen(address, g_keepServing, listening);
    if (!served) {
        return fail("http-serve", served.error());
    }
    return 0;
}

// Streams the response body to stdout and puts the status on stderr, so redirected output holds
// the body alone. Bad options give 2, a failed request or a status of 400 and above gives 1.
int httpGetVerb(std::span<char* const> raw) {
    VerbOptions options(raw, {{"timeout", true}});
    int64_t timeout = 0;
    if (!options.ok() || !options.number("timeout", 0, kMaxTimeoutMs, timeout)) return 2;
    const std::vector<const char*>& args = options.arguments();
    if (args.size() != 1) {
        return usageError("http-get URL [--timeout MS]");
    }
    try {
        Norix::AutoPtr<Norix::IHttpInputStream> stream =
            Norix::makeHttpRequest(fromUtf8(args[0]), Norix::HttpMethod::Get, Norix::HttpHeaderPack(), timeout);
        char chunk[4096];
        // A positive result is the number of bytes placed in chunk; zero or a negative value ends
        // the loop. The bytes are written by count, because a body may contain zero bytes and
        // chunk has no terminator.
        for (int64_t n; (n = stream->readImpl(chunk, sizeof chunk)) > 0;) {
            std::fwrite(chunk, 1, size_t(n), stdout);
        }
        std::fprintf(stderr, "status %u\n", unsigned(stream->getStatusCode()));
        // The body has been printed by now whatever the status: a 404 page appears on stdout and
        // the verb still ends with 1, while 204 ends with 0.
        return stream->getStatusCode() < 400 ? 0 : 1;
    } catch (const std::exception& error) {
        // Also reached when reading fails midway, so part of the body may already be on stdout.
        return fail("http-get", Norix::exceptionToString(error));
    }
}

// Unlike http-get, this takes the whole response as one string and gets errors as a value, so no
// exception handling surrounds the request. BODY is sent as plain text, and an absent --timeout
// passes 0.
int httpPostVerb(std::span<char* const> raw) {
    VerbOptions options(raw, {{"timeout", true}});
    int64_t timeout = 0;
    if (!options.ok() || !options.number("timeout", 0, kMaxTimeoutMs, timeout)) return 2;
    const std::vector<const char*>& args = options.arguments();
    if (args.size() != 2) {
        return usageError("http-post URL BODY [--timeout MS]");
    }
    Norix::Expected<String, String> response = Norix::makeHttpRequestPOST(
        fromUtf8(args[0]), Norix::HttpBody::fromTextPlain(fromUtf8(args[1])), Norix::HttpHeaderPack(), timeout);
    if (!response) {
        return fail("http-post", response.error());
    }
    std::fputs(response->toStdString().c_str(), stdout);
    return 0;
}

int addrVerb(std::span<char* const> raw) {
    const char* usage = "addr describe HOST PORT [--v6]";
    VerbOptions options(raw, {{"v6", false}});
    if (!options.ok()) return 2;
    const std::vector<const char*>& args = options.arguments();
    // The size test comes first, so args[0] is read only when it exists.
    if (args.size() != 3 || std::strcmp(args[0], "describe") != 0) {
        return usageError(usage);
    }
    uint16_t port = 0;
    if (!parsePort(args[2], port)) {
        return optionError("argument PORT: malformed number '%s' (expected an integer 0-65535)", args[2]);
    }
    Norix::Net::IpVersion version = options.has("v6") ? Norix::Net::IpVersion::Ipv6 : Norix::Net::IpVersion::Ipv4;
    Norix::Net::SocketAddress address(fromUtf8(args[1]), port, version);
    if (!address.isValid()) {
        return fail("addr", String(u"Cannot resolve ") + fromUtf8(args[1]));
    }
    printLine(address.describe());
    return 0;
}

int urlVerb(std::span<char* const> raw) {
    const char* usage = "url parse URL | url encode TEXT [--plus]";
    VerbOptions options(raw, {{"plus", false}});
    if (!options.ok()) return 2;
    const std::vector<const char*>& args = options.arguments();
    if (args.size() != 2) {
        return usageError(usage);
    }
    if (std::strcmp(args[0], "parse") == 0) {
        // Success prints five lines in a fixed order: protocol, host, port, path, query. An empty
        // part still takes its line, so a reader can rely on the position.
        Norix::Expected<Norix::ParsedUrl, String> url = Norix::parseUrl(fromUtf8(args[1]));
        if (!url) {
            return fail("url", url.error());
        }
        printLine(url->protocol);
        printLine(url->host);
        printLine(Norix::Net::Detail::formatUInt16(url->port));
        printLine(url->path);
        printLine(url->query);
        return 0;
    }
    if (std::strcmp(args[0], "encode") == 0) {
        // The flags start empty and --plus adds to them. The option is also accepted with parse,
        // where it changes nothing.
        Norix::Flags<Norix::UrlEncode> flags;
        if (options.has("plus")) {
            flags.set(Norix::UrlEncode::SpaceAsPlus);
        }
        printLine(Norix::urlEncode(fromUtf8(args[1]), flags));
        return 0;
    }
    return usageError(usage);
}

// Sends one datagram and then prints the replies, one line per reply with the sender first.
// Receiving no reply at all is still a success.
int broadcastVerb(std::span<char* const> args) {
    const char* usage = "broadcast --port N --data TEXT --cycle MS";
    VerbOptions options(args, {{"port", true}, {"data", true}, {"cycle", true}});
    int64_t port = -1, cycle = -1;
    if (!options.ok() || !options.number("port", 0, 65535, port) || !options.number("cycle", 0, kMaxTimeoutMs, cycle))
        return 2;
    const char* data = options.value("data");
    // Only a missing --data is refused; an empty text passes, as the test is for a null pointer.
    // The -1 start values do the same for port and cycle, where 0 is valid.
    if (port < 0 || cycle < 0 || !data || !options.arguments().empty()) {
        return usageError(usage);
    }
    using Set = Norix::Net::BroadcastSocketSet;
    // Prints construction errors as they are reported, but the verb fails only if no set results.
    // Messages on stderr can therefore go together with exit code 0.
    auto set = Set::create([](Set::ConstructionError, const String& text) {
        std::fprintf(stderr, "norix_probe broadcast: %s\n", text.toStdString().c_str());
    });
    if (!set) {
        return fail("broadcast", set.error());
    }
    (*set)->setReadTimeout(100);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (!(*set)->broadcast(uint16_t(port), Norix::ArrayView<const uint8_t>(bytes, int64_t(std::strlen(data))),
                           [](const String& text) {
                               std::fprintf(stderr, "norix_probe broadcast: %s\n", text.toStdString().c_str());
                           })) {
        return fail("broadcast", String(u"The datagram could not be sent"));
    }
    Set::ReplyIterator replies = (*set)->processReplies(Set::IterationBehavior::Cycle, cycle);
    int count = 0;
    while (Norix::Optional<Set::Reply> reply = replies.getNext()) {
        // The reply is a counted block of bytes without a terminator, so the string is built with
        // an explicit size before it is printed.
        std::string text(reinterpret_cast<const char*>(reply->data.data()), size_t(reply->data.size()));
        std::printf("%s %s\n", reply->sender.describe().toStdString().c_str(), text.c_str());
        std::fflush(stdout);
        // Bounds the output when replies keep coming: the loop ends after the 1000th, and that too
        // counts as success.
        if (++count >= 1000) {
            break;
        }
    }
    return 0;
}

} // namespace

// Each row holds a verb's name, its argument help and its function; the row of nulls marks the
// end. The help repeats the usage texts inside the verbs, so both need changing together.
const Verb kNetVerbs[] = {
    {"http-serve", "--port N (0-65535, 0: a free one) [--host ADDRESS]", httpServeVerb},
    {"http-get", "URL [--timeout MS (0-86400000)]", httpGetVerb},
    {"http-post", "URL BODY [--timeout MS (0-86400000)]", httpPostVerb},
    {"addr", "describe HOST PORT [--v6]", addrVerb},
    {"url", "parse URL | encode TEXT [--plus]", urlVerb},
    {"broadcast", "--port N (0-65535) --data TEXT --cycle MS (0-86400000)", broadcastVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
