// Sky verbs: which model data files are found, and the Prague model's
// largest transmittance.

#include <cstdio>
#include <cstring>

#include "ProbeArgs.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

const char* found(const Norix::SkyDataFileResult& result) { return result.hasValue() ? "true" : "false"; }

int skyAvailable() {
    std::printf("prgSky %s\n", found(Norix::PrgSkyModelData::locateFile()));
    std::printf("prgSun %s\n", found(Norix::PrgSunModelData::locateFile()));
    std::printf("clouds %s\n", found(Norix::CloudsData::locateFile()));
    return 0;
}

int skyMaxTransmittance() {
    const Norix::XYZ t = Norix::PrgSkyModel::kMaximumTransmittance;
    const float values[3] = {t.x, t.y, t.z};
    printFloats(values, 3);
    return 0;
}

int sky(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("sky needs a command", "");
    }
    const char* command = args[0];
    if (args.size() > 1) {
        return usageError("unexpected argument", args[1]);
    }
    if (std::strcmp(command, "available") == 0) {
        return skyAvailable();
    }
    if (std::strcmp(command, "max-transmittance") == 0) {
        return skyMaxTransmittance();
    }
    return usageError("unknown sky command", command);
}

} // namespace

const Verb kSkyVerbs[] = {
    {"sky", "available | max-transmittance  (which model data files are found: prgSky, prgSun, clouds; "
            "the largest transmittance x y z)",
     &sky},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
