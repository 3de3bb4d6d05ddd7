#pragma once
// A model as readable files: a manifest (content type, version, the list of
// streams) and one XML file per stream in the folder "streams" beside it.
// Stream files and the manifest are written to temporary names and renamed
// into place only when the writer finalizes, manifest last, so a failed or
// abandoned save keeps the model stored before. Stream names, and the stream
// files a manifest names, must stay inside the model's folder (no absolute
// names, no ".." components); only regular files are opened. A save refuses
// to replace a stream file that another manifest in the folder lists.

#include "NorixLib/base/Flags.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/io/ModelContainer.h"

namespace Norix {

class NORIX_API ModelXmlContainer final : public ModelContainer {
public:
    struct StreamEntry {
        Io::Path name;
        String id;
        Io::ContentType contentType;
        Io::Path source;
    };
    struct Manifest {
        Io::Path streamFolder;
        Io::ContentType contentType;
        int32_t version = 0;
        Stack<StreamEntry> entries;
    };

    explicit ModelXmlContainer(const Io::Path& manifest);
    ~ModelXmlContainer() override;

    /// For writers created afterwards.
    void setXmlOptions(Flags<XmlSerializer::Option> options) { m_options = options; }

    class ReaderBackend;
    class WriterBackend;

private:
    SharedPtr<Detail::IModelReaderBackend> createReaderBackend() override;
    SharedPtr<Detail::IModelWriterBackend> createWriterBackend() override;

    Io::Path m_manifest;
    Flags<XmlSerializer::Option> m_options;
};

} // namespace Norix
