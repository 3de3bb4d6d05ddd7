/*
 * Performs one blocking HTTP request with libcurl and gathers the answer into a result. The
 * request is translated into options on a fresh handle; during the transfer libcurl calls back for
 * each header line and body part, and both callbacks share one collecting structure. A callback
 * stops the transfer by returning 0. Afterwards the outcome becomes either a status or an error
 * text.
 */
#include "NorixLib/platform/HttpTransfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Norix::Platform {

namespace {

struct Collect {
    HttpTransferResult* result;
    int64_t maxBytes;
    const HttpTransferRequest* request;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* collect = static_cast<Collect*>(user);
    size_t bytes = size * count;
    // A caller that takes the parts itself gets them directly: the body stays empty and the size
    // limit is not applied.
    if (collect->request->onBodyPart) {
        return collect->request->onBodyPart(data, bytes) ? bytes : 0;
    }
    // Tested before appending: with a limit of 100 and 90 bytes held, a part of 20 is refused
    // whole and the body stays at 90.
    if (int64_t(collect->result->body.size() + bytes) > collect->maxBytes) {
        collect->tooLarge = true;
        return 0; // aborts the transfer
    }
    collect->result->body.append(data, bytes);
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* collect = static_cast<Collect*>(user);
    size_t bytes = size * count;
    // The caller sees the raw line, line ending included, before it is parsed.
    if (collect->request->onHeadLine && !collect->request->onHeadLine(data, bytes)) {
        return 0; // aborts the transfer
    }
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // A status line starts each response, so clearing here leaves only the headers of the last
    // one.
    if (line.rfind("HTTP/", 0) == 0) {
        collect->result->headers.clear(); // a new response (after 100 or a redirect)
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
        // "Content-Type: text/html" is split into "Content-Type" and "text/html"; a header with
        // nothing after the colon gets an empty value.
        size_t start = line.find_first_not_of(" \t", colon + 1);
        collect->result->headers.emplace_back(line.substr(0, colon),
                                              start == std::string::npos ? "" : line.substr(start));
    }
    return bytes;
}

void initOnce() {
    static std::once_flag once;
    // Global setup must come before the first handle; threads arriving together wait until it is
    // done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpTransferResult performHttpTransfer(const HttpTransferRequest& request) {
    initOnce();
    HttpTransferResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "Failed to initialize the HTTP client";
        return result;
    }
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines) {
        headers = curl_slist_append(headers, line.c_str());
    }
    // A name without a value removes the header. Otherwise libcurl may send "Expect: 100-continue"
    // with larger posts and wait for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    // libcurl keeps only the pointer, so the list must live until the transfer has ended.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);

    Collect collect{&result, request.maxResponseBytes, &request};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which does not suit programs with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collect);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collect);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs > 0 ? request.connectTimeoutMs : 30000));
    // Less than one byte per second over the whole period ends the transfer, so a stalled one
    // stops even when no total timeout is set.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(request.lowSpeedSeconds > 0 ? request.lowSpeedSeconds : 30));
    if (request.timeoutMs > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The body is not copied and must outlive the transfer; its explicit size lets it contain
        // zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        result.outOfRoom = code == CURLE_OUT_OF_MEMORY;
        long redirects = 0;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
        // After a redirect an earlier server has already answered, so a failure to reach the next
        // one does not count as a failed connection.
        result.connectFailed =
            redirects == 0 && (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST);
        // The size limit is named first because libcurl itself would report only a write error;
        // its detailed text may be empty, hence the general one.
        result.error = collect.tooLarge ? "Response too large"
                                        : (errorText[0] ? std::string(errorText) : curl_easy_strerror(code));
        return result;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Also keeps the value within 16 bits. A status such as 404 is a completed transfer and sets
    // no error.
    if (status < 100 || status > 999) {
        result.error = "Unreadable HTTP status";
        return result;
    }
    result.status = uint16_t(status);
    return result;
}

} // namespace Norix::Platform
