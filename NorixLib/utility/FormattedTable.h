#pragma once
// Rows of text cells under a header, with a minimum width per column (at
// least 5, else the longest cell + 2). A row longer than the header widens
// the table: its extra columns get widths of their own. Cells, rows and
// widths live in the library's growable arrays (the library's allocator,
// growth by half the capacity).

#include <initializer_list>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

class FormattedTable;

class NORIX_API TableRow {
public:
    TableRow() = default;
    TableRow(std::initializer_list<String> cells) : m_cells(cells) {}
    int32_t size() const noexcept { return m_cells.size(); }
    bool isEmpty() const noexcept { return m_cells.isEmpty(); }
    /// REQUIRES: index < size().
    const String& at(int32_t index) const { return m_cells[index]; }
    const String& operator[](int32_t index) const { return m_cells[index]; }
    TableRow& add(String cell) {
        m_cells.add(std::move(cell));
        return *this;
    }
    /// Frees every cell.
    void clear() { m_cells.clear(); }
    FormattedTable& operator>>(FormattedTable& table) const;

private:
    Stack<String> m_cells;
};

class NORIX_API FormattedTable {
public:
    /// The header's own texts are not measured.
    explicit FormattedTable(TableRow header);
    /// The header texts are measured as a row's.
    FormattedTable(std::initializer_list<String> header);

    FormattedTable& operator<<(TableRow row);
    int32_t getRowCount() const noexcept { return m_rows.size(); }
    bool isEmpty() const noexcept { return m_rows.isEmpty(); }
    /// Empties the header and the rows; the widths stay.
    void clear();

    const TableRow& header() const noexcept { return m_header; }
    const Stack<TableRow>& rows() const noexcept { return m_rows; }
    const Stack<int32_t>& minimumWidths() const noexcept { return m_widths; }
    /// Header, a rule of dashes, then the rows; columns left-aligned in their widths.
    String toString() const;

private:
    void raiseWidths(const TableRow& row);
    /// Adds columns of the narrowest width until there are `columns`.
    void widen(int32_t columns);
    TableRow m_header;
    Stack<TableRow> m_rows;
    Stack<int32_t> m_widths;
};

} // namespace Norix
