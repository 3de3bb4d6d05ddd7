// Header sets fed with arbitrary keys, values and operations, and a request's
// header lines gathered in external-strings mode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pellam_headers.h"
#include "pellam_multipart.h"

using namespace Pellam::Networking;

// Decodes the input twice: first as a sequence of operations on one header set, each step being
// three control bytes plus key and value bytes, then as text lines handed to the request header
// gathering. No results are compared, so a finding is a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Headers owned;
  std::vector<std::string> texts; // kept alive for the external set
  // Each step takes at least three bytes and adds two strings, so 9 bytes give at most 6 and the
  // reserve is never exceeded. Growth would leave key dangling once value is pushed.
  texts.reserve(size);
  size_t i = 0;
  auto take = [&](size_t n) {
    n = std::min(n, size - i);
    std::string s(reinterpret_cast<const char *>(data + i), n);
    i += n;
    return s;
  };
  while (i + 3 <= size) {
    const uint8_t op = data[i++];
    const size_t keyLength = data[i++] % 24;
    const size_t valueLength = data[i++] % 40;
    texts.push_back(take(keyLength));
    const std::string &key = texts.back();
    texts.push_back(take(valueLength));
    const std::string &value = texts.back();
    const char *k = (op & 0x40) ? Atom::key(op & 15) : key.c_str();
    // Bit 6 picks an atom's key over the input's, bit 7 the length form. The low bits also choose
    // the operation: 0x4A removes with atom key 10 and length 0.
    const int32_t kl = (op & 0x40) ? ((op & 0x80) ? -2 : 0) : static_cast<int32_t>(op & 0x80 ? -1 : key.size());
    switch (op & 7) {
    case 0:
    case 1: owned.set(k, kl, value.c_str(), static_cast<int32_t>(value.size()), (op & 1) != 0); break;
    case 2: owned.remove(k, kl); break;
    case 3: {
      Headers::const_iterator it = owned.find(k, kl);
      int n = 0;
      it.valueAsInt(n);
      it.keyMatches(key.c_str(), -1);
      break;
    }
    case 4: owned.setUnquoteValuesIfNeeded(); break;
    case 5: {
      Headers copy;
      copy.copy(owned, (op & 8) != 0);
      for (Headers::const_iterator it = copy.enumerate(); !it.atEnd(); it.next()) {
        if (it.keyName()) (void)std::strlen(it.keyName());
        (void)std::strlen(it.valueText());
      }
      break;
    }
    case 6: Atom::fromString(key.c_str(), -1).toString(); break;
    default: owned.clear(); break;
    }
  }
  // The same bytes as request header lines "name: value\n".
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> names, values;
  size_t start = 0;
  while (start < text.size() && names.size() < 200) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t colon = line.find(':');
    // Without a colon, substr(0, npos) keeps the whole line as the name.
    names.push_back(line.substr(0, colon));
    values.push_back(colon == std::string::npos ? std::string() : line.substr(colon + 1));
    start = end + 1;
  }
  std::vector<HeaderPair> pairs;
  // The pairs borrow the strings' buffers, so names and values must stay unchanged from here on.
  for (size_t n = 0; n < names.size(); ++n) pairs.push_back({names[n].c_str(), values[n].c_str()});
  IncomingRequestInfo info;
  gatherRequestHeaders(info, pairs.data(), static_cast<int>(pairs.size()));
  return 0;
}
