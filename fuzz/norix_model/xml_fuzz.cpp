// Arbitrary bytes as the files of an XML model (the manifest and the stream
// files, packed as ModelFuzzSupport.h says), written into a folder of this
// process and read through ModelXmlContainer: the manifest reader, the
// stream file checks and the XML stream readers. A crash, a hang, a huge
// allocation or a sanitizer report is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "NorixLib/model/io/ModelXmlContainer.h"
#include "readmodel.h"

using namespace Norix;

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NorixFuzz::startLibrary();
    g_folder = (std::filesystem::temp_directory_path() / ("norix_model_xml_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder + "/streams");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    for (const char* file : NorixFuzz::kFiles) std::filesystem::remove(g_folder + "/" + file);
    bool controllers = false;
    for (size_t at = 0; at + 3 <= size;) {
        const int index = data[at] % (NorixFuzz::kFileCount * 2);
        controllers = controllers || index >= NorixFuzz::kFileCount;
        const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        std::ofstream(g_folder + "/" + NorixFuzz::kFiles[index % NorixFuzz::kFileCount], std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at + 3), std::streamsize(length));
        at += 3 + length;
    }
    ModelXmlContainer container(Io::Path(String::fromUtf8((g_folder + "/model.xml").c_str(), '?')));
    NorixFuzz::readModel(container, controllers);
    return 0;
}
