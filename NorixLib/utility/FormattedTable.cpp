/*
 * Lays out text rows in columns padded with spaces. Each added row can only raise the column
 * widths, and toString reads them without changing anything, so rows can still be added after it
 * was called.
 */
#include "NorixLib/utility/FormattedTable.h"

#include <algorithm>

namespace Norix {

namespace {
constexpr int32_t kNarrowest = 5;
}

FormattedTable& TableRow::operator>>(FormattedTable& table) const { return table << TableRow(*this); }

FormattedTable::FormattedTable(TableRow header) : m_header(std::move(header)) {
    // Counts the cells of m_header, because `header` has already been moved from.
    widen(m_header.size());
}

FormattedTable::FormattedTable(std::initializer_list<String> header) : m_header(header) {
    raiseWidths(m_header);
}

void FormattedTable::widen(int32_t columns) {
    while (m_widths.size() < columns) {
        m_widths.add(kNarrowest);
    }
}

void FormattedTable::raiseWidths(const TableRow& row) {
    widen(row.size());
    for (int32_t i = 0; i < row.size(); ++i) {
        m_widths[i] = std::max(m_widths[i], row[i].length() + 2);
    }
}

FormattedTable& FormattedTable::operator<<(TableRow row) {
    raiseWidths(row);
    m_rows.add(std::move(row));
    return *this;
}

void FormattedTable::clear() {
    m_header.clear();
    m_rows.clear();
}

String FormattedTable::toString() const {
    String text;
    const auto line = [&](const TableRow& row) {
        for (int32_t i = 0; i < m_widths.size(); ++i) {
            const String cell = i < row.size() ? row[i] : String();
            text << cell;
            if (i + 1 < m_widths.size()) {
                // At least one space keeps cells apart where a header text was not measured: 9
                // units in a width of 5 give max(1, -4) = 1. The last column gets no padding.
                text << String(u' ', std::max(1, m_widths[i] - cell.length()));
            }
        }
        text << u"\n";
    };
    line(m_header);
    int32_t total = 0;
    for (int32_t width : m_widths) {
        total += width;
    }
    text << String(u'-', std::max(0, total)) << u"\n";
    for (const TableRow& row : m_rows) {
        line(row);
    }
    return text;
}

} // namespace Norix
