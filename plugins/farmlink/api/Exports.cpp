// The four entry points of the plug-in: the only symbols it exports.

#include "plugins/farmlink/dr/DrApi.h"

// C linkage keeps the names unmangled, so a loader can look them up as plain text, and the
// visibility attribute exports them even in a build that hides symbols by default. Parameter types
// are not part of such names, so a changed signature goes unnoticed at link time.
#define FARMLINK_EXPORT extern "C" __attribute__((visibility("default")))

FARMLINK_EXPORT void initClient(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr,
                                Zuno::ZunoDR1API **api, int controlPort, Zuno::ProgressCallback *log,
                                Zuno::DrPathHook *pathHook, int broadcastPort,
                                int listenForBroadcasts, ZnUtils::ErrorCode *errors) {
  Farmlink::initClient(renderer, dr, api, controlPort, log, pathHook, broadcastPort,
                       listenForBroadcasts, errors);
}

FARMLINK_EXPORT void initServer(Zuno::ZunoRenderer *renderer, Zuno::RendererDRInterface *dr,
                                Zuno::ZunoDR1API **api, int controlPort, Zuno::ProgressCallback *log,
                                int broadcastPort, ZnUtils::ErrorCode *errors) {
  Farmlink::initServer(renderer, dr, api, controlPort, log, broadcastPort, errors);
}

FARMLINK_EXPORT void doneClient(Zuno::ZunoRenderer *renderer, Zuno::ZunoDR1API **api,
                                ZnUtils::ErrorCode *errors) {
  Farmlink::doneClient(renderer, api, errors);
}

// Takes no renderer, unlike doneClient: a process has one render server but may have a client for
// each renderer.
FARMLINK_EXPORT void doneServer(Zuno::ZunoDR1API **api, ZnUtils::ErrorCode *errors) {
  Farmlink::doneServer(api, errors);
}
