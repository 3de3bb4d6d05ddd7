/*
 * Turns CSV texts into a key-to-text map for one language at a time. Each registration decodes its
 * source, remembers it and runs parse, which merges the rows into the live map. A language switch
 * runs the same parse over all remembered sources into a fresh map and then puts that in place.
 * Observers are told once the map is complete. The process-wide instance is made on demand and
 * deleted by the stop function of the start-up item.
 */
#include "NorixLib/io/TranslationTable.h"

#include <algorithm>
#include <climits>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/platform/FileAccess.h"
#include "NorixLib/platform/ModuleResources.h"
#include "NorixLib/platform/WinApiHelpers.h"

namespace Norix {

namespace {

TranslationTable* g_instance = nullptr;

String readSource(const Io::Path& file) {
    const Platform::FileBytes read = Platform::readWholeFile(file.genericStr().toStdString());
    if (!read.bytes) {
        throw Exception::fileAccess(file);
    }
    return Detail::decodeText(read.bytes->data(), int64_t(read.bytes->size()));
}

String decodeResource(ArrayView<const uint8_t> bytes) {
    return Detail::decodeText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

TranslationTable::TranslationTable() : m_currentLanguage(u"English") { m_languages.add(String(u"English")); }
TranslationTable::~TranslationTable() = default;

TranslationTable& TranslationTable::getInstance() {
    if (g_instance == nullptr) {
        g_instance = new TranslationTable();
    }
    return *g_instance;
}

// Merges one CSV text into entries: a key met again takes the newer text, even an empty one. With
// the header "Key,English,German" and the language German, column becomes 2; the row "ok,OK" has
// only two cells, so "ok" is stored empty and getLocalized falls back to the key.
void TranslationTable::parse(StringView text, const String& language, Entries& entries) {
    Io::CsvReader reader{String(text)};
    Optional<Stack<String>> header = reader.readRow();
    if (!header) {
        return;
    }
    // Stays beyond the end of every row when the header lacks the language, so each key is stored
    // empty.
    int32_t column = INT32_MAX;
    for (int32_t i = 1; i < header->size(); ++i) {
        const String& cell = (*header)[i];
        if (!m_languages.contains(cell)) {
            m_languages.add(cell);
        }
        if (cell.view() == language.view()) {
            column = i;
        }
    }
    std::sort(m_languages.begin(), m_languages.end(),
              [](const String& a, const String& b) { return (a.view() <=> b.view()) < 0; });
    while (Optional<Stack<String>> row = reader.readRow()) {
        if (row->isEmpty()) {
            continue;
        }
        const String& key = (*row)[0];
        entries.insertOrAssign(key, column < row->size() ? (*row)[column] : String());
    }
}

void TranslationTable::registerFile(const Io::Path& file) {
    const String text = readSource(file); // throws before anything is kept
    m_files.add(file);
    parse(text, m_currentLanguage, m_entries);
    notify();
}

void TranslationTable::registerResource(ArrayView<const uint8_t> bytes) {
    // Keeps only the view; the caller's bytes are decoded again at each switch.
    m_resources.add(bytes);
    parse(decodeResource(bytes), m_currentLanguage, m_entries);
    notify();
}

bool TranslationTable::loadTable(const void* module, const String& name) {
    // A null handle means the executable, as for the system's resource lookup.
    const Optional<ArrayView<const uint8_t>> bytes = module == nullptr
                                                         ? Platform::getFileResourceData(std::string(), name.view())
                                                         : WinApi::getFileResourceData(module, name);
    if (!bytes) {
        return false;
    }
    registerResource(*bytes);
    return true;
}

void TranslationTable::switchLanguage(const String& language) {
    if (language.view() == m_currentLanguage.view()) {
        return;
    }
    // Every source is read before anything changes.
    Stack<String> texts;
    for (const Io::Path& file : m_files) {
        texts.add(readSource(file));
    }
    for (const ArrayView<const uint8_t>& resource : m_resources) {
        texts.add(decodeResource(resource));
    }
    // Filled apart from m_entries, which keeps the old language until every source is parsed.
    // Files go before resources here, so a key in both ends with the resource's text.
    Entries entries;
    for (const String& text : texts) {
        parse(text, language, entries);
    }
    m_currentLanguage = language;
    m_entries = std::move(entries);
    notify();
}

String TranslationTable::getLocalized(const String& key) const {
    const auto* entry = m_entries.find(key.view());
    if (entry == nullptr || entry->second.isEmpty()) {
        return key;
    }
    return entry->second;
}

// The view points into m_languages, which a later registration can extend and sort again; fetch it
// anew after one.
ArrayView<const String> TranslationTable::getLanguageList() const noexcept {
    return ArrayView<const String>(m_languages.data(), m_languages.size());
}

CallbackLifetime TranslationTable::registerCallback(const Callback& callback) {
    // Called before it is added: a callback that throws here is not registered.
    callback(*this);
    return m_callbacks.add(callback);
}

namespace {
// Start-up item "Translation table": nothing to start; the stop forgets the table.
void stopTranslationTable() {
    delete g_instance;
    // A later getInstance then makes a new table instead of using the deleted one.
    g_instance = nullptr;
}
} // namespace

NORIX_STARTUP_PROVISION(TranslationTable, nullptr, &stopTranslationTable);

} // namespace Norix
