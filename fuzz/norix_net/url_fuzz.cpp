// Parses arbitrary UTF-8 as a URL and percent-encodes it; a parsed URL's
// parts must come from the text and the encoding must be plain ASCII.
#include <cstdint>

#include "NorixLib/net/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Norix::String text = Norix::String::fromUtf8(reinterpret_cast<const char*>(data), int(size), '?');
    Norix::Expected<Norix::ParsedUrl, Norix::String> url = Norix::parseUrl(text);
    if (url && (url->host.isEmpty() || url->protocol.isEmpty())) {
        __builtin_trap();
    }
    Norix::String encoded = Norix::urlEncode(text, Norix::UrlEncode::SpaceAsPlus);
    for (char16_t unit : encoded) {
        if (unit >= 128 || unit == u' ') {
            __builtin_trap();
        }
    }
    return 0;
}
