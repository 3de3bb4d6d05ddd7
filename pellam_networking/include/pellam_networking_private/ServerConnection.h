#pragma once
// One accepted server connection between the socket and libevhtp.
//
// libevhtp 1.2.18 as packaged reads straight from the connection's buffer
// event: it accepts ambiguous framing, answers requests with the version the
// client named, and after a keep-alive answer it resets its parser without
// looking at what is already buffered, so pipelined requests stall until the
// client sends more. ServerConnection takes over the buffer event's callbacks
// right after the accept: every byte read goes to a RequestReader first, and
// libevhtp gets exactly one complete, plain request at a time, the next one
// only when the answer to the previous one has been written. Rejected
// requests are answered here ("Connection: close", then the sending side is
// shut and the connection ends once the peer has read it).
//
// Deadlines: the head of a request must be complete within
// RequestLimits::headTimeoutMs of the moment the connection starts waiting
// for it (accept, or the end of the previous answer); a body must arrive at
// RequestLimits::minBodyBytesPerSecond or more, measured over windows of
// bodyWindowMs. A head begun late gets 408; a connection that sent nothing
// is closed.
//
// System calls on the keep-alive path (plain connections): while a request
// is awaited the connection reads with its own read event into room it
// reserves (the buffer event would ask the socket for its byte count before
// each read); an answer made while the request is handed over is written at
// once, its write event never armed. While an answer is made the buffer
// event reads (libevhtp's idle time-out stays), and it writes what cannot go
// at once. TLS connections use the buffer event throughout.
//
// Lifetime: made in the post-accept hook, told with detachServerConnection() from the
// connection-finished hook; it frees itself once no callback of its own is
// running. All calls happen on the connection's worker thread.

#include <cstdint>

#include "pellam_networking_private/RequestReader.h"

struct evbuffer;
struct evhtp_connection;
struct event_base;

namespace Pellam::Networking {

class HttpServer;
class ServerConnection;

/// The limits a server gives its connections (tests shorten them before
/// start).
RequestLimits &serverRequestLimits(HttpServer &server);

/// Takes over the callbacks of c's buffer event; null when out of memory.
ServerConnection *attachServerConnection(evhtp_connection *c, event_base *base, const RequestLimits &limits);
/// Called each time the connection's output has been written while a
/// request is being answered and the answer is not complete (a chunked
/// reply that stays open); null removes it.
void setServerConnectionWriteHook(ServerConnection *connection, void (*hook)(void *), void *arg);
/// The answer being made sends a file after its head: the socket is corked
/// until the output has been written, so head and body go out together.
void corkUntilWritten(ServerConnection *connection);
/// The connection is being freed; nothing of it is used afterwards.
void detachServerConnection(ServerConnection *connection);
/// The request libevhtp is serving must be the connection's last one.
bool closeAfterCurrent(const ServerConnection *connection);
/// The answer being made says "Connection: close": the connection ends once
/// it is written.
void closeAfterAnswer(ServerConnection *connection);
/// Moves the body of the request libevhtp has just completed into in (the
/// request's input): libevhtp's parser gets none of it, so that it never
/// takes a form body for the URL's query.
void giveRequestBody(ServerConnection *connection, evbuffer *in);

} // namespace Pellam::Networking
