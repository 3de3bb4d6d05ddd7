#include "NorixLib/io/CurveFile.h"

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/platform/FileAccess.h"

namespace Norix {

namespace {

constexpr uint16_t kVersion = 4;
constexpr int kReadCurves = 4;

/// Big-endian 16-bit reads, two bytes at a time, that fail at the end of
/// the data; nothing is read past the last field the curves need.
class Reader {
public:
    explicit Reader(Io::BinaryInputStream& in) : m_in(in) {}
    uint16_t next() {
        uint8_t bytes[2];
        if (m_in.read(bytes, 2) < 2) {
            throw Exception(u"Could not load object from the stream.");
        }
        return uint16_t((bytes[0] << 8) | bytes[1]);
    }

private:
    Io::BinaryInputStream& m_in;
};

void put16(std::string& out, uint32_t value) {
    out.push_back(char((value >> 8) & 0xFF));
    out.push_back(char(value & 0xFF));
}

/// A coordinate on the 0 to 255 grid, truncated toward zero; the low 16 bits
/// are stored. Values beyond the 32-bit range (and NaN) are pinned first.
uint32_t gridValue(float coordinate) {
    const float scaled = coordinate * 255.0f;
    if (!(scaled == scaled)) {
        return 0;
    }
    const float pinned = scaled < -2147483648.0f ? -2147483648.0f : scaled > 2147483520.0f ? 2147483520.0f : scaled;
    return uint32_t(int32_t(pinned));
}

/// Read two bytes at a time up to the last field the curves need.
Expected<Curves, String> readCurves(Io::BinaryInputStream& in) {
    try {
        Reader reader(in);
        const uint16_t version = reader.next();
        if (version != kVersion) {
            // The file format's long-standing text, whatever the version found.
            return Unexpected(String(u"Version 1 of acv file is not supported."));
        }
        const uint16_t curveCount = reader.next();
        Curves curves(curveCount);
        for (int i = 0; i < curveCount; ++i) {
            const uint16_t pointCount = reader.next();
            if (i >= kReadCurves) {
                break;
            }
            Curve& curve = curves.curves[i];
            Stack<Vector2>& points = curve.editControlPoints();
            Stack<Curve::PointData>& data = curve.editPointsData();
            points.resize(pointCount);
            data.resize(pointCount);
            for (int p = 0; p < pointCount; ++p) {
                const uint16_t output = reader.next();
                const uint16_t input = reader.next();
                points[p] = Vector2{float(input) * (1.0f / 255.0f), float(output) * (1.0f / 255.0f)};
            }
            curve.sort();
        }
        return curves;
    } catch (const std::exception& e) {
        return Unexpected(exceptionToString(e));
    }
}

} // namespace

Expected<Curves, String> loadCurves(const Io::Path& file) {
    try {
        Io::FileInputStream in(file);
        return readCurves(in);
    } catch (const std::exception& e) {
        return Unexpected(exceptionToString(e));
    }
}

bool saveCurves(const Curves& curves, const Io::Path& file) {
    if (curves.curves.size() > 65535) {
        return false;
    }
    std::string out;
    put16(out, kVersion);
    put16(out, uint32_t(curves.curves.size()));
    for (const Curve& curve : curves.curves) {
        const Stack<Vector2>& points = curve.controlPoints();
        if (points.size() > 65535) {
            return false;
        }
        put16(out, uint32_t(points.size()));
        for (const Vector2& point : points) {
            put16(out, gridValue(point.y));
            put16(out, gridValue(point.x));
        }
    }
    return Platform::writeFileReplacing(file.genericStr().toStdString(), out);
}

} // namespace Norix
