// The ".cube" and ".3dl" readers. Samples collect in buffers that grow with
// the lines really read, so a declared size alone never allocates.

#include "Tintwork/colorMappingOperators/LutReaders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "Tintwork/colorMappingOperators/LutTextScan.h"

namespace Norix {
namespace {

/// One table being read: its declared size and count, the samples so far.
struct TableInProgress {
    int32_t size = 0;
    int32_t count = 0;
    float domainMin = 0.0f;
    float domainMax = 1.0f;
    std::vector<Rgb> samples;
    bool written = false;
    bool startedAtZero = false;

    // Stores a sample and grows the buffer just far enough to hold it. The first call fixes
    // startedAtZero for good; a first index past 0 leaves default samples in front, which
    // complete() rejects.
    void put(int32_t index, const Rgb& value) {
        if (!written) {
            written = true;
            startedAtZero = index == 0;
        }
        if (size_t(index) >= samples.size()) {
            samples.resize(size_t(index) + 1);
        }
        samples[size_t(index)] = value;
    }
    /// Every sample given by the file. Writes run on from where the first
    /// one fell, so a table whose first write was sample 0 and that reaches
    /// its count holds no sample the file did not give; one whose samples a
    /// later size line cut short, or that the index entered past 0, does not.
    bool complete() const { return written && startedAtZero && samples.size() == size_t(count); }
    template <class Table>
    Table finish() {
        Table table(count, size);
        samples.resize(size_t(count));
        std::copy(samples.begin(), samples.end(), table.samples.begin());
        table.domainMin = domainMin;
        table.domainMax = domainMax;
        return table;
    }
};

/// The divisor of integer samples: the bit depth that holds H, at least 8 bits.
int32_t integerDivisor(int32_t largest) {
    // Works on half the maximum: 1023 gives 1023 / 2 + 1 = 512, which rounds up to 1024, and the
    // callers divide by 1024 - 1 = 1023. The clamp keeps the result within 256 to 65536, so
    // all-zero samples still divide by 255.
    return std::min(std::max(roundUpPowerOf4(largest / 2 + 1), 256), 65536);
}

float clampedRatio(float value, float divisor) { return std::max(0.0f, value / divisor); }

bool validSize(int32_t size, int32_t largest) { return size >= 2 && size <= largest; }

/// One shaper part read as a 32-bit integer by the simple text reader, which
/// reads the integer the part begins with.
bool readShaperInt(std::string_view text, int32_t& out) {
    try {
        SimpleTextDeserializer in(String::fromAscii(text.data(), int(text.size())));
        out = int32_t(in.deserializeInt(4));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Must differ from each kLutRead code, above all from kLutReadOk: a callback answering 0 would end
// the file early as a success.
constexpr int32_t kKeepReading = -1;

/// Hands each line that is neither empty nor a comment to `onLine` until it
/// answers a result (not kKeepReading); an over-long line fails the file.
template <class OnLine>
int32_t forEachContentLine(Io::BinaryInputStream& stream, const OnLine& onLine) {
    LutLineReader reader(stream);
    std::string line;
    for (;;) {
        const LutLineResult read = reader.read(line);
        if (read == LutLineResult::TooLong) {
            return kLutReadNonStandard;
        }
        if (read == LutLineResult::End) {
            return kLutReadOk;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (const int32_t result = onLine(line); result != kKeepReading) {
            return result;
        }
    }
}

} // namespace

// Each line is tried as a sample of the current target first and as a keyword second; unknown
// lines are passed over. With both tables declared the 1D samples come first, and switchPending
// moves target on to the 3D table once the 1D one is full.
int32_t readCubeFile(Io::BinaryInputStream& stream, Optional<Lut1D>& lut1D, Optional<Lut3D>& lut3D, String& title,
                     int32_t maxSize3D) {
    Rgb domainLow{0, 0, 0, 0}, domainHigh{1, 1, 1, 1}, scale{1, 1, 1, 1};
    Optional<TableInProgress> table1D, table3D;
    TableInProgress* target = nullptr;
    int32_t index = 0;
    bool switchPending = false;
    const int32_t read = forEachContentLine(stream, [&](const std::string& line) -> int32_t {
        if (target != nullptr) {
            if (const LutScan::Parsed<Rgb> colour = LutScan::parseRgb(line, LutScan::FloatForm::Strict); colour.ok()) {
                if (index >= target->count) {
                    return kLutReadNonStandard;
                }
                // DOMAIN_MIN and DOMAIN_MAX rescale sample values as they arrive, so they act only
                // on samples that follow them. With a domain of 0 to 4 the scale is 0.25 and a
                // sample of 2 is stored as 0.5; results below 0 become 0, those above 1 stay.
                const Float4 c(colour.value->r, colour.value->g, colour.value->b, 0.0f);
                const Float4 v = max((c - Float4(domainLow.r, domainLow.g, domainLow.b, 0.0f)) *
                                         Float4(scale.r, scale.g, scale.b, 1.0f),
                                     Float4(0.0f));
                target->put(index, Rgb{v[0], v[1], v[2], 0.0f});
                ++index;
                if (index == target->count && switchPending) {
                    target = &*table3D;
                    index = 0;
                    switchPending = false;
                }
                return kKeepReading;
            }
        }
        std::string text;
        int32_t size = 0;
        Rgb colour;
        float low = 0, high = 0;
        if (scanLine("TITLE %s", line, {&text}) == ScanResult::Match) {
            title = String::fromAscii(text.c_str(), int(text.size()));
        } else if (scanLine("LUT_1D_SIZE %d", line, {&size}) == ScanResult::Match) {
            if (!validSize(size, kLutMaxSize1D)) {
                return kLutReadNonStandard;
            }
            // A repeated size line starts an empty table but leaves index alone: in a file with
            // only a 1D table, after 3 samples the next one lands at index 3, and complete()
            // rejects the table.
            table1D.emplace();
            table1D->size = size;
            table1D->count = size;
        } else if (scanLine("LUT_3D_SIZE %d", line, {&size}) == ScanResult::Match) {
            if (!validSize(size, kLutMaxSize3D)) {
                return kLutReadNonStandard;
            }
            // Checked after the format's own limit, so a size such as 2000 is non-standard
            // whatever the caller allows, and only a legal size can be too large.
            if (size > maxSize3D) {
                return kLutReadTooLarge;
            }
            table3D.emplace();
            table3D->size = size;
            // Cannot overflow: 1290 * 1290 * 1290 is 2146689000, just below 2147483647.
            table3D->count = size * size * size;
        } else if (scanLine("DOMAIN_MIN %r", line, {&colour}) == ScanResult::Match) {
            domainLow = colour;
            // Taken from both bounds as they stand, so it may be infinite for a moment: DOMAIN_MIN
            // 1 against the default maximum of 1 divides by zero until DOMAIN_MAX 2 makes the
            // scale 1. That is why scale is judged only after the last line.
            scale = Rgb{1 / (domainHigh.r - domainLow.r), 1 / (domainHigh.g - domainLow.g), 1 / (domainHigh.b - domainLow.b), 1};
        } else if (scanLine("DOMAIN_MAX %r", line, {&colour}) == ScanResult::Match) {
            domainHigh = colour;
            scale = Rgb{1 / (domainHigh.r - domainLow.r), 1 / (domainHigh.g - domainLow.g), 1 / (domainHigh.b - domainLow.b), 1};
        } else if (scanLine("LUT_1D_INPUT_RANGE %f %f", line, {&low, &high}) == ScanResult::Match) {
            // Counts only after the table's own size line, and an empty or reversed range is
            // ignored. It sets the table's input domain and leaves the samples as they are, unlike
            // DOMAIN_MIN and DOMAIN_MAX.
            if (table1D && !(low >= high)) {
                table1D->domainMin = low;
                table1D->domainMax = high;
            }
        } else if (scanLine("LUT_3D_INPUT_RANGE %f %f", line, {&low, &high}) == ScanResult::Match) {
            if (table3D && !(low >= high)) {
                table3D->domainMin = low;
                table3D->domainMax = high;
            }
        }
        if (!table1D) {
            if (table3D) {
                target = &*table3D;
            }
            switchPending = false;
        } else {
            target = &*table1D;
            switchPending = bool(table3D);
        }
        return kKeepReading;
    });
    // A failed file leaves the tables it declared whose samples all arrived
    // (a table short of samples holds none it could use).
    const auto keepDeclared = [&](bool all) {
        // A declared table clears its slot even when it is not kept; the slot of a table the file
        // never declared stays as the caller passed it.
        if (table1D) {
            lut1D.reset();
            if (all || table1D->complete()) lut1D.emplace(table1D->finish<Lut1D>());
        }
        if (table3D) {
            lut3D.reset();
            if (all || table3D->complete()) lut3D.emplace(table3D->finish<Lut3D>());
        }
    };
    if (read != kLutReadOk) {
        keepDeclared(false);
        return read;
    }
    // Rejects a zero-width domain, whose scale is infinite, and a reversed one, whose scale is
    // negative.
    const bool scaleValid = std::isfinite(scale.r) && scale.r > 0 && std::isfinite(scale.g) && scale.g > 0 &&
                            std::isfinite(scale.b) && scale.b > 0;
    if (target == nullptr || index != target->count || !scaleValid ||
        (table1D && !table1D->complete()) || (table3D && !table3D->complete())) {
        keepDeclared(false);
        return kLutReadNonStandard;
    }
    keepDeclared(true);
    return kLutReadOk;
}

// Tells line kinds apart by their integers: a line that ends before a fourth one is a sample, one
// with four or more is the shaper, and others are skipped. Samples are kept raw because their
// divisor depends on the largest values in the file, known only at the end. lut3D is touched only
// on success.
int32_t read3dlFile(Io::BinaryInputStream& stream, Optional<Lut1D>& lut1D, Optional<Lut3D>& lut3D,
                    int32_t maxSize3D) {
    constexpr int64_t kMaxSamples = int64_t(kLutMaxSize3D) * kLutMaxSize3D * kLutMaxSize3D;
    const int64_t callerSamples = int64_t(maxSize3D) * maxSize3D * maxSize3D;
    std::vector<Rgb> samples;
    float maxima[3] = {0, 0, 0};
    int32_t values[4] = {0, 0, 0, 0};
    const int32_t read = forEachContentLine(stream, [&](const std::string& line) -> int32_t {
        const ScanResult scanned = scanLine("%d%d%d%d", line, {&values[0], &values[1], &values[2], &values[3]});
        if (scanned == ScanResult::MissingText) {
            if (int64_t(samples.size()) >= kMaxSamples) {
                return kLutReadNonStandard;
            }
            if (int64_t(samples.size()) >= callerSamples) {
                return kLutReadTooLarge;
            }
            samples.push_back(Rgb{float(values[0]), float(values[1]), float(values[2]), 0.0f});
            for (int c = 0; c < 3; ++c) {
                maxima[c] = std::max(maxima[c], float(values[c]));
            }
            return kKeepReading;
        }
        if (scanned != ScanResult::Match && scanned != ScanResult::TrailingText) {
            return kKeepReading;
        }
        // Cut at single spaces; a run of spaces gives empty parts, which are skipped.
        std::vector<int32_t> entries;
        for (size_t start = 0; start < line.size();) {
            const size_t end = std::min(line.find(' ', start), line.size());
            if (end > start) {
                int32_t v = 0;
                if (!readShaperInt(std::string_view(line).substr(start, end - start), v)) {
                    return kLutReadNonStandard;
                }
                entries.push_back(v);
            }
            start = end + 1;
        }
        const int32_t count = int32_t(entries.size());
        if (!validSize(count, kLutMaxSize1D)) {
            return kLutReadNonStandard;
        }
        // max_element needs a non-empty range, which validSize has ensured by asking for at least
        // 2 entries.
        const int32_t largest = std::max(0, *std::max_element(entries.begin(), entries.end()));
        const float divisor = float(integerDivisor(largest) - 1);
        Lut1D table(count, count);
        for (int32_t i = 0; i < count; ++i) {
            const float v = clampedRatio(float(entries[size_t(i)]), divisor);
            table.samples[i] = Rgb{v, v, v, v};
        }
        lut1D.emplace(std::move(table)); // stays, whatever follows
        return kKeepReading;
    });
    if (read != kLutReadOk) {
        return read;
    }
    const int64_t n = int64_t(samples.size());
    // Rounded because cbrt may land just beside a whole number, then checked in integers: 4913
    // samples give 17 and pass, while 4912 also round to 17 but do not equal 17 * 17 * 17, so the
    // file is refused.
    const int32_t a = int32_t(std::lround(std::cbrt(double(n))));
    if (n == 0 || int64_t(a) * a * a != n || a < 2) {
        return kLutReadNonStandard;
    }
    const float third = 1.0f / 3.0f;
    // One divisor serves the three channels, which keeps their ratios. Maxima of 1023, 1000 and
    // 900 average 974, and 974 / 2 + 1 = 488 rounds up to 1024, so the samples are divided by
    // 1023.
    const float average = maxima[0] * third + maxima[1] * third + maxima[2] * third;
    const float divisor = float(integerDivisor(int32_t(average)) - 1);
    Lut3D cube(a * a * a, a);
    for (int32_t k = 0; k < a * a * a; ++k) {
        // The file runs blue fastest, the table red fastest. With a = 17, k = 18 has r 0, g 1, b 1
        // and goes to 0 + 17 + 289 = 306.
        const int32_t r = k / (a * a), g = (k / a) % a, b = k % a;
        const Rgb& s = samples[size_t(k)];
        cube.samples[r + a * g + a * a * b] =
            Rgb{clampedRatio(s.r, divisor), clampedRatio(s.g, divisor), clampedRatio(s.b, divisor), 0.0f};
    }
    lut3D.emplace(std::move(cube));
    return kLutReadOk;
}

} // namespace Norix
