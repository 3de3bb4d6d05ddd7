#pragma once
// Typed wrappers over the list view, list box, combo box and slider models
// of Window.h. Each holds only the control's handle (and the list view its
// bold font); the dialog keeps the controls and receives their
// notifications, which it hands to the list view's helpers.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/window/Window.h"

namespace Norix::WinApi {

class NORIX_API IListWrapper : public Polymorphic {
public:
    virtual Array<int32_t> getSelectedRowIndices() const = 0;
    virtual void unselectAll() = 0;

    /// A list box or list view wrapper by the control's class; null when the
    /// dialog has no such control; any other class is a programming error.
    static AutoPtr<IListWrapper> fromChild(WindowHandle dialog, int32_t id);
};

class NORIX_API ListViewWrapper final : public IListWrapper {
public:
    struct CheckStateChange {
        bool checked = false;
        int32_t row = 0;
    };

    explicit ListViewWrapper(WindowHandle handle) : m_handle(handle) {}
    ListViewWrapper(const ListViewWrapper& other);
    ListViewWrapper(ListViewWrapper&& other) noexcept;
    ListViewWrapper& operator=(const ListViewWrapper& other);
    ListViewWrapper& operator=(ListViewWrapper&& other) noexcept;
    ~ListViewWrapper() override;

    static Optional<ListViewWrapper> fromChild(WindowHandle dialog, int32_t id);
    bool isInitialized() const { return m_handle != nullptr; }

    void addColumn(StringView title, int32_t width);
    int32_t getColumnCount() const;
    /// Only the low 16 bits count, so -1 and -2 keep their automatic meanings.
    void setColumnWidth(int32_t column, int32_t width);
    /// The widest text plus twice the header's bitmap margin.
    int32_t getRequiredColumnWidth(ArrayView<const String> texts) const;
    int32_t getAvailableWidth() const;
    bool tryAdjustColumnWidth(int32_t column);

    int32_t getRowCount() const;
    int32_t getSelectedRowCount() const;
    void insertRow(StringView text, bool checked);
    void setRowCount(int32_t count);
    void deleteRow(int32_t row);
    void clearRows();
    void setField(int32_t column, int32_t row, StringView text);
    /// Each text is read into a buffer of 2048 characters: longer ones are cut to 2047.
    Stack<String> getFieldsByColumn(int32_t column) const;
    Optional<int32_t> getFocusedRowIndex() const;
    Array<int32_t> getSelectedRowIndices() const override;
    void unselectAll() override;
    void setChecked(int32_t row, bool checked);
    /// A row without a state image counts as checked.
    bool isChecked(int32_t row) const;
    void makeRowEditableByUser(int32_t row);
    void handleEndLabelEdit();
    void initIcons();
    bool hasIcons() const;
    void setBackgroundColor(uint32_t color);
    void setTextBackgroundColor(uint32_t color);
    void setTextColor(uint32_t color);
    void setExtendedStyle(uint32_t style);
    void enable(bool on);

    bool hasSelectionChanged(const NotifyBlock& block) const;
    bool hasCheckboxChanged(const NotifyBlock& block, bool& checked, int32_t& row) const;
    Optional<CheckStateChange> hasCheckStateChanged(const NotifyBlock& block) const;
    static int64_t getCurrentCustomDrawnItemIdx(const CustomDrawBlock& block);
    bool handleViewCustomDraw(const CustomDrawBlock& block);
    bool handleItemCustomDraw(const CustomDrawBlock& block, bool bold) const;

    const FontDescription* getBoldFont() const { return m_boldFont.get(); }

    /// Headless text widths: this many pixels per character.
    static constexpr int32_t kCharacterWidth = 7;
    static constexpr int32_t kHeaderBitmapMargin = 6;

private:
    void setState(int32_t row, uint32_t mask, uint32_t state);

    WindowHandle m_handle = nullptr;
    std::unique_ptr<FontDescription> m_boldFont;
};

class NORIX_API ListBoxWrapper final : public IListWrapper {
public:
    explicit ListBoxWrapper(WindowHandle handle) : m_handle(handle) {}
    static Optional<ListBoxWrapper> fromChild(WindowHandle dialog, int32_t id);
    bool isInitialized() const { return m_handle != nullptr; }

    int32_t addItem(StringView text, int64_t data);
    void removeItem(int32_t index);
    void clearItems();
    int32_t getItemCount() const;
    int64_t getItemData(int32_t index) const;
    void setItemData(int32_t index, int64_t data);
    /// LBS_MULTIPLESEL or LBS_EXTENDEDSEL.
    bool isMultipleSelection() const;
    int32_t getSelectedCount() const;
    /// Ascending; a single-selection box gives one entry, -1 when nothing is selected.
    Array<int32_t> getSelectedRowIndices() const override;
    Array<int64_t> getSelectedData() const;
    void unselectAll() override;
    /// The user's click: selects (or, in a multiple-selection box, toggles) an item.
    void click(int32_t index);

private:
    WindowHandle m_handle = nullptr;
};

class NORIX_API ComboBoxWrapper {
public:
    explicit ComboBoxWrapper(WindowHandle handle) : m_handle(handle) {}
    static Optional<ComboBoxWrapper> fromChild(WindowHandle dialog, int32_t id);

    int32_t addItem(StringView text);
    int32_t addItem(StringView text, int64_t data);
    void addItems(ArrayView<const String> texts);
    void setItems(ArrayView<const String> texts);
    void clearItems();
    int32_t getItemCount() const;
    /// -1 (the box's error value) for an index it rejects.
    int64_t getItemData(int32_t index) const;
    void setItemData(int32_t index, int64_t data);
    /// Empty for an index the box rejects.
    String getItemString(int32_t index) const;
    int32_t getSelectedIndex() const;
    void setSelectedIndex(int32_t index);
    String getSelectedString() const;
    int64_t getSelectedData() const;
    /// Selects the first item that begins with the text, ignoring case.
    void setSelectedString(StringView text);
    void enable(bool on);

private:
    WindowHandle m_handle = nullptr;
};

class NORIX_API SliderWrapper {
public:
    explicit SliderWrapper(WindowHandle handle) : m_handle(handle) {}
    static Optional<SliderWrapper> fromChild(WindowHandle dialog, int32_t id);

    int32_t getPosition() const;
    /// Kept inside the range, as the control does.
    void setPosition(int32_t value);
    /// The minimum travels in the low 16 bits and the maximum in the high 16 bits.
    void setRange(int32_t minimum, int32_t maximum);
    void setTics(int32_t step);

private:
    WindowHandle m_handle = nullptr;
};

} // namespace Norix::WinApi
