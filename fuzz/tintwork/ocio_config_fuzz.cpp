// A colour configuration from the fuzzer's bytes, handed to the
// OpenColorIO-backed manager as an in-memory file (a memfd, a regular file
// that never touches a disk): a configuration it takes answers transforms
// between its resolved spaces, a rendering-space change and a display view.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "NorixLib/common/Exception.h"
#include "Tintwork/colorManagement/OcioColorSpaceManager.h"

namespace {

/// The bytes as a memory file; closed when the input is done.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : m_fd(::memfd_create("config.ocio", MFD_CLOEXEC)) {
        size_t written = 0;
        while (m_fd >= 0 && written < size) {
            const ssize_t n = ::write(m_fd, data + written, size - written);
            if (n <= 0) break;
            written += size_t(n);
        }
    }
    ~MemoryFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    bool open() const { return m_fd >= 0; }

private:
    int m_fd;
};

Norix::ColorSpaceId id(const char16_t* name) { return Norix::ColorSpaceId(Norix::String(name)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    if (!file.open()) {
        return 0;
    }
    try {
        Norix::OcioColorSpaceManager manager(Norix::Io::Path(Norix::String::fromUtf8(file.path().c_str(), '?')));
        const Norix::ColorSpaceId srgb = manager.getLinearColorSpaceName(Norix::ColorSpace::Srgb);
        const Norix::ColorSpaceId aces = manager.getLinearColorSpaceName(Norix::ColorSpace::AcesCg);
        const Norix::Rgb colour{0.25f, 0.5f, 1.5f, 1.0f};
        (void)manager.getTransform(srgb, aces)->forward(colour);
        (void)manager.getTransform(aces, srgb)->inverse(colour);
        manager.setRenderingColorSpace(aces);
        (void)manager.getShadingToLinearSrgbTransform()->forward(colour);
        (void)manager.getDisplayViewTransform(id(u"Gamma"), id(u"sRGB"), aces)->apply(colour);
    } catch (const Norix::Exception&) {
        // Refused or unreadable: the manager's one error.
    }
    return 0;
}
