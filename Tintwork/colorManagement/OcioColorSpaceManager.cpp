// The OpenColorIO-backed manager: processors built once per pair of spaces
// or per view, display and space, kept for the manager's life; a pair or view
// the configuration cannot make is answered with identity and tried again on
// the next request.

#include "Tintwork/colorManagement/OcioColorSpaceManager.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/thread/Mutex.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/ImageTransform.h"
#include "Tintwork/colorManagement/OcioConfigChecks.h"

namespace OCIO = OCIO_NAMESPACE;

namespace Norix {
namespace {

// Returns a string of its own, so callers may take c_str() from it after the temporary UTF-8 text
// is gone.
std::string utf8(const String& text) { return std::string(text.toUtf8('?').text()); }
std::string utf8(const ColorSpaceId& id) { return utf8(id.getName()); }

ColorSpaceId identityName() { return ColorSpaceId(String(u"identity")); }

/// An optimised float processor, or null when the configuration cannot make
/// one (a file transform's file that does not load, a missing space); the
/// caller then answers identity, so the reason is logged with what was asked.
OCIO::ConstCPUProcessorRcPtr makeProcessor(const OCIO::ConstConfigRcPtr& config,
                                           const OCIO::ConstContextRcPtr& context,
                                           const OCIO::ConstTransformRcPtr& transform, const std::string& asked) {
    // OpenColorIO reports failure by throwing, both when it resolves the transform and when it
    // builds the CPU processor, so both steps sit inside the try.
    try {
        // The direction is forward for every processor; getTransform obtains an inverse by
        // swapping source and destination instead.
        const OCIO::ConstProcessorRcPtr processor =
            config->getProcessor(context, transform, OCIO::TRANSFORM_DIR_FORWARD);
        // 32-bit float on both sides matches applyRGBA, which is called below on the four floats
        // of an Rgb.
        return processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                   OCIO::OPTIMIZATION_DEFAULT);
    } catch (const std::exception& e) {
        DebugLogger(String(u"Tintwork/colorManagement/OcioColorSpaceManager"), __LINE__,
                    String(u"Norix::OcioColorSpaceManager"), String(u"warning"))
            << ("OpenColorIO cannot make " + asked + ", which stays the identity: " + e.what()).c_str();
        return nullptr;
    }
}

/// The configuration at the path, or why it cannot be read or holds more
/// than the manager takes (OcioConfigChecks.h). The library's own
/// configurations ("ocio://" names) are handed over as they are.
Expected<OCIO::ConstConfigRcPtr, std::string> loadConfig(const Io::Path& path) {
    // OpenColorIO takes paths and names as UTF-8.
    const std::string name = utf8(path.genericStr());
    try {
        if (name.rfind("ocio://", 0) == 0) {
            return OCIO::Config::CreateFromFile(name.c_str());
        }
        // The text is read and checked before OpenColorIO parses it, so a refusal here costs no
        // parsing.
        Expected<std::string, std::string> text = OcioConfigChecks::readConfigText(name);
        if (!text) {
            return Unexpected(std::move(text.error()));
        }
        std::istringstream stream(*text);
        // A configuration parsed from a stream does not know which folder it came from, and the
        // parsed object is const. The editable copy exists so that the folder can be set: for
        // /show/config.ocio, a search path of "luts" then means /show/luts.
        OCIO::ConfigRcPtr config = OCIO::Config::CreateFromStream(stream)->createEditableCopy();
        // Relative search paths start at the configuration's folder.
        config->setWorkingDir(utf8(path.parentDirectory().genericStr()).c_str());
        return OCIO::ConstConfigRcPtr(std::move(config));
    } catch (const std::exception& e) {
        // Turned into a value so that the constructor handles unreadable, rejected and unparsable
        // configurations along one path.
        return Unexpected(std::string(e.what()));
    }
}

// Runs a processor in place on a copy of the colour. applyRGBA reads and writes four floats from
// the address of r, so Rgb must keep r, g, b and w adjacent and in that order.
Rgb applyRgba(const OCIO::CPUProcessor& processor, Rgb colour) {
    // A fourth value that is NaN or infinite enters the processor as 1. The caller's colour is
    // untouched, and image conversion takes alpha from the source pixel, so the stored alpha does
    // not pick up this replacement.
    if (!std::isfinite(colour.w)) {
        colour.w = 1.0f;
    }
    processor.applyRGBA(&colour.r);
    return colour;
}

// Answers for pairs the configuration cannot make. White factors of 1 make the reflectance
// conversions, which multiply by them, pass colours through unchanged too.
class IdentityColorSpaceTransform final : public IColorSpaceTransform {
public:
    IdentityColorSpaceTransform() {
        sourceSpace = targetSpace = identityName();
        targetWhiteInSource = inverseTargetWhiteInSource = Spectrum{1, 1, 1, 1};
    }
    // Returns without looking at the buffer or the descriptor, so unlike the OpenColorIO transform
    // it never throws over a short buffer.
    void applyForwardTransform(ArrayView<uint8_t>, const Image::Descriptor&, Scheduler&) const override {}
    Rgb forward(const Rgb& c) const override { return c; }
    Rgb inverse(const Rgb& c) const override { return c; }
};

class IdentityViewTransform final : public IViewTransform {
public:
    IdentityViewTransform() { view = display = colorSpace = identityName(); }
    Rgb apply(const Rgb& c) const override { return c; }
};

// One pair of spaces with a processor for each direction. Neither is modified after construction,
// and the source and target names serve as the key under which getTransform finds the object
// again.
class OcioColorSpaceTransform final : public IColorSpaceTransform {
public:
    // Both processors must be non-null: the constructor already runs the forward one, and forward
    // and inverse dereference theirs unchecked. getTransform builds the object only when it has
    // both.
    OcioColorSpaceTransform(ColorSpaceId from, ColorSpaceId to, OCIO::ConstCPUProcessorRcPtr forwardProcessor,
                            OCIO::ConstCPUProcessorRcPtr inverseProcessor)
        : m_forward(std::move(forwardProcessor)), m_inverse(std::move(inverseProcessor)) {
        sourceSpace = std::move(from);
        targetSpace = std::move(to);
        // Sends the source space's (1, 1, 1) through the forward processor and keeps the result
        // and its reciprocal as the two white factors. If white arrives as (0.5, 1, 2),
        // inverseTargetWhiteInSource is (0.5, 1, 2) and targetWhiteInSource is (2, 1, 0.5). This
        // has to follow the initialiser list, which fills m_forward.
        const Rgb w = applyRgba(*m_forward, Rgb{1, 1, 1, 1});
        inverseTargetWhiteInSource = Spectrum{w.r, w.g, w.b, w.w};
        targetWhiteInSource = Spectrum{1 / w.r, 1 / w.g, 1 / w.b, 1 / w.w};
    }
    void applyForwardTransform(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                               Scheduler& scheduler) const override {
        const OCIO::CPUProcessor& processor = *m_forward;
        // The pixel function goes from Float4 to Rgb and back because applyRGBA works on floats in
        // memory. Row tasks share the one processor, so it must be usable from several threads at
        // once.
        Detail::applyTransformOnImage(
            [&processor](const Float4& c) { return Detail::toFloat4(applyRgba(processor, Detail::toRgb(c))); }, pixels,
            descriptor, scheduler);
    }
    Rgb forward(const Rgb& c) const override { return applyRgba(*m_forward, c); }
    Rgb inverse(const Rgb& c) const override { return applyRgba(*m_inverse, c); }

private:
    OCIO::ConstCPUProcessorRcPtr m_forward;
    OCIO::ConstCPUProcessorRcPtr m_inverse;
};

// A view has one direction only, so it holds a single processor, which must not be null. View,
// display and source space together form its key in m_views.
class OcioViewTransform final : public IViewTransform {
public:
    OcioViewTransform(ColorSpaceId v, ColorSpaceId d, ColorSpaceId space, OCIO::ConstCPUProcessorRcPtr processor)
        : m_processor(std::move(processor)) {
        view = std::move(v);
        display = std::move(d);
        colorSpace = std::move(space);
    }
    Rgb apply(const Rgb& c) const override {
        Rgb out = c;
        // The fourth value goes to the processor as it is; the replacement made by applyRgba is
        // not applied here.
        m_processor->applyRGBA(&out.r);
        return out;
    }

private:
    OCIO::ConstCPUProcessorRcPtr m_processor;
};

} // namespace

// Builds on the built-in manager: it fills the inherited table of linear names and the inherited
// transform pointers from the configuration, and overrides how transforms and views are made.
class OcioColorSpaceManagerImpl final : public BuiltInColorSpaceManager {
public:
    explicit OcioColorSpaceManagerImpl(const Io::Path& path) {
        // The reason follows the message on a line of its own.
        std::string refusal;
        // A failed load does not throw here; its reason is kept in `refusal` so that the log line
        // below covers every cause.
        Expected<OCIO::ConstConfigRcPtr, std::string> loaded = loadConfig(path);
        if (loaded) {
            m_config = std::move(*loaded);
        } else {
            refusal = std::move(loaded.error());
        }
        // Runs only with a configuration in hand, so a reason left by loadConfig is not
        // overwritten. An exception from the context or the file check becomes a refusal as well.
        try {
            if (m_config) {
                m_context = m_config->getCurrentContext();
                refusal = OcioConfigChecks::fileTransformRefusal(*m_config, *m_context);
            }
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        // A configuration that loads can still be refused for its file transforms, hence the
        // second test. Throwing here means no manager exists with a configuration it does not
        // accept.
        if (!m_config || !refusal.empty()) {
            m_config = nullptr;
            // The exception carries the manager's own text; the reason goes to the log.
            DebugLogger(String(u"Tintwork/colorManagement/OcioColorSpaceManager"), __LINE__,
                        String(u"Norix::OcioColorSpaceManager"), String(u"warning"))
                << ("The OpenColorIO configuration is refused: " + refusal).c_str();
            throw Exception(String(u"Failed to initialize OCIO color space manager!"));
        }
        // Must come before the getTransform calls below, which look up their spaces by the names
        // this sets.
        resolveNames();
        m_transforms.push(makeSharedPtr<IdentityColorSpaceTransform>());
        m_path = path;
        const ColorSpaceId& xyz = m_linearColorSpaceNames[int(ColorSpace::Xyz)];
        const ColorSpaceId& srgb = m_linearColorSpaceNames[int(ColorSpace::Srgb)];
        // Only raw pointers are kept here. They stay valid after the returned SharedPtr is gone
        // because m_transforms holds a reference to each transform made, and m_identity is a
        // member for the case that none could be made.
        m_xyzToShading = getTransform(xyz, srgb).get();
        m_shadingToLinearSrgb = getTransform(m_renderingSpace, srgb).get();
        // getShadingSpace returns m_renderingSpace, so source and target are the same space here.
        // For the same reason the transform from shading to linear sRGB also serves for rendering
        // to linear sRGB.
        m_renderingToShading = getTransform(m_renderingSpace, m_renderingSpace).get();
        m_renderingToLinearSrgb = m_shadingToLinearSrgb;
    }

    SharedPtr<const IColorSpaceTransform> getTransform(const ColorSpaceId& from, const ColorSpaceId& to) const override {
        // Held while the processors are built, so two threads asking for the same new pair do not
        // both build it. The same mutex covers m_views, so a slow build holds up view requests as
        // well.
        Mutex::Guard guard(m_mutex);
        for (const SharedPtr<IColorSpaceTransform>& t : m_transforms) {
            // The match is on direction too: a transform from A to B is not reused for B to A,
            // which gets an entry of its own.
            if (t->sourceSpace == from && t->targetSpace == to) {
                return t;
            }
        }
        const std::pair<std::string, std::string> key{utf8(from), utf8(to)};
        OCIO::ColorSpaceTransformRcPtr forwardTransform = OCIO::ColorSpaceTransform::Create();
        forwardTransform->setSrc(key.first.c_str());
        forwardTransform->setDst(key.second.c_str());
        // The inverse is an ordinary transform with the two names exchanged: for "a" to "b", this
        // one runs from "b" to "a".
        OCIO::ColorSpaceTransformRcPtr inverseTransform = OCIO::ColorSpaceTransform::Create();
        inverseTransform->setSrc(key.second.c_str());
        inverseTransform->setDst(key.first.c_str());
        const std::string asked = "the transform from \"" + key.first + "\" to \"" + key.second + "\"";
        OCIO::ConstCPUProcessorRcPtr forwardProcessor = makeProcessor(m_config, m_context, forwardTransform, asked);
        // Tried only after the forward processor succeeds, so a pair that fails outright is logged
        // once and not twice.
        OCIO::ConstCPUProcessorRcPtr inverseProcessor =
            forwardProcessor ? makeProcessor(m_config, m_context, inverseTransform, asked + " (inverse)") : nullptr;
        // Both directions are needed: a transform whose forward converts while its inverse does
        // not would break round trips. The shared identity is returned without being pushed, which
        // is what lets a later request try again.
        if (!forwardProcessor || !inverseProcessor) {
            return m_identity;
        }
        auto made = makeSharedPtr<OcioColorSpaceTransform>(from, to, std::move(forwardProcessor),
                                                           std::move(inverseProcessor));
        m_transforms.push(made);
        return made;
    }

    // The caller gets a pointer it does not own. It stays good for the manager's life, since
    // m_views holds a reference and nothing here removes an entry; growth of the stack moves the
    // references, not the transforms.
    const IViewTransform* getDisplayViewTransform(const ColorSpaceId& view, const ColorSpaceId& display,
                                                  const ColorSpaceId& colorSpace) const override {
        Mutex::Guard guard(m_mutex);
        for (const SharedPtr<IViewTransform>& t : m_views) {
            // All three names must agree: the same view on another display, or from another source
            // space, is a separate entry.
            if (t->view == view && t->display == display && t->colorSpace == colorSpace) {
                return t.get();
            }
        }
        OCIO::DisplayViewTransformRcPtr transform = OCIO::DisplayViewTransform::Create();
        transform->setSrc(utf8(colorSpace).c_str());
        transform->setDisplay(utf8(display).c_str());
        transform->setView(utf8(view).c_str());
        OCIO::ConstCPUProcessorRcPtr processor = makeProcessor(
            m_config, m_context, transform,
            "the view \"" + utf8(view) + "\" of display \"" + utf8(display) + "\" from \"" + utf8(colorSpace) + "\"");
        if (!processor) {
            return m_identityView.get();
        }
        m_views.push(makeSharedPtr<OcioViewTransform>(view, display, colorSpace, std::move(processor)));
        // The last entry is the one just pushed, because the lock taken at the top is still held.
        return m_views[m_views.size() - 1].get();
    }

    // Shading takes place in the rendering space, so conversions to and from shading space follow
    // m_renderingSpace.
    ColorSpaceId getShadingSpace() const override { return m_renderingSpace; }

    const Io::Path& path() const { return m_path; }

private:
    // Replaces the default linear names with names the configuration really has. For each, the
    // first scene-linear space whose lower-cased name contains the default is taken: a default of
    // "acescg" would match "ACES - ACEScg" and become "aces - acescg". Without a match the default
    // stays, and the Xyz entry is not looked up at all.
    void resolveNames() {
        // A null category asks for the colour spaces without filtering them by category.
        const OCIO::ColorSpaceSetRcPtr spaces = m_config->getColorSpaces(nullptr);
        for (ColorSpace item : {ColorSpace::Srgb, ColorSpace::AcesCg, ColorSpace::WideRgb}) {
            ColorSpaceId& entry = m_linearColorSpaceNames[int(item)];
            const StringView key(entry.getName());
            for (int i = 0; i < spaces->getNumColorSpaces(); ++i) {
                const OCIO::ConstColorSpaceRcPtr space = spaces->getColorSpaceByIndex(i);
                // The string_view makes this a comparison of text rather than of pointers. It is
                // exact, so a space with no encoding set is passed over even if its name fits.
                if (std::string_view(space->getEncoding()) != "scene-linear") {
                    continue;
                }
                const String lower = StringView(String::fromUtf8(space->getName(), '?')).getLowerCase();
                // A substring test, so the order of spaces in the configuration decides: an
                // earlier name that merely contains the key wins over a later one that equals it.
                if (StringView(lower).contains(key)) {
                    // Storing the lower-cased name works because OpenColorIO looks up colour
                    // spaces without regard to case. `key` views the name being replaced, so the
                    // loop has to end before another comparison uses it.
                    entry = ColorSpaceId(lower);
                    break;
                }
            }
        }
    }

    Io::Path m_path;
    OCIO::ConstConfigRcPtr m_config;
    OCIO::ConstContextRcPtr m_context;
    // Mutable, like the mutex, because const requests add views as they make them; touch it only
    // with m_mutex held.
    mutable Stack<SharedPtr<IViewTransform>> m_views;
    mutable Mutex m_mutex;
    // Built by its initialiser before the constructor body runs, so the getTransform calls made
    // there can already fall back on it.
    SharedPtr<IColorSpaceTransform> m_identity = makeSharedPtr<IdentityColorSpaceTransform>();
    SharedPtr<IViewTransform> m_identityView = makeSharedPtr<IdentityViewTransform>();
};

// A refused configuration throws out of this constructor, so a manager that exists has an accepted
// one.
OcioColorSpaceManager::OcioColorSpaceManager(const Io::Path& configPath)
    : m_impl(makeSharedPtr<OcioColorSpaceManagerImpl>(configPath)) {}
OcioColorSpaceManager::~OcioColorSpaceManager() = default;

// The result shares ownership, so a transform obtained here may outlive the manager.
SharedPtr<const IColorSpaceTransform> OcioColorSpaceManager::getTransform(const ColorSpaceId& from,
                                                                        const ColorSpaceId& to) const {
    return m_impl->getTransform(from, to);
}
// Unlike getTransform, this gives a pointer without ownership, which must not be used after m_impl
// is gone.
const IViewTransform* OcioColorSpaceManager::getDisplayViewTransform(const ColorSpaceId& view,
                                                                     const ColorSpaceId& display,
                                                                     const ColorSpaceId& colorSpace) const {
    return m_impl->getDisplayViewTransform(view, display, colorSpace);
}
const IColorSpaceTransform* OcioColorSpaceManager::getXyzToShadingSpaceTransform() const {
    return m_impl->getXyzToShadingSpaceTransform();
}
const IColorSpaceTransform* OcioColorSpaceManager::getXyzToRenderingSpaceTransform() const {
    return m_impl->getXyzToRenderingSpaceTransform();
}
const IColorSpaceTransform* OcioColorSpaceManager::getShadingToLinearSrgbTransform() const {
    return m_impl->getShadingToLinearSrgbTransform();
}
const IColorSpaceTransform* OcioColorSpaceManager::getRenderingToShadingSpaceTransform() const {
    return m_impl->getRenderingToShadingSpaceTransform();
}
const IColorSpaceTransform* OcioColorSpaceManager::getRenderingToLinearSrgbTransform() const {
    return m_impl->getRenderingToLinearSrgbTransform();
}
ColorSpaceId OcioColorSpaceManager::getLinearColorSpaceName(ColorSpace value) const {
    return m_impl->getLinearColorSpaceName(value);
}
ColorSpaceId OcioColorSpaceManager::getBitmapColorSpace(const String& text) const {
    return m_impl->getBitmapColorSpace(text);
}
ColorSpaceId OcioColorSpaceManager::getShadingSpace() const { return m_impl->getShadingSpace(); }
ColorSpaceId OcioColorSpaceManager::getRenderingSpace() const { return m_impl->getRenderingSpace(); }
void OcioColorSpaceManager::setRenderingColorSpace(ColorSpaceId space) { m_impl->setRenderingColorSpace(space); }
Spectrum OcioColorSpaceManager::getNormalizationForD65Illuminant() const {
    return m_impl->getNormalizationForD65Illuminant();
}
// A reference into m_impl, so copy the path if it has to outlast the manager.
const Io::Path& OcioColorSpaceManager::getCurrentConfigPath() const { return m_impl->path(); }

} // namespace Norix
