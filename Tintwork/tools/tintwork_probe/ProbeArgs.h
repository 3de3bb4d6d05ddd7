#pragma once
// Argument reading and output of tintwork_probe: numbers must be read whole,
// usage errors name what was given and answer 2, refusals print the
// library's message and answer 1, numbers print so they read back to the
// same float (%.9g).

#include <cstdint>
#include <string_view>
#include <vector>

#include "NorixLib/string/String.h"

namespace TintworkProbe {

inline constexpr int kRefused = 1;
inline constexpr int kUsageError = 2;

/// "tintwork_probe: <what> '<given>'" on stderr; answers kUsageError.
int usageError(std::string_view what, std::string_view given);
/// The usage errors of options and numbers in the wording of all our
/// programs, each answering kUsageError:
///   unknown option '--x'
///   option '--seed' needs a value
///   option '--seed': malformed number 'x' (expected an integer from -2147483648 to 2147483647)
/// (`name` an option "--seed" or an argument "FLAGS").
int unknownOption(std::string_view word);
int missingValue(std::string_view option);
int malformedNumber(std::string_view name, std::string_view given, std::string_view expected);
/// "option '--id': malformed value 'x' (expected KIND=V)".
int malformedValue(std::string_view name, std::string_view given, std::string_view expected);
/// The library's message on stderr; answers kRefused.
int refused(const Norix::String& message);

bool parseFloat(std::string_view text, float& out);
bool parseInt32(std::string_view text, int32_t& out);
bool parseUint64(std::string_view text, uint64_t& out);
/// "x,y,z".
bool parseTriple(std::string_view text, float out[3]);
/// "a,b,c,..." of any count of numbers (at most `limit`).
bool parseFloatList(std::string_view text, std::vector<float>& out, size_t limit);
/// "0" or "1".
bool parseFlag(std::string_view text, bool& out);

/// The floats on one line, separated by spaces.
void printFloats(const float* values, int count);

} // namespace TintworkProbe
