#pragma once
// multipart/form-data in both directions.
//
// Outgoing: MultipartFormRequest collects parts (header lines plus bytes),
// picks a boundary that occurs in none of them and yields the body with its
// "multipart/form-data; boundary=%s" content type.
//
// Incoming: gatherRequestHeaders presents a request's headers as a Headers
// set pointing into the server's own texts and finds the boundary of a
// multipart Content-Type; parseMultipartBody splits a body into a
// MultipartForm: the preamble, the epilogue and one item per part with its
// headers and the position of its bytes in one contiguous copy of the body.
// Bodies above the size limit and forms with too many parts are refused.

#include <cstdint>

#include "pellam_buffer.h"
#include "pellam_headers.h"
#include "znutils/core/CharString.h"

namespace Pellam::Networking {

class PELLAM_API MultipartFormRequest {
public:
  MultipartFormRequest() = default;
  ~MultipartFormRequest();
  MultipartFormRequest(const MultipartFormRequest &) = delete;
  MultipartFormRequest &operator=(const MultipartFormRequest &) = delete;

  /// Header lines, the empty line, then data's bytes (moved out of data).
  void appendPart(const Headers *headers, Buffer &data);
  void appendPart(const Headers *headers, const void *bytes, unsigned length);
  /// Null clears it, so that the next body gets a generated one.
  void setBoundary(const char *boundary);
  /// The body replaces body's contents; the parts' bytes are moved into it.
  void getRequestBody(Buffer &body, ZnUtils::CharString *contentType);
  const char *boundary() const { return boundary_; }

  ZnUtils::CharString preamble;
  ZnUtils::CharString epilogue;

private:
  struct Part {
    Buffer bytes;
    Part *next = nullptr;
  };
  void generateBoundary();
  Part *first_ = nullptr;
  Part *last_ = nullptr;
  char *boundary_ = nullptr;
};

/// A parsed multipart body.
struct PELLAM_API MultipartForm {
  static constexpr uint64_t kMaxBodyBytes = 256ull << 20;
  static constexpr int kMaxParts = 10000;

  struct Item {
    Headers headers; ///< unquoting on, owning copies
    int64_t dataOffset = -1;
    int32_t dataLength = -1;
    Item *next = nullptr;
  };

  MultipartForm() = default;
  MultipartForm(const MultipartForm &) = delete;
  MultipartForm &operator=(const MultipartForm &) = delete;
  ~MultipartForm();
  /// The item's first byte; null without data base, item or bytes.
  const unsigned char *getDataBytes(const Item *item) const;
  int itemCount() const;

  ZnUtils::CharString preamble;
  ZnUtils::CharString epilogue;
  Item *first = nullptr;
  Item *last = nullptr;
  Buffer body;                          ///< the request body, moved in
  const unsigned char *dataBase = nullptr;
};

/// Splits form.body with the boundary; false for a malformed body, a body
/// above maxBytes or more than kMaxParts parts (items already appended stay
/// in the form).
PELLAM_API bool parseMultipartBody(MultipartForm &form, const char *boundary,
                                   uint64_t maxBytes = MultipartForm::kMaxBodyBytes);

/// One header (or query parameter) of the server's request.
struct HeaderPair {
  const char *name;
  const char *value;
};

/// What the server keeps about an incoming request's headers and query.
struct PELLAM_API IncomingRequestInfo {
  enum Flags : uint32_t { kHeadersGathered = 1, kQueryGathered = 2, kFaulty = 4, kBoundaryFound = 8 };
  struct QueryNode {
    const char *name; ///< points into the server's parsed query
    const char *value;
    QueryNode *next;
  };
  IncomingRequestInfo() = default;
  IncomingRequestInfo(const IncomingRequestInfo &) = delete;
  IncomingRequestInfo &operator=(const IncomingRequestInfo &) = delete;
  ~IncomingRequestInfo();
  Headers requestHeaders; ///< external strings into the server's texts
  QueryNode *queryFirst = nullptr;
  QueryNode *queryLast = nullptr;
  uint32_t flags = 0;
  char *boundary = nullptr;
};

/// Appends one node per query pair, in order, without copying the texts.
PELLAM_API void gatherQueryParameters(IncomingRequestInfo &info, const HeaderPair *pairs, int count);
/// The first parameter with exactly this name: "" without a value, null
/// when absent.
PELLAM_API const char *findQueryParameter(const IncomingRequestInfo &info, const char *name);
/// Adds every pair in order (duplicates stay) and looks for a multipart
/// boundary; faults set kFaulty.
PELLAM_API void gatherRequestHeaders(IncomingRequestInfo &info, const HeaderPair *headers, int count);
/// The boundary parameter of a Content-Type parameter text; false when
/// missing, empty or badly quoted.
PELLAM_API bool findBoundaryParameter(const char *parameters, ZnUtils::CharString &boundary);

} // namespace Pellam::Networking
