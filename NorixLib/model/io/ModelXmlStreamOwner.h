#pragma once
// Which model a stream file of an XML model belongs to. Every manifest keeps
// its stream files in the one folder "streams" beside it, so two manifests in
// the same folder share it; each stream file carries the id that its manifest
// lists, which tells whose it is.

#include <string>

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"

namespace Norix::Detail {

/// The id in the root element of a stream file; nothing when there is no
/// such file or its start does not read as one.
Optional<String> storedXmlStreamId(const Io::Path& file);

/// The text of a manifest file; empty when there is none or the file is no
/// manifest.
std::string readManifestText(const Io::Path& manifest);

/// True when the manifest's text lists a stream of that id.
bool manifestTextListsStream(const std::string& manifestText, const String& id);

/// The first manifest other than `own`, in `own`'s folder, that lists a
/// stream of that id; nothing when none does.
Optional<Io::Path> otherManifestListing(const Io::Path& own, const String& id);

} // namespace Norix::Detail
