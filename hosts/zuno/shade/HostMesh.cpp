/*
 * Reads a triangle mesh from text, packs it into a TriangleObject and finds the triangle nearest
 * to a point. Parsing appends line by line, so an index can be checked against what is already
 * there; the first fault stops it and empties the mesh. Packing and searching do not check indices
 * again, so a mesh built by hand must keep them in range.
 */
#include "zuno/shade/HostMesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "TextFields.h"
#include "Tintwork/DeclaredData.h"

namespace Zuno {

using namespace Norix;
using Irrin::TriangleRecord;

namespace {

// The whole word must be a number from 0 to limit - 1: with limit 8, "7" passes while "8", "-1"
// and "7x" fail. A value too large for int32_t fails through the status. out may be written even
// when the answer is false.
bool toIndex(std::string_view word, size_t limit, int32_t& out) {
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), out);
    return status == std::errc() && end == word.data() + word.size() && out >= 0 && size_t(out) < limit;
}

bool toTriple(const std::vector<std::string_view>& w, size_t first, float out[3]) {
    return TextFields::toFloat(w[first], out[0]) && TextFields::toFloat(w[first + 1], out[1]) &&
           TextFields::toFloat(w[first + 2], out[2]);
}

// The normal follows the winding by the right-hand rule: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
// A zero cross product, as of a triangle without area, is answered as a zero vector instead of
// being divided by its length.
Dir faceNormal(const Pos& a, const Pos& b, const Pos& c) {
    const Float4 n = cross3(b - a, c - a);
    const float length = length3(n);
    return length > 0.0f ? Dir(n / Float4(length)) : Dir(0, 0, 0);
}

/// One "t" line into the mesh; the message on a fault.
bool readTriangle(const std::vector<std::string_view>& w, HostMesh& mesh, bool& anyVisibility, std::string& error) {
    // Filled locally and appended at the very end, so a line with a fault adds nothing to the
    // mesh.
    TriangleRecord triangle;
    if (w.size() < 4) {
        error = "a triangle takes three vertex indices";
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (!toIndex(w[1 + k], mesh.vertices.size(), triangle.vertices[k])) {
            error = "'" + std::string(w[1 + k]) + "' is no vertex listed above";
            return false;
        }
    }
    size_t at = 4;
    bool hasNormals = false;
    uint8_t visibility = Irrin::TriangleEdgeVisibility::kAll;
    // The options may come in either order. A second "n" group ends in the unexpected-word
    // message, while a repeated "e" overrides the one before.
    while (at < w.size()) {
        if (w[at] == "n" && !hasNormals) {
            if (at + 4 > w.size()) {
                error = "'n' takes three normal indices";
                return false;
            }
            for (int k = 0; k < 3; ++k) {
                if (!toIndex(w[at + 1 + k], mesh.normals.size(), triangle.normals[k])) {
                    error = "'" + std::string(w[at + 1 + k]) + "' is no normal listed above";
                    return false;
                }
            }
            hasNormals = true;
            at += 4;
        } else if (w[at] == "e") {
            int32_t bits = 0;
            if (at + 1 == w.size() || !toIndex(w[at + 1], 8, bits)) {
                error = "'e' takes edge bits 0 to 7";
                return false;
            }
            visibility = uint8_t(bits);
            anyVisibility = true;
            at += 2;
        } else {
            error = "unexpected '" + std::string(w[at]) + "'";
            return false;
        }
    }
    // The face normal joins the same list that "n" lines fill, so the element limit is checked
    // here as well. All three corners share the one new entry.
    if (!hasNormals) {
        if (mesh.normals.size() >= kMaxMeshElements) {
            error = "more normals than the mesh holds";
            return false;
        }
        const int32_t index = int32_t(mesh.normals.size());
        mesh.normals.push_back(faceNormal(mesh.vertices[size_t(triangle.vertices[0])],
                                          mesh.vertices[size_t(triangle.vertices[1])],
                                          mesh.vertices[size_t(triangle.vertices[2])]));
        triangle.normals = {index, index, index};
    }
    mesh.triangles.push_back(triangle);
    // Pushed for each triangle, given or not, to keep the list parallel to the triangles: "t 0 1
    // 2" then "t 0 2 3 e 3" yields 7 and 3. parseMeshText clears the list if no line had an "e".
    mesh.edgeVisibility.push_back(visibility);
    return true;
}

// T must be the element type that List stores, since elements are written through an untyped
// pointer. The list is read, resized, filled and then written back under the same path.
template <class T, class List>
void fillList(GenericObject& data, const char16_t* path, const std::vector<T>& values) {
    List list = DeclaredData::read<List>(data, path);
    list.list.resize(int64_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        *static_cast<T*>(list.list.getElement(int64_t(i))) = values[i];
    }
    DeclaredData::write(data, path, list);
}

} // namespace

bool parseMeshText(std::string_view text, HostMesh& mesh, std::string& error) {
    mesh = HostMesh{};
    if (text.size() > kMaxMeshTextBytes) {
        error = "the mesh text is longer than " + std::to_string(kMaxMeshTextBytes) + " bytes";
        return false;
    }
    bool anyVisibility = false;
    const bool read = TextFields::forEachLine(text, [&](size_t line, const std::vector<std::string_view>& w) {
        std::string problem;
        float v[3];
        // Tested first so that the branches below find v filled; the word count is checked before
        // toTriple indexes the words.
        if ((w[0] == "v" || w[0] == "n") && (w.size() != 4 || !toTriple(w, 1, v))) {
            problem = "'" + std::string(w[0]) + "' takes three finite numbers";
        } else if (w[0] == "v") {
            if (mesh.vertices.size() >= kMaxMeshElements) {
                problem = "more vertices than the mesh holds";
            } else {
                mesh.vertices.emplace_back(v[0], v[1], v[2]);
            }
        } else if (w[0] == "n") {
            const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // The finite test also refuses components around 1e30, whose squares overflow a float.
            // A line "n 0 3 4" has length 5 and is stored as (0, 0.6, 0.8).
            if (!(length > 0.0f) || !std::isfinite(length)) {
                problem = "a normal must have a length";
            } else if (mesh.normals.size() >= kMaxMeshElements) {
                problem = "more normals than the mesh holds";
            } else {
                mesh.normals.emplace_back(v[0] / length, v[1] / length, v[2] / length);
            }
        } else if (w[0] == "t") {
            if (mesh.triangles.size() >= kMaxMeshElements) {
                problem = "more triangles than the mesh holds";
            } else {
                readTriangle(w, mesh, anyVisibility, problem);
            }
        } else {
            problem = "unknown line kind '" + std::string(w[0]) + "'";
        }
        if (!problem.empty()) {
            error = "line " + std::to_string(line) + ": " + problem;
            return false;
        }
        return true;
    });
    if (!read) {
        mesh = HostMesh{};
        return false;
    }
    if (!anyVisibility) {
        mesh.edgeVisibility.clear();
    }
    return true;
}

// A file that cannot be read leaves mesh untouched, whereas a parse fault leaves it empty.
bool readMeshFile(const std::string& path, HostMesh& mesh, std::string& error) {
    std::string text;
    if (!TextFields::readFile(path, kMaxMeshTextBytes, text, error)) {
        return false;
    }
    if (!parseMeshText(text, mesh, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

EntityHolder<Irrin::TriangleObject> makeTriangleObject(const HostMesh& mesh) {
    EntityHolder<Irrin::TriangleObject> object = Irrin::TriangleObject::makeNew();
    GenericObject& data = *object->getData();
    GenericObject snapshot = DeclaredData::makeValue<Irrin::TriangleMbSnapshot>();
    std::vector<CompressedPos> positions;
    positions.reserve(mesh.vertices.size());
    for (const Pos& p : mesh.vertices) {
        positions.push_back(CompressedPos{p[0], p[1], p[2]});
    }
    std::vector<CompressedNormal> normals;
    normals.reserve(mesh.normals.size());
    for (const Dir& n : mesh.normals) {
        normals.push_back(CompressedNormal::encode(n));
    }
    // The snapshot's lists are filled before it goes into mbSnapshots, so nothing here depends on
    // a later edit reaching the inserted value.
    fillList<CompressedPos, Irrin::CompressedPosList>(snapshot, u"vertices", positions);
    fillList<CompressedNormal, Irrin::CompressedNormalList>(snapshot, u"normals", normals);
    Irrin::TriangleMbSnapshotList snapshots = DeclaredData::read<Irrin::TriangleMbSnapshotList>(data, u"mbSnapshots");
    static_cast<DataObjects::ValueObject*>(snapshots.list.insert(0, 1))->setValue(snapshot.getValueObject());
    DeclaredData::write(data, u"mbSnapshots", snapshots);
    fillList<TriangleRecord, Irrin::TriangleList>(data, u"triangles", mesh.triangles);
    std::vector<Irrin::TriangleEdgeVisibility> visibility;
    for (const uint8_t bits : mesh.edgeVisibility) {
        visibility.push_back(Irrin::TriangleEdgeVisibility{bits});
    }
    fillList<Irrin::TriangleEdgeVisibility, Irrin::EdgeVisibilityList>(data, u"edgeVisibility", visibility);
    return object;
}

namespace {

/// The point of triangle abc nearest to p, as barycentric weights.
void nearestOnTriangle(const Pos& p, const Pos& a, const Pos& b, const Pos& c, float w[3]) {
    // Tries the regions around the triangle in turn: corner a, corner b, edge ab, corner c, edge
    // ac, edge bc, then the inside. d1 to d6 are the products of ab and ac with the vectors to p
    // from a, b and c. Later tests rely on earlier regions being ruled out, so the order matters.
    const Float4 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0) {
        w[0] = 1, w[1] = 0, w[2] = 0;
        return;
    }
    const Float4 bp = p - b;
    const float d3 = dot3(ab, bp), d4 = dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
        w[0] = 0, w[1] = 1, w[2] = 0;
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of c, so vc <= 0 puts p on or beyond edge ab. With a (0,0,0), b
    // (4,0,0), c (0,4,0) and p (1,-2,0), d1 is 4, d3 is -12 and vc is -128; v is 4 / 16, giving
    // weights 0.75, 0.25, 0.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const float v = d1 / (d1 - d3);
        w[0] = 1 - v, w[1] = v, w[2] = 0;
        return;
    }
    const Float4 cp = p - c;
    const float d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        w[0] = 0, w[1] = 0, w[2] = 1;
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const float t = d2 / (d2 - d6);
        w[0] = 1 - t, w[1] = 0, w[2] = t;
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    // The two differences measure along bc, from b and from c, so t runs from 0 at b to 1 at c.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        w[0] = 0, w[1] = 1 - t, w[2] = t;
        return;
    }
    // For the same triangle and p (1,1,5), va, vb and vc are 128, 64 and 64, giving 0.5, 0.25,
    // 0.25. A sum that is not positive cannot scale the weights, so corner a is answered.
    const float sum = va + vb + vc;
    if (!(sum > 0.0f)) {
        w[0] = 1, w[1] = 0, w[2] = 0;
        return;
    }
    const float v = vb / sum, u = vc / sum;
    w[0] = 1 - v - u, w[1] = v, w[2] = u;
}

} // namespace

MeshHit findNearestTriangle(const HostMesh& mesh, const Pos& p) {
    MeshHit best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const TriangleRecord& triangle = mesh.triangles[t];
        const Pos& a = mesh.vertices[size_t(triangle.vertices[0])];
        const Pos& b = mesh.vertices[size_t(triangle.vertices[1])];
        const Pos& c = mesh.vertices[size_t(triangle.vertices[2])];
        float w[3];
        nearestOnTriangle(p, a, b, c, w);
        const Pos q(Float4(w[0]) * a + Float4(w[1]) * b + Float4(w[2]) * c);
        // Squared distances are enough for comparing. Strictly less means that of equally near
        // triangles, as at a shared edge, the one listed first wins.
        const float distance = dot3(q - p, q - p);
        if (distance < bestDistance) {
            bestDistance = distance;
            best.triangle = int32_t(t);
            std::copy(w, w + 3, best.weights);
            best.point = q;
            best.faceNormal = faceNormal(a, b, c);
        }
    }
    return best;
}

} // namespace Zuno
