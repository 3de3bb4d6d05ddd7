#pragma once
// Reads one HTTP request from a byte source within the server's limits: the
// request line, the header lines up to the empty line, and a POST body by its
// Content-Length (to the end of the stream without one). Gives the Request,
// or the Response to send in its place. The caller may hear when the head is
// read and when the whole request is, and answer in place of the request.

#include <cstdint>
#include <string>
#include <variant>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/net/HttpServer.h"

namespace Norix::Detail {

class NORIX_API HttpRequestReader {
public:
    /// Fills the buffer with up to `length` bytes: the count, 0 at the end of
    /// the stream, or the error text.
    using Source = Function<Expected<int64_t, String>(uint8_t* buffer, int64_t length)>;
    using Result = std::variant<HttpServer::Request, HttpServer::Response>;
    /// Called once the whole request (head and body) is read and valid: a
    /// Response given back is sent in place of the request.
    using RequestComplete = Function<Optional<HttpServer::Response>()>;
    /// Called once the request line and headers are read and valid, before
    /// any body.
    using HeadRead = Function<void()>;

    HttpRequestReader(Source source, const HttpServer::Limits& limits, RequestComplete requestComplete = {},
                      HeadRead headRead = {});
    Result read();

private:
    /// Appends the bytes before the next "\r\n" to `line` and consumes both.
    Expected<Net::Done, String> readLine(std::string& line);
    Expected<int64_t, String> fill();
    /// Moves up to `length` bytes read after the head into `body` and lets
    /// the read buffer go.
    void takeBuffered(Stack<uint8_t>& body, int64_t length);
    /// Appends what one read of up to `length` bytes gives to `body`.
    Expected<int64_t, String> readInto(Stack<uint8_t>& body, int64_t length);
    Expected<Net::Done, String> readBody(int64_t length, Stack<uint8_t>& body);
    /// To the end of the stream; a failed read (a time-out included) and
    /// more than maxBodySize are errors.
    Expected<Net::Done, String> readToEnd(Stack<uint8_t>& body);

    Source m_source;
    HttpServer::Limits m_limits;
    RequestComplete m_requestComplete;
    HeadRead m_headRead;
    std::string m_buffer;
    size_t m_consumed = 0;
};

} // namespace Norix::Detail
