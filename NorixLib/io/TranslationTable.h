#pragma once
// Texts of the user interface in the user's language. Sources are CSV texts
// whose header row names the language of each column after the key column;
// they are registered once (files, memory blocks) and read again whenever
// the language is switched, so the table holds the current language only.
// Observers are told after every change. Not synchronised: use a table from
// one thread at a time.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class NORIX_API TranslationTable {
public:
    using Callback = Function<void(const TranslationTable&)>;

    TranslationTable();
    ~TranslationTable();
    TranslationTable(const TranslationTable&) = delete;
    TranslationTable& operator=(const TranslationTable&) = delete;

    /// The process-wide table, created on first use; the library's shut-down
    /// destroys it.
    static TranslationTable& getInstance();

    /// Reads the file and keeps it for language switches. A file that cannot
    /// be read throws the file-access Exception and is not kept.
    void registerFile(const Io::Path& file);
    /// The bytes belong to the caller and must outlive the table.
    void registerResource(ArrayView<const uint8_t> bytes);
    /// Registers the module's "FILE" resource of that name (see
    /// NORIX_FILE_RESOURCE; a null module is the executable). False, and
    /// nothing changes, when the module has no such resource.
    bool loadTable(const void* module, const String& name);
    /// Re-reads every source for the language and notifies, unless it is the
    /// current one. A source that fails to read leaves the table unchanged.
    void switchLanguage(const String& language);

    /// The text for the key, or the key itself when there is none or it is empty.
    String getLocalized(const String& key) const;
    ArrayView<const String> getLanguageList() const noexcept;
    const String& getCurrentLanguage() const noexcept { return m_currentLanguage; }
    /// Calls the callback at once, then after every change until the handle ends.
    CallbackLifetime registerCallback(const Callback& callback);

private:
    using Entries = FlatMap<String, String>;
    void parse(StringView text, const String& language, Entries& entries);
    void notify() { m_callbacks.notify(*this); }

    Stack<String> m_languages;
    String m_currentLanguage;
    Entries m_entries;
    Stack<Io::Path> m_files;
    Stack<ArrayView<const uint8_t>> m_resources;
    CallbackList<const TranslationTable&> m_callbacks;
};

} // namespace Norix
