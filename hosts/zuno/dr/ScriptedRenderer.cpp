/*
 * Plays a distributed render session from a short text script, with one class serving both roles.
 * On the client, loadScene fills pending_ with frame numbers, clientRequest hands them out one at
 * a time, onRendererNotification records them in done_, and onHostRemoved puts unfinished ones
 * back. On the server, sceneReceived takes the script, beginFrame sets the frame, and renderImage
 * fetches the assets, sleeps for the scripted time and reports the frame to the client. The mutex
 * lock_ guards the scene, the frame sets and the current sequence and frame. Binary blocks are
 * built from little-endian 32-bit words.
 */
#include "zuno/dr/ScriptedRenderer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace Zuno {

namespace {

using Fields = ZnUtils::JsonWriter;

constexpr int32_t kNotification = 0x1002;
constexpr int32_t kDataRequest = 0x1001;

// Assembling the value byte by byte works on any host byte order and needs no aligned pointer: the
// bytes 10 27 00 00 read as 10000.
uint32_t rd32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void wr32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// {8, 5} becomes the bytes 08 00 00 00 05 00 00 00, with *length set to 8. In the two-word blocks
// made here the first word is the byte length, and createFrameData reads the frame number from
// offset 4.
void *block(std::initializer_list<uint32_t> words, int32_t *length) {
  auto *p = static_cast<uint8_t *>(std::malloc(words.size() * 4));
  int i = 0;
  for (uint32_t w : words)
    wr32(p + 4 * i++, w);
  *length = static_cast<int32_t>(words.size() * 4);
  return p;
}

// A changes block that brings the data up to `index`.
void *changes(uint64_t index, int32_t *length) {
  auto *p = static_cast<uint8_t *>(std::malloc(16));
  std::memcpy(p, "ZUNO", 4);
  wr32(p + 4, 0);
  // The index goes out low word first, so 0x100000002 is written as 2 and then 1. clientRequest
  // joins the index of a request in the same order.
  wr32(p + 8, static_cast<uint32_t>(index));
  wr32(p + 12, static_cast<uint32_t>(index >> 32));
  *length = 16;
  return p;
}

// A file that cannot be opened gives an empty text, while an empty file still gives 16 hex digits,
// so the two cases stay apart in the log.
std::string fileDigest(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return "";
  uint64_t h = 1469598103934665603ull;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (size_t i = 0; i < n; ++i)
      h = (h ^ buffer[i]) * 1099511628211ull;
  std::fclose(f);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

class ScriptedFrame final : public ZunoFrameData {
public:
  explicit ScriptedFrame(int32_t n) : number_(n) {}
  int32_t frameNumber() const override { return number_; }

private:
  int32_t number_;
};

} // namespace

// Fills the members as it reads and stops at the first bad line, so a failed parse leaves the
// object partly filled. That is why loadScene and sceneReceived parse into a local and copy it
// only on success. A repeated number keeps its last value, while assets add up.
bool SceneScript::parse(const std::string &text, std::string *error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    // A value out of range matches no other key and ends at the error below: 100001 is rejected, 0
    // is accepted.
    if (key == "frames" && (words >> frames) && frames >= 0 && frames <= 100000)
      continue;
    if (key == "frame_ms" && (words >> frameMs) && frameMs >= 0)
      continue;
    if (key == "empty_frame_changes") {
      emptyFrameChanges = true;
      continue;
    }
    if (key == "sequence_changes_later") {
      sequenceChangesLater = true;
      continue;
    }
    if (key == "asset_to") {
      std::string target, path;
      words >> target;
      // getline takes the rest of the line after the blanks, so a path may contain spaces.
      std::getline(words >> std::ws, path);
      if (!target.empty() && !path.empty()) {
        targeted.emplace_back(target, path);
        // The path joins assets as well, so that resolvePath accepts it and loadScene logs its
        // digest; renderImage keeps it out of the untargeted fetches.
        assets.push_back(path);
        continue;
      }
    }
    if (key == "asset") {
      std::string path;
      std::getline(words >> std::ws, path);
      if (!path.empty()) {
        assets.push_back(path);
        continue;
      }
    }
    if (error)
      *error = "scene line " + std::to_string(number) + ": cannot read \"" + line + "\"";
    return false;
  }
  return true;
}

// The pointers lead to members, so they are valid only while this sequence lives.
const void *ScriptedSequence::queryInterface(uint64_t id) {
  if (id == kAssetOptionsId)
    return &assets_;
  if (id == kWaitOptionsId)
    return &wait_;
  return nullptr;
}

ScriptedRenderer::ScriptedRenderer(Role role, JsonLog &log) : role_(role), log_(log) {}
ScriptedRenderer::~ScriptedRenderer() = default;

bool ScriptedRenderer::loadScene(const std::string &path, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error)
      *error = "cannot read scene " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Parsing into a local keeps the previous scene and its frame sets intact when the new text is
  // bad.
  SceneScript scene;
  if (!scene.parse(text.str(), error))
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  sceneText_ = text.str();
  scene_ = scene;
  // Completions and assignments of the previous scene must go too, or allFramesDone would count
  // them for the new one. Frames start at 0: a script with 3 frames makes 0, 1 and 2 pending.
  pending_.clear();
  done_.clear();
  assigned_.clear();
  for (int f = 0; f < scene_.frames; ++f)
    pending_.insert(f);
  // clientSequence_ owns the new object and sequence_ merely points at it, so both change together
  // under the lock.
  clientSequence_ = std::make_unique<ScriptedSequence>(&log_, assetOptions_);
  sequence_ = clientSequence_.get();
  for (const std::string &a : scene_.assets)
    log_.event("scene_asset", Fields::fields().member("asset", a).member("digest", fileDigest(a)));
  return true;
}

bool ScriptedRenderer::allFramesDone() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(done_.size()) >= scene_.frames;
}

int ScriptedRenderer::framesDone() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(done_.size());
}

void *ScriptedRenderer::queryInterface(uint64_t id) {
  // The cast must select the AssetManager base before the pointer becomes void, because
  // getZunoAssetManager casts it straight back to that type and the addresses of different bases
  // can differ.
  if (id == kAssetManagerId)
    return static_cast<AssetManager *>(this);
  if (id == kPollingId && polling_.load())
    return static_cast<DrPolling *>(this);
  return nullptr;
}

// Succeeds only on an exact match with a path in the script, and leaves the argument as it was.
bool ScriptedRenderer::resolvePath(ZnUtils::CharString &path) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string &a : scene_.assets)
    if (path == a.c_str())
      return true;
  return false;
}

int ScriptedRenderer::remainingWork() {
  std::lock_guard<std::mutex> guard(lock_);
  return scene_.frames - static_cast<int>(done_.size());
}

// The outputs are cleared first, so a branch that returns 0 without filling them reports success
// with no data. The role then decides whether the answer comes from local state or from a message
// sent through api_.
int ScriptedRenderer::requestData(const DrMessageInfo *record, const void *request, void **data,
                                  int32_t *length, int) {
  *data = nullptr;
  *length = 0;
  if (!request)
    return 1;
  const auto *q = static_cast<const uint8_t *>(request);
  return role_ == Role::Client ? clientRequest(record, q, data, length) : serverRequest(q, data, length);
}

int ScriptedRenderer::clientRequest(const DrMessageInfo *record, const uint8_t *q, void **data,
                                    int32_t *length) {
  const uint32_t kind = rd32(q + 8);
  if (rd32(q + 4) == 3)
    return 0; // pollRenderer
  std::lock_guard<std::mutex> guard(lock_);
  switch (kind) {
  case 3: // sequence parameters
    *data = block({8, static_cast<uint32_t>(scene_.frames)}, length);
    return 0;
  case 5:
    if (scene_.emptyFrameChanges)
      return 0;
    [[fallthrough]];
  case 4: { // changes: everything is there at the asked position
    // Kind 5 also arrives here through the fallthrough, so the kind is tested again and only kind
    // 4 is held back.
    if (kind == 4 && scene_.sequenceChangesLater)
      return 2;
    const uint64_t at = static_cast<uint64_t>(rd32(q + 16)) | (static_cast<uint64_t>(rd32(q + 20)) << 32);
    *data = changes(at, length);
    return 0;
  }
  case 2: { // frame parameters: the next frame nobody renders
    // An empty pending_ is not yet the end, because an assigned frame can come back through
    // onHostRemoved. With 3 frames, 2 done and 1 assigned, the result is 2; with all 3 done it is
    // 1.
    if (pending_.empty())
      return done_.size() >= static_cast<size_t>(scene_.frames) ? 1 : 2;
    // Removing the frame under the lock keeps two requests from getting the same one. Booking it
    // under its connection lets onHostRemoved find it again.
    const int frame = *pending_.begin();
    pending_.erase(pending_.begin());
    if (record)
      assigned_[record->connection.value()].insert(frame);
    *data = block({8, static_cast<uint32_t>(frame)}, length);
    log_.event("frame_assigned", Fields::fields().member("frame", frame));
    return 0;
  }
  default:
    return 4;
  }
}

// Sends the request as it stands, taking its byte length from its first word, and turns the reply
// type into a result number. A failed send is logged and gives 1, like a missing api_.
int ScriptedRenderer::serverRequest(const uint8_t *q, void **data, int32_t *length) {
  if (!api_)
    return 1;
  DrReply reply;
  ZnUtils::ErrorCode e = api_->sendMessageAndWait(&reply, kDataRequest, 0, 0, 0, q,
                                                  static_cast<int32_t>(rd32(q)), 1);
  if (e) {
    log_.printErrorCode(e);
    return 1;
  }
  // Only type 0x2000 passes its buffer on to the caller; the other branches drop the reply, so
  // they free it here.
  switch (reply.info.type) {
  case 0x2000:
    *data = reply.data;
    *length = reply.length;
    return 0;
  case 0x2001: std::free(reply.data); return 3;
  case 0x2002: std::free(reply.data); return 2;
  case 0x2003: std::free(reply.data); return 1;
  default: std::free(reply.data); return 4;
  }
}

void ScriptedRenderer::onRendererNotification(const DrMessageInfo *record, int category, int code,
                                              int, int, const void *data, int32_t length) {
  if (category != 1)
    return;
  std::string text;
  // The length bounds the search for a terminator, so a text without one is still read within its
  // block.
  if (data && length > 0)
    text.assign(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), static_cast<size_t>(length)));
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A finished frame also leaves the set of its connection, so losing that host later does not
    // return it.
    done_.insert(code);
    if (record)
      assigned_[record->connection.value()].erase(code);
  }
  log_.event("frame_rendered", Fields::fields().member("frame", code).member("by", text));
}

void ScriptedRenderer::onHostRemoved(ConnectionId connection, const DrHost &host, int reason) {
  int returned = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = assigned_.find(connection.value());
    // Frames finished in the meantime stay out of pending_: if 4 and 7 are booked and 7 is in
    // done_, only 4 returns and the count is 1.
    if (it != assigned_.end()) {
      for (int f : it->second)
        if (!done_.count(f)) {
          pending_.insert(f);
          ++returned;
        }
      assigned_.erase(it);
    }
  }
  char address[24];
  std::snprintf(address, sizeof address, "%d.%d.%d.%d", host.address.octets[0], host.address.octets[1],
                host.address.octets[2], host.address.octets[3]);
  log_.event("host_removed", Fields::fields()
                                 .member("host", address)
                                 .member("port", host.port)
                                 .member("reason", reason)
                                 .member("frames_returned", returned));
}

void ScriptedRenderer::onHostConnected(const DrHost &host) {
  log_.event("host_connected", Fields::fields().member("host", host.address.text).member("port", host.port));
}

void ScriptedRenderer::onHostDisconnected(const DrHost &) {}

// Side 1 gets a stream over a copy of the scene text, so a later loadScene does not disturb it.
// Other sides get an empty stream, the kind whose bytes sceneReceived parses.
ZnUtils::PStream *ScriptedRenderer::openSceneStream(int side, const void *, int32_t) {
  if (side == 1) {
    std::lock_guard<std::mutex> guard(lock_);
    return new BufferStream(std::vector<uint8_t>(sceneText_.begin(), sceneText_.end()));
  }
  return new BufferStream;
}

// Deletes the stream whether or not the transfer failed. The cast relies on the stream coming from
// openSceneStream.
void ScriptedRenderer::closeSceneStream(ZnUtils::PStream *stream, int side, int failed) {
  if (failed)
    log_.event("scene_stream_failed", Fields::fields().member("side", side));
  delete static_cast<BufferStream *>(stream);
}

void ScriptedRenderer::sceneReceived(ZnUtils::PStream *stream) {
  auto *b = static_cast<BufferStream *>(stream);
  const std::string text(b->bytes().begin(), b->bytes().end());
  SceneScript scene;
  std::string error;
  if (!scene.parse(text, &error)) {
    log_.error("%s", error.c_str());
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  scene_ = scene;
  log_.event("scene_received", Fields::fields().member("bytes", text.size()).member("assets", scene.assets.size()));
}

void ScriptedRenderer::endSession() {
  sessions_.fetch_add(1);
  log_.event("session_end", Fields::fields().member("sessions", sessions_.load()));
}

// The block must hold at least two words, but its content is not used. The new object becomes the
// current sequence and lives until releaseSequenceData.
ZunoSequenceData *ScriptedRenderer::createSequenceData(const void *data, int32_t length) {
  if (!data || length < 8)
    return nullptr;
  auto *s = new ScriptedSequence(&log_, assetOptions_);
  std::lock_guard<std::mutex> guard(lock_);
  sequence_ = s;
  return s;
}

void ScriptedRenderer::releaseSequenceData(ZunoSequenceData *sequence) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A newer sequence must survive the release of an older one: after creating A and then B,
    // releasing A leaves sequence_ at B.
    if (sequence_ == sequence)
      sequence_ = nullptr;
  }
  delete static_cast<ScriptedSequence *>(sequence);
}

ZunoFrameData *ScriptedRenderer::createFrameData(const void *data, int32_t length) {
  if (!data || length < 8)
    return nullptr;
  return new ScriptedFrame(static_cast<int32_t>(rd32(static_cast<const uint8_t *>(data) + 4)));
}

void ScriptedRenderer::releaseFrameData(ZunoFrameData *frame) { delete static_cast<ScriptedFrame *>(frame); }

void ScriptedRenderer::beginSequence(ZunoSequenceData *) { log_.event("sequence_begin"); }
void ScriptedRenderer::endSequence() { log_.event("sequence_end"); }

// Keeps the number for renderImage, which is not given the frame; a null frame counts as 0.
void ScriptedRenderer::beginFrame(ZunoFrameData *frame) {
  std::lock_guard<std::mutex> guard(lock_);
  currentFrame_ = frame ? frame->frameNumber() : 0;
}

void ScriptedRenderer::renderImage(void *) {
  SceneScript scene;
  int frame;
  {
    // Working on copies means the fetches and the sleep run without the lock, so other calls are
    // not held up for the whole frame.
    std::lock_guard<std::mutex> guard(lock_);
    scene = scene_;
    frame = currentFrame_;
  }
  std::vector<std::pair<std::string, std::string>> fetches; // target ("" none), path
  // Untargeted assets come first, then the targeted pairs in script order. With assets a and b and
  // the pair (X, b), the list is ("", a), (X, b). A path listed both ways is fetched only for its
  // targets.
  for (const std::string &asset : scene.assets) {
    bool targeted = false;
    for (const auto &t : scene.targeted)
      targeted = targeted || t.second == asset;
    if (!targeted)
      fetches.emplace_back("", asset);
  }
  fetches.insert(fetches.end(), scene.targeted.begin(), scene.targeted.end());
  for (const auto &[target, asset] : fetches) {
    ZnUtils::CharString path(asset.c_str());
    const int ok = api_ ? api_->fetchAsset(path, target.empty() ? nullptr : target.c_str(), 0, nullptr) : 0;
    log_.event("asset_fetched", Fields::fields()
                                    .member("asset", asset)
                                    .member("local", path.c_str())
                                    .member("ok", ok)
                                    .member("digest", ok ? fileDigest(path.c_str()) : std::string()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(scene.frameMs));
  char host[256] = "server";
  // The array is zero-filled after its initial text and the last byte is withheld from the call,
  // so the name stays terminated even if it is cut.
  gethostname(host, sizeof host - 1);
  char text[320];
  std::snprintf(text, sizeof text, "%s pid %d", host, static_cast<int>(getpid()));
  // The word holds 1 above the low 24 bits and the frame within them: frame 5 gives 0x1000005.
  // Script frames stay below 100000, so the mask does not cut them. The length includes the
  // terminator.
  if (api_)
    api_->postToClient(kNotification, (1 << 24) | (frame & 0xFFFFFF), 0, 0, text,
                       static_cast<int32_t>(std::strlen(text) + 1));
  log_.event("frame_done", Fields::fields().member("frame", frame));
}

ZnUtils::PStream *ScriptedRenderer::openDataStream(const void *, int32_t) {
  return new BufferStream(std::vector<uint8_t>{'d', 'a', 't', 'a'});
}

void ScriptedRenderer::closeDataStream(ZnUtils::PStream *stream, int) {
  delete static_cast<BufferStream *>(stream);
}

} // namespace Zuno
