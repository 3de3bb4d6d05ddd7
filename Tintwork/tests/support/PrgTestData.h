#pragma once
// Prague sky and sun files for the tests, with caches that read them: files
// of one constant (the sun file also banded: a value per band and slice),
// or written with any fill of the generator.

#include <initializer_list>
#include <span>

#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "SkyTestFolder.h"

namespace SkyTest {

/// A sky and a sun file written with the given fills for the given cells,
/// with caches that read them. One at a time: the caches' locators find the
/// files of the latest.
class PrgTestFiles {
public:
    PrgTestFiles(Norix::SkyDataFileWriter::Fill skyFill, Norix::SkyDataFileWriter::Fill sunFill,
                 std::initializer_list<Norix::PrgSkyModelData::Configuration> sky,
                 std::initializer_list<Norix::PrgSunModelData::Configuration> sun) {
        s_folder = &m_folder;
        namespace Writer = Norix::SkyDataFileWriter;
        Writer::writeSkyFile(m_folder.file("sky.dat"), skyFill, std::span(sky.begin(), sky.size()));
        Writer::writeSunFile(m_folder.file("sun.dat"), sunFill, std::span(sun.begin(), sun.size()));
    }
    Norix::PrgSkyModelData::Cache skyCache{
        []() -> Norix::SkyDataFileResult { return s_folder->located("sky.dat"); }};
    Norix::PrgSunModelData::Cache sunCache{
        []() -> Norix::SkyDataFileResult { return s_folder->located("sun.dat"); }};

private:
    static inline TestFolder* s_folder = nullptr;
    TestFolder m_folder;
};

/// A sky and a sun file holding one constant.
class ConstantData : public PrgTestFiles {
public:
    explicit ConstantData(float value, std::initializer_list<Norix::PrgSkyModelData::Configuration> sky = {},
                          std::initializer_list<Norix::PrgSunModelData::Configuration> sun = {})
        : ConstantData(value, Norix::SkyDataFileWriter::constant(value), sky, sun) {}
    /// The sky file holding the value, the sun file written with `sunFill`.
    ConstantData(float value, Norix::SkyDataFileWriter::Fill sunFill,
                 std::initializer_list<Norix::PrgSkyModelData::Configuration> sky,
                 std::initializer_list<Norix::PrgSunModelData::Configuration> sun)
        : PrgTestFiles(Norix::SkyDataFileWriter::constant(value), sunFill, sky, sun) {}
};

} // namespace SkyTest
