#pragma once
// The renderer host's shade context, as the stand-in host answers it: every
// answer is a value the caller set beforehand (context type, ray, positions,
// uvw per channel, identifiers by kind, material name, user properties by
// name hash, and the few transforms and boxes the maps read); what was not
// set answers neutrally. One context describes one shading point and is
// read, not changed, while maps evaluate it.

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "Tintwork/IShadeContext.h"
#include "Tintwork/NeutralValues.h"
#include "Tintwork/NullShadeContext.h"
#include "zuno/Export.h"

namespace Zuno {

class ZUNO_API HostShadeContext : public Norix::NullShadeContext {
public:
    using Unprojector = std::function<Norix::Vector2(const Norix::PrecisePos&)>;

    HostShadeContext& setContextType(uint8_t type);
    HostShadeContext& setRay(const Norix::PrecisePos& origin, const Norix::Dir& direction);
    HostShadeContext& setPosition(const Norix::PrecisePos& world, const Norix::PrecisePos& object);
    HostShadeContext& setContextUvw(const Norix::Pos& uvw);
    HostShadeContext& setUvw(int32_t channel, const Norix::Pos& uvw);
    HostShadeContext& setDUvw(int32_t channel, const Norix::Dir& footprint);
    HostShadeContext& setIdentifier(int32_t kind, uint64_t value);
    HostShadeContext& setMaterialName(const Norix::String& name);
    /// The value's bytes are copied; an empty value is a property without one.
    HostShadeContext& setUserProperty(uint64_t nameHash, std::vector<uint8_t> value);
    HostShadeContext& setUserProperty(std::string_view name, std::vector<uint8_t> value);
    HostShadeContext& setBacksideHit(bool backside);
    HostShadeContext& setNormal(const Norix::Dir& normal);
    HostShadeContext& setObjectTransform(const Norix::AffineTm& worldToObject);
    HostShadeContext& setObjectBbox(const Norix::BoundingBox<Norix::Pos>& box);
    HostShadeContext& setSceneBbox(const Norix::BoundingBox<Norix::Pos>& box);
    HostShadeContext& setViewPosition(const Norix::PrecisePos& view);
    HostShadeContext& setImageSize(Norix::Pixel size);
    HostShadeContext& setPixelToWorld(float size);
    HostShadeContext& setUnprojector(Unprojector unprojector);

    /// How many times getObjectTransform was asked (the triplanar frame asks
    /// only in local space).
    int32_t objectTransformQueries() const { return m_objectTransformQueries; }

    Ray getRay() const override { return m_ray; }
    uint8_t getContextType() const override { return m_contextType; }
    bool isBacksideHit() const override { return m_backside; }
    Norix::PrecisePos getPosition(bool objectSpace) const override;
    Norix::Pos getContextUvw() const override { return m_contextUvw; }
    Norix::Dir getNormal(int32_t) const override { return m_normal; }
    Norix::Optional<uint64_t> getIdentifier(int32_t kind) const override;
    Norix::Pos getUvw(int32_t channel) const override;
    Norix::Dir getDUvw(int32_t channel) const override;
    Norix::Vector2 unprojectPoint(const Norix::Optional<Norix::PrecisePos>& position,
                                  UnprojectPoint mode) const override;
    float getPixelToWorld(const Norix::Optional<Norix::PrecisePos>& position, float factor) const override;
    const Norix::String& getMaterialName() const override { return m_materialName; }
    Norix::AffineTm getObjectTransform() const override;
    Norix::BoundingBox<Norix::Pos> getObjectBbox(BoundingBoxType type) const override;
    Norix::PrecisePos getViewPosition() const override { return m_viewPosition; }
    Norix::Pixel getImageSize() const override { return m_imageSize; }
    Norix::BoundingBox<Norix::Pos> getSceneBbox() const override;
    const UserPropertyEntry* findUserProperty(int32_t selector, uint64_t nameHash) const override;

private:
    struct UserProperty {
        std::vector<uint8_t> bytes;
        UserPropertyEntry entry;
    };

    Ray m_ray{};
    uint8_t m_contextType = 0;
    bool m_backside = false;
    Norix::PrecisePos m_worldPosition{};
    Norix::PrecisePos m_objectPosition{};
    Norix::Pos m_contextUvw;
    Norix::Dir m_normal = Norix::Dir(0, 0, 1);
    std::map<int32_t, Norix::Pos> m_uvw;
    std::map<int32_t, Norix::Dir> m_duvw;
    std::map<int32_t, uint64_t> m_identifiers;
    Norix::String m_materialName;
    std::map<uint64_t, UserProperty> m_userProperties;
    Norix::AffineTm m_objectTransform;
    Norix::Optional<Norix::BoundingBox<Norix::Pos>> m_objectBbox;
    Norix::Optional<Norix::BoundingBox<Norix::Pos>> m_sceneBbox;
    Norix::PrecisePos m_viewPosition{};
    Norix::Pixel m_imageSize{Norix::kNeutralPixelSize, Norix::kNeutralPixelSize};
    float m_pixelToWorld = 0.0f;
    Unprojector m_unprojector;
    mutable int32_t m_objectTransformQueries = 0;
};

} // namespace Zuno
