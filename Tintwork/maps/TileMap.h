#pragma once
// The tile map entity: bricks or tiles of a bond or custom pattern, its
// Data and enumerations, and the evaluator of TileMapEvaluator.h built
// once from its data (with a default UV mapper while "uvMapper" is empty).

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TileMapEvaluator.h"
#include "Tintwork/maps/TilePattern.h"

namespace Norix {

class TINTWORK_API TileMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<PatternType> patternType{"patternType", PatternType::StretcherBond};
        DataObjects::PropertyDeclaration<String> customPattern{
            "customPattern", String::fromAscii("0 1 1 | .25 .5 1 | .125 .25 .25 .5")};
        DataObjects::PropertyDeclaration<ColorOrMap> tileColor{
            "tileColor", MapEntity::colorSlot(67.0f / 255.0f, 36.0f / 255.0f, 23.0f / 255.0f)};
        DataObjects::PropertyDeclaration<float> tileColorAspectRatio{"tileColorAspectRatio", 1.0f, 1e-6f, kInfinity};
        DataObjects::PropertyDeclaration<Vector2> tileSize{"tileSize", Vector2{4.0f, 2.0f}, Vector2{0.0f, 0.0f},
                                                           Vector2{kInfinity, kInfinity}};
        DataObjects::PropertyDeclaration<Vector2> tileSizeVariance{"tileSizeVariance", Vector2{}, Vector2{},
                                                                   Vector2{1.0f, 1.0f}};
        DataObjects::PropertyDeclaration<Vector2> tileShrinking{"tileShrinking", Vector2{}, Vector2{},
                                                                Vector2{1.0f, 1.0f}};
        DataObjects::PropertyDeclaration<Vector2> tileOffset{"tileOffset", Vector2{}, Vector2{}, Vector2{1.0f, 1.0f}};
        DataObjects::PropertyDeclaration<float> tileRotation{"tileRotation", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> gapColor{
            "gapColor", MapEntity::colorSlot(0.8f, 199.0f / 255.0f, 192.0f / 255.0f)};
        DataObjects::PropertyDeclaration<float> gapThickness{"gapThickness", 0.1f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<float> gapBlur{"gapBlur", 0.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<float> cornerRadius{"cornerRadius", 0.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<TileColorMapping> tileColorMapping{"tileColorMapping",
                                                                            TileColorMapping::PerTile};
        DataObjects::PropertyDeclaration<TexturePlacement> placement{"placement", TexturePlacement::Crop};
        DataObjects::PropertyDeclaration<bool> distortionEnable{"distortionEnable", true};
        DataObjects::PropertyDeclaration<float> distortionScale{"distortionScale", 0.5f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<ColorOrMap> distortionMap{
            "distortionMap", MapEntity::colorSlot(0.5f, 0.5f, 0.5f)};
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };
    using Evaluator = TileMapEvaluator;

    /// A new tile map with default data; its "uvMapper" starts empty.
    static EntityHolder<TileMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The map's settings as its data object holds them now.
    TileMapSettings getSettings() const;

    /// True when the text parses as a pattern, else the text of the first
    /// row that failed, as split.
    static Expected<std::true_type, String> parsePatternString(const String& text);
    /// The extent (W, H) in tiles of the pattern the type resolves to.
    static Vector2 getGapCount(PatternType type, const String& customPattern);

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
