#pragma once
// Makes a test process run as the development environment: the registry
// store moves to a temporary folder (removed at exit) whose environment-kind
// value holds the development code. Call it before anything asks for the
// kind (the kind is read once per process), e.g. from a static initialiser.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NorixLib/common/Environment.h"
#include "NorixLib/platform/Registry.h"

namespace Norix::Testing {

inline bool useDevelopmentEnvironment() {
    char folder[] = "/tmp/norix_devkind_XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return false;
    }
    static std::string g_folder;
    g_folder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    WinApi::Registry::setStoreRoot(g_folder);
    const Detail::EnvironmentKindSettings settings = Detail::readEnvironmentKindSettings();
    // Make the key and the keys above it, below the root name.
    const std::string path = settings.keyPath.toStdString();
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash != path.find('/')) {
            WinApi::Registry::createKey(String::fromUtf8(path.substr(0, slash).c_str(), '?'));
        }
    }
    WinApi::Registry::createKey(settings.keyPath);
    return WinApi::Registry::setValue(settings.keyPath, settings.valueName, settings.developmentCode);
}

} // namespace Norix::Testing
