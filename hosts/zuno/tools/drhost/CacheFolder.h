#ifndef DRHOST_CACHE_FOLDER_H
#define DRHOST_CACHE_FOLDER_H
// The asset cache folder of one drhost server: named from the port the
// server listens on (zuno_assets_<uid>_<port> in TMPDIR or /tmp) unless
// ZUNO_ASSETS_CACHE_FOLDER names one, so servers of one user on one machine
// keep apart; the folder the server made is removed when it ends, unless it
// is to be kept.

#include <string>

namespace DrHost {

class ServerCacheFolder {
public:
  /// Names the folder for `port` (sets ZUNO_ASSETS_CACHE_FOLDER for the
  /// plug-in) before the server starts, and notes whether it is there yet.
  ServerCacheFolder(int port, bool keep);
  /// Removes the folder when this server made it and it is not kept.
  ~ServerCacheFolder();
  ServerCacheFolder(const ServerCacheFolder &) = delete;
  ServerCacheFolder &operator=(const ServerCacheFolder &) = delete;

  const std::string &path() const noexcept { return path_; }

private:
  std::string path_;
  bool existed_ = true;
  bool keep_ = false;
};

/// The control port the plug-in takes when none is given: ZUNO_DR_CONTROLPORT
/// when it is a port number, else 20204.
int defaultControlPort();

} // namespace DrHost

#endif // DRHOST_CACHE_FOLDER_H
