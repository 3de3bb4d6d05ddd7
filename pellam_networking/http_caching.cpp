// CachedHttpFile: freshness by modification time, download streamed to a
// temporary file and renamed into place.
#include "pellam_http_caching.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "pellam_http_client.h"
#include "pellam_utils.h"
#include "platform/Platform.h"
#include "znutils/core/Paths.h"

namespace {
constexpr const char *kPnSourceFile = "http_caching.cpp";
}

namespace Pellam::Networking {

namespace {

// Accepts relative names whose parts never equal "..", with either slash as separator. For example
// "a/../b" is refused and "a..b" passes. The terminator also ends a part, so a trailing ".." is
// caught.
bool safeRelativeName(const char *name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  std::string part;
  for (const char *p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (part == "..") return false;
      part.clear();
      if (!*p) break;
    } else {
      part += *p;
    }
  }
  return true;
}

// State shared between init() and the callbacks, which receive its address as the request token.
// It lives on init()'s stack, so the request must be finished before init() returns.
struct Download {
  FILE *file = nullptr;
  bool writeFailed = false;
  int status = -1;
  uint32_t errorCode = 0;
  int osError = 0;
  std::string errorDetail;
};

void drainTo(Download *d, Response *response) {
  // Bodies of other statuses are not written, so an error page never lands in the file. After one
  // failed write the rest is skipped.
  if (!response || response->status != 200 || !d->file || d->writeFailed) return;
  Buffer chunk;
  response->getResponseData(chunk);
  if (!chunk.isEmpty() && chunk.saveTo(d->file) != 0) d->writeFailed = true;
}

void onProgress(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token,
                HttpClient::Callbacks::ProgressInfo *, Response *response) {
  drainTo(reinterpret_cast<Download *>(token), response);
}

void onCompleted(const HttpClient::Callbacks::RequestInfo *, ReqTokenGeneralType *token, Response *response) {
  auto *d = reinterpret_cast<Download *>(token);
  // The status is recorded even when it isn't 200, because init() judges the result by it after
  // the wait.
  d->status = response->status;
  drainTo(d, response);
}

void onError(const HttpClient::Callbacks::RequestInfo *, const HttpClient::Callbacks::ResponseErrorInfo *info,
             ReqTokenGeneralType *token) {
  auto *d = reinterpret_cast<Download *>(token);
  d->errorCode = info->code;
  d->osError = info->osError;
  d->errorDetail = info->detail ? info->detail : "";
  d->status = -1;
}

} // namespace

CachedHttpFile::CachedHttpFile(const char *url, const char *fileName, int maxAgeHours)
    : url_(url ? url : ""), maxAgeHours_(maxAgeHours) {
  nameValid_ = safeRelativeName(fileName);
  // An invalid name leaves cachePath_ unset, and init() reports it, as a constructor has no Err to
  // fill.
  if (!nameValid_) return;
  ZnUtils::CharString work = ZnUtils::getWorkDirectory();
  cachePath_ = work.empty() ? ZnUtils::CharString(fileName) : ZnUtils::joinPaths(work.ptr(), fileName);
}

Err CachedHttpFile::init() {
  Err err;
  if (!nameValid_) {
    PN_SET_ERROR(err, kErrInvalidArgument, "the cache file name must stay inside the work folder");
    return err;
  }
  const int64_t fileTime = Platform::fileModificationTime(cachePath_.ptr());
  const int64_t now = ZnUtils::getSystemTimePrecise().seconds;
  // A modification time of 0 counts as no cached copy. With a limit of 2 hours, a file 7000
  // seconds old is within 7200 and is used without any request. The cast keeps the multiplication
  // in 64 bits.
  if (fileTime != 0 && static_cast<int64_t>(maxAgeHours_) * 3600 >= now - fileTime) return err;

  HttpClient client;
  ZnUtils::CharString path;
  if (!client.setServerFromUrl(err, url_.ptr(), &path)) return err;
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  const timeval timeout{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
  if (!client.setRequestTimeout(err, &timeout)) return err;
  HttpClient::Callbacks cb;
  cb.responseCompletedCb = onCompleted;
  cb.responseProgressCb = onProgress;
  cb.responseErrorCb = onError;
  if (!client.setCallbacks(err, cb, nullptr)) return err;

  if (ZnUtils::ErrorCode e = ZnUtils::createPathForFile(cachePath_.ptr())) {
    err.setError(kErrFileIO, e);
    return err;
  }
  // Downloading beside the target means a failed transfer leaves the previous cached file
  // untouched.
  const std::string temp = std::string(cachePath_.ptr()) + ".part";
  Download d;
  d.file = std::fopen(temp.c_str(), "wb");
  if (!d.file) {
    PN_SET_ERROR(err, kErrFileIO, "Can't open the cache file - %s.", cachePath_.ptr());
    return err;
  }
  ReqIDGeneralType *id = nullptr;
  const char *target = path.empty() ? "/" : path.ptr();
  // Waiting is needed before the file is closed and d is read, since the callbacks use both. A
  // request that was not accepted has nothing to wait for.
  if (client.request(err, target, HttpClient::kGet, reinterpret_cast<ReqTokenGeneralType *>(&d), nullptr, &id))
    client.waitForRequestCompletion(id);
  // Buffered data may reach the disk only at fclose, so its result counts as part of writing.
  const bool closed = std::fclose(d.file) == 0;
  d.file = nullptr;
  if (err.code) {
    ZnUtils::deleteFile(temp.c_str());
    return err;
  }
  // The error's kind (HttpSyncResult::getUserErrorMsg), then what failed
  // when that is known (its errorDetail).
  ZnUtils::CharString kindText;
  HttpClient::getResponseErrorText(d.errorCode, d.osError, kindText);
  std::string text = kindText.ptr() ? kindText.ptr() : "";
  if (!d.errorDetail.empty()) text += ": " + d.errorDetail;
  // Tested before the status, because onError() sets that to -1 and the message would otherwise
  // report -1 as a response code.
  if (d.errorCode) {
    ZnUtils::deleteFile(temp.c_str());
    PN_SET_ERROR(err, kErrBadResponse, "%s", text.c_str());
    return err;
  }
  if (d.status != 200) {
    ZnUtils::deleteFile(temp.c_str());
    PN_SET_ERROR(err, kErrBadResponse, "Bad http server response code(%d) - %s.", d.status, text.c_str());
    return err;
  }
  if (d.writeFailed || !closed) {
    // -823 with what the deletion reported (nothing when it succeeded).
    err.setError(kErrBadResponse, ZnUtils::deleteFile(temp.c_str()));
    return err;
  }
  // The cached name is touched only here, after transfer, status and writing have all succeeded.
  if (ZnUtils::ErrorCode e = ZnUtils::moveFile(temp.c_str(), cachePath_.ptr())) {
    ZnUtils::deleteFile(temp.c_str());
    err.setError(kErrFileIO, e);
  }
  return err;
}

} // namespace Pellam::Networking
