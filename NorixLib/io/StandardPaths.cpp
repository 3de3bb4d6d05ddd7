/*
 * Finds the user, system and product folders by reading environment variables and appending fixed
 * folder names, and answers with a path or an error text. The small helpers do the lookup, and the
 * named functions choose the variables, the fallback and the message. Derived folders build on
 * other functions here, so a failed base passes its own message up unless the caller puts another
 * in its place. No result is kept: the environment is read again on every call, so a changed
 * variable changes the next answer. The disk is asked in one place, where a bundle beside the host
 * application must exist to be chosen.
 */
#include "NorixLib/io/StandardPaths.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "NorixLib/io/FileSystem.h"
#include "NorixLib/platform/SystemHelpers.h"

namespace Norix::Io::StandardPaths {

namespace {

/// The variable's value as a path, or none when unset or empty.
Optional<Path> variable(const char* name) {
    // The pointer belongs to the environment and a later change of it may invalidate it, so the
    // text is converted before returning.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0) return NONE;
    return Path(String::fromUtf8(value, '?'));
}

Result failure(const char16_t* text) { return Unexpected<String>(String(text)); }

/// The Windows variables of a folder take any value that is not empty; the
/// variables of this system that stand in for its known folders (TMPDIR,
/// XDG_..., HOME) count only when absolute, as their own rules say.
bool accepted(const char* name, const Path& path) {
    // TMPDIR=tmp is refused, while TEMP=tmp is accepted and stays relative.
    const std::string_view text(name);
    return path.isAbsolute() || !(text == "TMPDIR" || text == "HOME" || text.starts_with("XDG_"));
}

/// A folder from the first variable that names one, else the fallback under
/// home. Only the temporary and application-data folders are normalised.
Result folder(std::initializer_list<const char*> names, const char* underHome, const char16_t* error,
              bool normalize = true) {
    // The order of the names is their priority, and a refused value moves on to the next name.
    // With LOCALAPPDATA unset, XDG_DATA_HOME=data and HOME=/home/u, userApplicationData skips the
    // relative value and gives /home/u/.local/share.
    for (const char* name : names) {
        if (Optional<Path> path = variable(name); path && accepted(name, *path)) return normalize ? path->normalized() : *path;
    }
    // A null underHome means no fallback, so an unset variable is then a failure.
    if (underHome != nullptr) {
        if (Optional<Path> base = variable("HOME"); base && base->isAbsolute()) {
            Path path = *base / Path(String::fromUtf8(underHome, '?'));
            return normalize ? path.normalized() : path;
        }
    }
    return failure(error);
}

// Keeps the error of a failed base unchanged, so derived folders need no check of their own.
Result joined(Result base, const char16_t* name) {
    if (!base) return base;
    return base.value() / Path(String(name));
}

Result bundle(Type type, const char16_t* name) {
    // Inside the host application the bundles sit three folders above this
    // library's own file, when they are there.
    if (type == Type::MultiLoader && getExecutableFilePath().fileName().contains(u"3dsmax")) {
        // The address of this very function tells which loaded module is meant; the executable's
        // path would lead to the host's folder instead.
        const Path module = getModuleFilePath(reinterpret_cast<const void*>(&bundle));
        // For a module at /a/b/c/d/lib the three parents are /a/b/c/d, /a/b/c and /a/b, so the
        // candidate for ies is /a/b/ies.
        const Path candidate = module.parentDirectory().parentDirectory().parentDirectory() / Path(String(name));
        if (dirExists(candidate)) return candidate;
    }
    // MultiLoader also ends here when the host or the folder is absent, and then gets the same
    // root as Installation.
    return joined(irrinInstallationRoot(type), name);
}

// Takes a set variable as it stands, relative or not, and cannot fail because of the fixed
// fallback.
Path developmentFolder(const char* name, const char16_t* fallback) {
    if (Optional<Path> path = variable(name)) return *path;
    return Path(String(fallback));
}

} // namespace

Result home() {
    if (Optional<Path> path = variable("HOME"); path && path->isAbsolute()) return *path;
    return failure(u"Failed to retrieve path to user home directory.");
}

Result desktop() { return folder({"XDG_DESKTOP_DIR"}, "Desktop", u"Failed to retrieve path to the desktop directory.", false); }

Result temporary() {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        if (Optional<Path> path = variable(name); path && accepted(name, *path)) return path->normalized();
    }
    // The fixed fallback means that this function returns a path whatever the environment holds.
    return Path(String(u"/tmp")).normalized();
}

// A program-files folder is accepted only when absolute.
Result programFiles(const char* name, const char16_t* error) {
    if (Optional<Path> path = variable(name); path && path->isAbsolute()) return *path;
    return failure(error);
}

Result programFiles64Bit() {
    return programFiles("ProgramFiles", u"Failed to retrieve path to 64-bit program files directory.");
}

Result programFiles32Bit() {
    return programFiles("ProgramFiles(X86)", u"Failed to retrieve path to 32-bit program files directory.");
}

Result systemApplicationData() {
    return folder({"ProgramData"}, nullptr, u"Failed to retrieve path to application data directory.");
}

Result userApplicationData() {
    return folder({"LOCALAPPDATA", "XDG_DATA_HOME"}, ".local/share", u"Failed to retrieve path to application data directory.");
}

Result systemApplicationPreferences() { return joined(systemApplicationData(), u"Pellam"); }
Result userApplicationPreferences() { return joined(userApplicationData(), u"Pellam"); }

Result irrinData() {
    Result data = userApplicationData();
    // Replaces the general message, so that the caller learns which product folder was wanted.
    if (!data) return failure(u"Failed to retrieve path to Irrin application data directory.");
    return data.value() / Path(String(u"IrrinRenderer"));
}

Path irrinCrashReports() {
    // The list holds finished results, so all three lookups run before the first success is
    // picked.
    for (Result base : {irrinData(), temporary(), home()}) {
        if (base) return base.value() / Path(String(u"CrashReports"));
    }
    return Path(String(u"CrashReports"));
}

Result pellamInstallationRoot() { return joined(programFiles64Bit(), u"Pellam Group"); }

Result irrinInstallationRoot(Type type) {
    // Needs no environment and cannot fail: the ies bundle of this type is Irrin/ies, for the
    // caller to resolve.
    if (type == Type::Relative) return Path(String(u"Irrin"));
    return joined(programFiles64Bit(), u"Irrin");
}

Result iesBundle(Type type) { return bundle(type, u"ies"); }
Result lutBundle(Type type) { return bundle(type, u"lut"); }
Result materialBundle(Type type) { return bundle(type, u"materials"); }
Result optixData(Type type) { return bundle(type, u"optix"); }
Result prgSkyModelData(Type type) { return bundle(type, u"prgSkyModel"); }
Result toneMappingPresetsBundle(Type type) { return bundle(type, u"toneMapping"); }

Path norixBuildDir() { return developmentFolder("NORIX_BUILD_DIR", u"C:/CI/0/root/_tmp/CMake-cl-Windows"); }
Path norixProjectDir() { return developmentFolder("NORIX_PROJECT_DIR", u"C:/CI/0/root"); }
Path norixRootDir() { return developmentFolder("NORIX_ROOT_DIR", u"C:/CI/0/root/.."); }
Path norixRunDir() { return developmentFolder("NORIX_RUN_DIR", u"C:/CI/0/root/_tmp/CMake-cl-Windows"); }
Path norixWorkspaceDir() { return developmentFolder("NORIX_WORKSPACE_DIR", u"C:/CI/0/root"); }

} // namespace Norix::Io::StandardPaths
