/*
 * Defines an abstract call surface for host lists, render sessions, messages and asset transfer,
 * together with the function types that set it up and tear it down. The init functions take the
 * address of an API pointer along with the renderer objects, and the matching done functions take
 * such an address again. Client and server setup differ: only the client form accepts a path hook
 * and a flag for listening to broadcasts. Many operations come in two forms, one naming a renderer
 * and one without it.
 */
#pragma once
// The API object through which the renderer core drives distributed
// rendering, and the signatures of the plug-in's four exports.

#include <cstdint>

#include "zuno/dr/DrTypes.h"
#include "zuno/dr/RendererObjects.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/Table.h"

namespace ZnUtils {
class PStream;
}

namespace Zuno {

using DrHostTable = ZnUtils::Table<DrHost>;
using DrAddressTable = ZnUtils::Table<DrAddress>;

/// Address and port of a peer connection.
struct DrPeerAddress {
  // One byte per octet, unlike DrAddress, which spends a 32-bit integer on each; convert element
  // by element, since a block copy between the two would scramble the address.
  uint8_t address[4] = {0, 0, 0, 0};
  int32_t port = 0;
};

/// A reply record of sendMessageAndWait.
struct DrReply {
  // Has no destructor, so dropping or overwriting a filled record without freeing data leaks the
  // block. A fresh record holds null, which free accepts.
  DrMessageInfo info;
  void *data = nullptr; ///< malloc'ed; the caller frees it
  int32_t length = 0;
};

// Calls go through the virtual table, so core and plug-in must agree on the order and signatures
// of these functions. Adding, removing or moving one means rebuilding both sides.
class ZunoDR1API {
public:
  virtual ~ZunoDR1API() = default;
  virtual int findHosts(DrHostTable &found) = 0;
  virtual int findHosts(ZunoRenderer *renderer, DrHostTable &found) = 0;
  virtual void sendToHosts(ZunoRenderer *renderer, int type, int param1, int param2) = 0;
  virtual int startDR(ZunoRenderer *renderer, const DrAddressTable &hosts, int maxHosts,
                      ProgressCallback *log) = 0;
  // This table carries a control port for each host; the address-only overload has no place for
  // one.
  virtual int startDR(ZunoRenderer *renderer, const DrHostTable &hosts, int maxHosts,
                      ProgressCallback *log) = 0;
  virtual int pollRenderer(ZunoRenderer *renderer, int value1, int value2,
                           ProgressCallback *progress) = 0;
  virtual int endDR(ZunoRenderer *renderer) = 0;
  virtual void getHosts(DrHostTable &hosts) = 0;
  virtual void getHosts(ZunoRenderer *renderer, DrHostTable &hosts) = 0;
  virtual void getActiveHosts(DrHostTable &hosts) = 0;
  virtual void getActiveHosts(ZunoRenderer *renderer, DrHostTable &hosts) = 0;
  virtual void getInactiveHosts(DrHostTable &hosts) = 0;
  virtual void getInactiveHosts(ZunoRenderer *renderer, DrHostTable &hosts) = 0;
  virtual int addHost(const DrHost &host) = 0;
  virtual int addHost(ZunoRenderer *renderer, const DrHost &host) = 0;
  virtual int removeHost(const DrHost &host) = 0;
  virtual int removeHost(ZunoRenderer *renderer, const DrHost &host) = 0;
  virtual void setHosts(const DrHostTable &hosts, int maxHosts) = 0;
  virtual void setHosts(ZunoRenderer *renderer, const DrHostTable &hosts, int maxHosts) = 0;
  virtual void abortRender() = 0;
  virtual void sendServerMessage(const char *text, int param1) = 0;
  virtual void sendServerMessage(const char *text) = 0;
  virtual bool receiveClientStream(const void *request, int32_t length, ZnUtils::PStream *sink) = 0;
  virtual void setDefaultSendTimeout(int milliseconds) = 0;
  virtual int getSendTimeout() = 0;
  // The path is a mutable reference and may come back changed, so keep a copy if the original text
  // is still needed.
  virtual int fetchAsset(ZnUtils::CharString &path, const char *target, int mapOnly,
                         ProgressCallback *progress) = 0;
  virtual void registerAssetListProvider(ZunoRenderer *renderer, AssetListProvider *provider,
                                         const char *name) = 0;
  virtual int getAssetsList(ZnUtils::CharString &list, const char *providerName) = 0;
  virtual int getFileList(ZnUtils::Table<ZnUtils::CharString> &files, const char *pattern) = 0;
  // The type and three parameters correspond to the fields of DrMessageInfo. Check the returned
  // ErrorCode as well as the reply, whose data block belongs to the caller.
  virtual ZnUtils::ErrorCode sendMessageAndWait(DrReply *reply, int type, int param1, int param2,
                                                int param3, const void *data, int32_t length,
                                                int wait) = 0;
  // Takes the same message fields but has no reply record, so a caller that needs the peer's
  // answer has to use sendMessageAndWait.
  virtual ZnUtils::ErrorCode postToClient(int type, int param1, int param2, int param3,
                                          const void *data, int32_t length) = 0;
  virtual uint32_t getPeerAddress(ZunoRenderer *renderer, ConnectionId connection) = 0;
  virtual bool getPeerName(ZunoRenderer *renderer, ConnectionId connection, char *buffer,
                           int size) = 0;
  virtual DrPeerAddress getClientAddress() = 0;
  // Compares no port, because DrAddress has none: two servers on one machine with different ports
  // get the same answer.
  virtual bool isLocalHost(const DrAddress &address) = 0;
  virtual int isServerRunning() = 0;
};

extern "C" {
using InitClientFn = void (*)(ZunoRenderer *renderer, RendererDRInterface *dr, ZunoDR1API **api,
                              int controlPort, ProgressCallback *log, DrPathHook *pathHook,
                              int broadcastPort, int listenForBroadcasts, ZnUtils::ErrorCode *errors);
using InitServerFn = void (*)(ZunoRenderer *renderer, RendererDRInterface *dr, ZunoDR1API **api,
                              int controlPort, ProgressCallback *log, int broadcastPort,
                              ZnUtils::ErrorCode *errors);
using DoneClientFn = void (*)(ZunoRenderer *renderer, ZunoDR1API **api, ZnUtils::ErrorCode *errors);
using DoneServerFn = void (*)(ZunoDR1API **api, ZnUtils::ErrorCode *errors);
}

} // namespace Zuno
