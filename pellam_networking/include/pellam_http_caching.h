#pragma once
// CachedHttpFile: a local copy, in the library's work folder, of one file
// published over HTTP. init downloads it unless the copy is younger than
// the maximum age. The download streams into a temporary file beside the
// copy and replaces it only when complete, so a failure keeps the old copy.

#include "pellam_err.h"
#include "znutils/core/CharString.h"

namespace Pellam::Networking {

class PELLAM_API CachedHttpFile {
public:
  /// fileName must be a plain relative name inside the work folder (no
  /// "..", not absolute); otherwise init fails with -815.
  CachedHttpFile(const char *url, const char *fileName, int maxAgeHours);
  Err init();
  const ZnUtils::CharString &cachePath() const { return cachePath_; }
  void setRequestTimeoutMs(int ms) { timeoutMs_ = ms; }

private:
  ZnUtils::CharString url_;
  ZnUtils::CharString cachePath_;
  bool nameValid_ = true;
  int maxAgeHours_;
  int timeoutMs_ = 5000;
};

} // namespace Pellam::Networking
