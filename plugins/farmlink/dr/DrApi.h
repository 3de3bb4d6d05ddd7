#pragma once
// The process-wide side of the plug-in: the render server, the registry of
// render clients (one per renderer instance), the API object the core
// drives everything through, and the bodies of the four exports.

#include "zuno/dr/ZunoDR1API.h"

namespace Farmlink {

class RenderClient;
class RenderServer;

void initClient(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr, Zuno::ZunoDR1API **api,
                int controlPort, Zuno::ProgressCallback *log, Zuno::DrPathHook *pathHook,
                int broadcastPort, int listenForBroadcasts, ZnUtils::ErrorCode *errors);
void initServer(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr, Zuno::ZunoDR1API **api,
                int controlPort, Zuno::ProgressCallback *log, int broadcastPort,
                ZnUtils::ErrorCode *errors);
void doneClient(Zuno::ZunoRenderer *renderer, Zuno::ZunoDR1API **api, ZnUtils::ErrorCode *errors);
void doneServer(Zuno::ZunoDR1API **api, ZnUtils::ErrorCode *errors);

/// The process's render server.
RenderServer &renderServer();
/// The client of a renderer (null: the first), created when there is none.
RenderClient *findClient(Zuno::ZunoRenderer *renderer);
/// Number of registered clients.
int clientCount();
/// True while the API object is handed out.
bool apiExists();
/// The host name of a connection of the client (its computer name for a
/// zero id), cached process-wide; false when the connection is unknown.
bool cachedPeerName(RenderClient &client, Zuno::ConnectionId c, char *buffer, int size);

} // namespace Farmlink
