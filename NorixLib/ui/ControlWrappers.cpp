/*
 * Implements list view, list box, combo box and slider wrappers over models stored in the window
 * object, so calls read and change plain vectors and numbers. The wrappers hold a window handle,
 * and copies made from one handle work on the same model; the list view wrapper additionally owns
 * a bold font for custom drawing. List view state changes go through setState, which notifies the
 * parent window, and the has...Changed methods interpret those notifications. Removing entries
 * shifts or clears the focused or current index, where -1 stands for none. Custom drawing needs
 * the view's pre-paint step first, because it creates the font that the item step uses.
 */
#include "NorixLib/ui/ControlWrappers.h"

#include <algorithm>
#include <vector>

#include "NorixLib/base/StopException.h"

namespace Norix::WinApi {
namespace {

// The size includes the terminating zero, so cut() keeps at most 2047 characters.
constexpr int32_t kTextBuffer = 2048;
// The check box state is an image number in bits 12 to 15: 0x1000 is image 1, unchecked, and
// 0x2000 is image 2, checked. Zero means no image.
constexpr uint32_t kUnchecked = 0x1000;
constexpr uint32_t kChecked = 0x2000;
constexpr uint32_t kMultipleSelection = 0x0808; // LBS_MULTIPLESEL | LBS_EXTENDEDSEL

template <class T>
Array<T> toArray(const std::vector<T>& values) {
    Array<T> result(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) result[int32_t(i)] = values[i];
    return result;
}

// Shortens as a copy into a fixed buffer would: with a size of 2048, a text of 2047 characters
// stays whole and one of 2048 loses its last character.
String cut(const String& text, int32_t bufferSize) {
    return text.length() < bufferSize ? text : String(text.text(), bufferSize - 1);
}

template <class Wrapper>
Optional<Wrapper> childWrapper(WindowHandle dialog, int32_t id) {
    // A null dialog and a missing child both give NONE. The child's class is not compared here,
    // unlike in IListWrapper::fromChild.
    WindowHandle child = dialog != nullptr ? dialog->getItem(id) : nullptr;
    if (child == nullptr) {
        return NONE;
    }
    return Optional<Wrapper>(Wrapper(child));
}

// Folds the ASCII letters A to Z and leaves other characters as they are, so accented letters have
// to match in case.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// An empty prefix matches any text.
bool startsWithNoCase(StringView text, StringView prefix) {
    if (prefix.length() > text.length()) return false;
    for (int64_t i = 0; i < prefix.length(); ++i) {
        if (lower(text.data()[i]) != lower(prefix.data()[i])) return false;
    }
    return true;
}

// Converts the image number to a zero-based state: 0x1000 gives 0 and 0x2000 gives 1. A state
// without an image also gives 0, so it counts the same as unchecked.
int32_t checkIndex(uint32_t state) {
    int32_t image = int32_t((state & 0xF000) >> 12);
    return image == 0 ? 0 : image - 1;
}

} // namespace

// Picks the wrapper by the exact class name and hands ownership to the caller. A missing child
// gives null, but a child of another class ends in NORIX_STOP.
AutoPtr<IListWrapper> IListWrapper::fromChild(WindowHandle dialog, int32_t id) {
    WindowHandle child = dialog != nullptr ? dialog->getItem(id) : nullptr;
    if (child == nullptr) {
        return nullptr;
    }
    if (child->className == StringView(u"ListBox")) {
        return AutoPtr<IListWrapper>(new ListBoxWrapper(child));
    }
    if (child->className == StringView(u"SysListView32")) {
        return AutoPtr<IListWrapper>(new ListViewWrapper(child));
    }
    NORIX_STOP();
}

// List view ------------------------------------------------------------------

ListViewWrapper::ListViewWrapper(const ListViewWrapper& other)
    : m_handle(other.m_handle),
      m_boldFont(other.m_boldFont ? std::make_unique<FontDescription>(*other.m_boldFont) : nullptr) {}

// The source keeps its handle and gives up its bold font.
ListViewWrapper::ListViewWrapper(ListViewWrapper&& other) noexcept
    : m_handle(other.m_handle), m_boldFont(std::move(other.m_boldFont)) {}

ListViewWrapper& ListViewWrapper::operator=(const ListViewWrapper& other) {
    if (this != &other) {
        m_handle = other.m_handle;
        // The font is duplicated, not shared, because a drawing context may point to the font of
        // one particular wrapper.
        m_boldFont = other.m_boldFont ? std::make_unique<FontDescription>(*other.m_boldFont) : nullptr;
    }
    return *this;
}

ListViewWrapper& ListViewWrapper::operator=(ListViewWrapper&& other) noexcept {
    m_handle = other.m_handle;
    m_boldFont = std::move(other.m_boldFont);
    return *this;
}

ListViewWrapper::~ListViewWrapper() = default;

Optional<ListViewWrapper> ListViewWrapper::fromChild(WindowHandle dialog, int32_t id) {
    return childWrapper<ListViewWrapper>(dialog, id);
}

void ListViewWrapper::addColumn(StringView title, int32_t width) {
    m_handle->listView.columns.push_back({String(title), width});
    // Keeps at least one field per column in every row. setColumnWidth relies on this when it
    // indexes the fields without a test.
    for (ListViewRow& row : m_handle->listView.rows) row.fields.resize(m_handle->listView.columns.size());
}

int32_t ListViewWrapper::getColumnCount() const { return int32_t(m_handle->listView.columns.size()); }

void ListViewWrapper::setColumnWidth(int32_t column, int32_t width) {
    auto& columns = m_handle->listView.columns;
    if (column < 0 || column >= int32_t(columns.size())) return;
    // Just the low 16 bits count, read as a signed number, so 65535 means -1 and asks for the
    // automatic width.
    int16_t low = int16_t(uint16_t(uint32_t(width) & 0xFFFF));
    if (low == -1 || low == -2) {
        // Automatic: the widest field (-1) or also the header (-2).
        std::vector<String> texts;
        for (const ListViewRow& row : m_handle->listView.rows) texts.push_back(row.fields[size_t(column)]);
        if (low == -2) texts.push_back(columns[size_t(column)].title);
        columns[size_t(column)].width = getRequiredColumnWidth(texts);
    } else {
        columns[size_t(column)].width = low;
    }
}

// The longest text decides: its length times the character width, plus a margin on both sides.
// With no texts the margins alone remain.
int32_t ListViewWrapper::getRequiredColumnWidth(ArrayView<const String> texts) const {
    int32_t widest = 0;
    for (const String& text : texts) widest = std::max(widest, text.length() * kCharacterWidth);
    return widest + 2 * kHeaderBitmapMargin;
}

int32_t ListViewWrapper::getAvailableWidth() const { return m_handle->listView.clientWidth; }

// Gives the column what the others leave over: with 300 available and the others at 100 and 80
// wide it gets 120. If less than 1 remains, no width changes and the result is false.
bool ListViewWrapper::tryAdjustColumnWidth(int32_t column) {
    int32_t rest = getAvailableWidth();
    const auto& columns = m_handle->listView.columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (int32_t(i) != column) rest -= columns[i].width;
    }
    if (rest < 1) return false;
    setColumnWidth(column, rest);
    return true;
}

int32_t ListViewWrapper::getRowCount() const { return int32_t(m_handle->listView.rows.size()); }

int32_t ListViewWrapper::getSelectedRowCount() const {
    return int32_t(std::count_if(m_handle->listView.rows.begin(), m_handle->listView.rows.end(),
                                 [](const ListViewRow& row) { return (row.state & kSelectedState) != 0; }));
}

void ListViewWrapper::insertRow(StringView text, bool checked) {
    ListViewModel& model = m_handle->listView;
    const int32_t index = int32_t(model.rows.size());
    ListViewRow row;
    // Even without columns a row gets one field, because the text below goes into field 0 and
    // label editing uses that field too.
    row.fields.resize(std::max<size_t>(model.columns.size(), 1));
    row.fields[0] = String(text);
    // The image number is the row's index at insertion; deleting rows does not renumber it.
    row.image = index;
    // With check boxes the control gives a new row the unchecked image.
    row.state = (model.extendedStyle & 0x4) != 0 ? kUnchecked : 0; // LVS_EX_CHECKBOXES
    model.rows.push_back(std::move(row));
    // Works by index, so the row has to be in the model already. It goes through setState, so the
    // parent is notified as for a later change.
    if (checked) setChecked(index, true);
    if (model.smallImages) ++*model.smallImages; // the black placeholder icon
}

void ListViewWrapper::setRowCount(int32_t count) {
    const int32_t current = getRowCount();
    if (count < current) {
        // Deletes from the end, so the remaining indices stay valid: going from 5 rows to 3
        // deletes rows 4 and 3. A negative count is treated as 0.
        for (int32_t row = current - 1; row >= std::max(count, 0); --row) deleteRow(row);
    } else {
        for (int32_t i = current; i < count; ++i) insertRow(u"", false);
    }
}

void ListViewWrapper::deleteRow(int32_t row) {
    ListViewModel& model = m_handle->listView;
    if (row < 0 || row >= int32_t(model.rows.size())) return;
    model.rows.erase(model.rows.begin() + row);
    model.deletedRows.push_back(row);
    // The focus stays with its row: deleting row 2 moves a focus on row 5 to 4, and deleting the
    // focused row leaves none.
    if (model.focused == row) model.focused = -1;
    else if (model.focused > row) --model.focused;
    // Takes away one icon if the row's index lies within the icon count.
    if (model.smallImages && row < *model.smallImages) --*model.smallImages;
}

void ListViewWrapper::clearRows() {
    m_handle->listView.rows.clear();
    m_handle->listView.focused = -1;
    // The count drops to 0 but stays set, so hasIcons() remains true. Unlike deleteRow, clearing
    // records nothing in deletedRows.
    if (m_handle->listView.smallImages) m_handle->listView.smallImages = 0;
}

void ListViewWrapper::setField(int32_t column, int32_t row, StringView text) {
    ListViewModel& model = m_handle->listView;
    if (row < 0 || row >= int32_t(model.rows.size()) || column < 0) return;
    auto& fields = model.rows[size_t(row)].fields;
    // A field beyond the last column is allowed and extends this row alone. The row itself has to
    // exist, or the call does nothing.
    if (size_t(column) >= fields.size()) fields.resize(size_t(column) + 1);
    fields[size_t(column)] = String(text);
}

Stack<String> ListViewWrapper::getFieldsByColumn(int32_t column) const {
    Stack<String> result;
    for (const ListViewRow& row : m_handle->listView.rows) {
        // Gives one entry per row, so positions match row indices. A row without that field yields
        // an empty text, and so does a negative column, which becomes a huge size_t.
        result.add(size_t(column) < row.fields.size() ? cut(row.fields[size_t(column)], kTextBuffer) : String());
    }
    return result;
}

Optional<int32_t> ListViewWrapper::getFocusedRowIndex() const {
    int32_t focused = m_handle->listView.focused;
    return focused == -1 ? Optional<int32_t>() : Optional<int32_t>(focused);
}

Array<int32_t> ListViewWrapper::getSelectedRowIndices() const {
    std::vector<int32_t> result;
    const auto& rows = m_handle->listView.rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((rows[i].state & kSelectedState) != 0) result.push_back(int32_t(i));
    }
    return toArray(result);
}

// Changes the bits selected by the mask in one row, or in all rows when row is -1. Other rows out
// of range are ignored.
void ListViewWrapper::setState(int32_t row, uint32_t mask, uint32_t state) {
    ListViewModel& model = m_handle->listView;
    auto apply = [&](int32_t index) {
        ListViewRow& target = model.rows[size_t(index)];
        const uint32_t old = target.state;
        // Bits outside the mask survive: 0x1002 with mask 0xF000 and state 0x2000 becomes 0x2002.
        target.state = (old & ~mask) | (state & mask);
        // Setting a state the row already has sends nothing. The handler runs inside the loop, so
        // during a change of all rows it sees the later ones still unchanged.
        if (target.state != old && m_handle->parent != nullptr && m_handle->parent->onNotify) {
            m_handle->parent->onNotify({m_handle, kItemChanged, index, target.state, old, kStateChangedMask});
        }
    };
    if (row == -1) {
        for (int32_t i = 0; i < int32_t(model.rows.size()); ++i) apply(i);
    } else if (row >= 0 && row < int32_t(model.rows.size())) {
        apply(row);
    }
}

// The parent gets one notification for each row that was selected.
void ListViewWrapper::unselectAll() { setState(-1, kSelectedState, 0); }

void ListViewWrapper::setChecked(int32_t row, bool checked) {
    setState(row, kStateImageMask, checked ? kChecked : kUnchecked);
}

bool ListViewWrapper::isChecked(int32_t row) const {
    const auto& rows = m_handle->listView.rows;
    // A row out of range is reported as checked. So is a row without a state image, because the
    // test below is for the unchecked image.
    if (row < 0 || row >= int32_t(rows.size())) return true;
    return (rows[size_t(row)].state & kStateImageMask) != kUnchecked;
}

// Moves the focus to the row and opens an edit with a copy of its first field. handleEndLabelEdit
// stores the text in whichever row has the focus by then.
void ListViewWrapper::makeRowEditableByUser(int32_t row) {
    ListViewModel& model = m_handle->listView;
    if (row < 0 || row >= int32_t(model.rows.size())) return;
    model.focused = row;
    model.editText = model.rows[size_t(row)].fields[0];
}

void ListViewWrapper::handleEndLabelEdit() {
    ListViewModel& model = m_handle->listView;
    if (!model.editText) return;
    // Deleting the edited row clears the focus, and then the text is dropped. Deleting a row above
    // shifts the focus, so the text still reaches the right row.
    if (model.focused >= 0 && model.focused < int32_t(model.rows.size())) {
        model.rows[size_t(model.focused)].fields[0] = cut(*model.editText, kTextBuffer);
    }
    model.editText.reset();
}

// Setting 0 instead of leaving the count empty is what turns icons on; insertRow counts from then
// on, and rows already present are not included.
void ListViewWrapper::initIcons() { m_handle->listView.smallImages = 0; }
bool ListViewWrapper::hasIcons() const { return m_handle->listView.smallImages.has_value(); }
void ListViewWrapper::setBackgroundColor(uint32_t color) { m_handle->listView.backgroundColor = color; }
void ListViewWrapper::setTextBackgroundColor(uint32_t color) { m_handle->listView.textBackgroundColor = color; }
void ListViewWrapper::setTextColor(uint32_t color) { m_handle->listView.textColor = color; }
void ListViewWrapper::setExtendedStyle(uint32_t style) { m_handle->listView.extendedStyle = style; }
void ListViewWrapper::enable(bool on) { m_handle->enable(on); }

// The exclusive or leaves the bits that differ, so a change of the check box or another state bit
// alone is not reported.
bool ListViewWrapper::hasSelectionChanged(const NotifyBlock& block) const {
    return m_handle != nullptr && block.from == m_handle && block.code == kItemChanged &&
           ((block.oldState ^ block.newState) & kSelectedState) != 0;
}

bool ListViewWrapper::hasCheckboxChanged(const NotifyBlock& block, bool& checked, int32_t& row) const {
    if (m_handle == nullptr || block.from != m_handle || block.code != kItemChanged ||
        (block.changed & kStateChangedMask) == 0) {
        return false;
    }
    // 0x3000 covers both check images, so a change of selection alone leaves the two values equal.
    const uint32_t oldBits = block.oldState & 0x3000, newBits = block.newState & 0x3000;
    if (oldBits == newBits || oldBits == 0) return false; // the first display of a row
    row = block.item;
    checked = newBits == kChecked;
    return checked;
}

Optional<ListViewWrapper::CheckStateChange> ListViewWrapper::hasCheckStateChanged(const NotifyBlock& block) const {
    if (m_handle == nullptr || block.from != m_handle || block.code != kItemChanged ||
        (block.oldState == 0 && block.newState == 0)) {
        return NONE;
    }
    // Going from 0 to 0x1000 gives index 0 twice and is no change, while 0x1000 to 0x2000 goes
    // from 0 to 1 and is reported as checked.
    const int32_t oldIndex = checkIndex(block.oldState), newIndex = checkIndex(block.newState);
    if (oldIndex == newIndex) return NONE;
    return Optional<CheckStateChange>(CheckStateChange{newIndex > 0, block.item});
}

int64_t ListViewWrapper::getCurrentCustomDrawnItemIdx(const CustomDrawBlock& block) {
    return (block.stage & kItemStages) != 0 ? block.item : -1;
}

// Has to run before handleItemCustomDraw, which does nothing without the bold font. The message
// result asks for a notification per item.
bool ListViewWrapper::handleViewCustomDraw(const CustomDrawBlock& block) {
    if (block.stage != kPrePaint) return false;
    Window* parent = m_handle->parent;
    // The font is made once from the parent's and then kept, so a later change of the parent's
    // font has no effect on it.
    if (!m_boldFont && parent != nullptr && parent->font) {
        m_boldFont = std::make_unique<FontDescription>(*parent->font);
        m_boldFont->weight = 800; // FW_EXTRABOLD
    }
    if (parent != nullptr) parent->messageResult = kNotifyItemDraw;
    return true;
}

bool ListViewWrapper::handleItemCustomDraw(const CustomDrawBlock& block, bool bold) const {
    if ((block.stage & kItemStages) == 0 || !m_boldFont) return false;
    // The context receives a bare pointer to the wrapper's own font, so this wrapper has to
    // outlive the drawing.
    if (bold && block.context != nullptr) block.context->selectedFont = m_boldFont.get();
    if (m_handle->parent != nullptr) m_handle->parent->messageResult = kNewFont;
    return true;
}

// List box -------------------------------------------------------------------

Optional<ListBoxWrapper> ListBoxWrapper::fromChild(WindowHandle dialog, int32_t id) {
    return childWrapper<ListBoxWrapper>(dialog, id);
}

int32_t ListBoxWrapper::addItem(StringView text, int64_t data) {
    m_handle->listBox.items.push_back({String(text), data, false});
    return int32_t(m_handle->listBox.items.size()) - 1;
}

void ListBoxWrapper::removeItem(int32_t index) {
    auto& model = m_handle->listBox;
    if (index < 0 || index >= int32_t(model.items.size())) return;
    model.items.erase(model.items.begin() + index);
    // As in the list view, removing the current item leaves none, and removing one before it moves
    // the index down by one.
    if (model.current == index) model.current = -1;
    else if (model.current > index) --model.current;
}

void ListBoxWrapper::clearItems() {
    m_handle->listBox.items.clear();
    m_handle->listBox.current = -1;
}

int32_t ListBoxWrapper::getItemCount() const { return int32_t(m_handle->listBox.items.size()); }

int64_t ListBoxWrapper::getItemData(int32_t index) const {
    const auto& items = m_handle->listBox.items;
    // An index out of range gives -1, which cannot be told apart from an item whose data is -1.
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)].data : -1;
}

void ListBoxWrapper::setItemData(int32_t index, int64_t data) {
    auto& items = m_handle->listBox.items;
    if (index >= 0 && index < int32_t(items.size())) items[size_t(index)].data = data;
}

bool ListBoxWrapper::isMultipleSelection() const { return (m_handle->style & kMultipleSelection) != 0; }

int32_t ListBoxWrapper::getSelectedCount() const {
    // A single-selection box is judged by its current index, a multiple-selection box by the flags
    // of its items.
    if (!isMultipleSelection()) return m_handle->listBox.current != -1 ? 1 : 0;
    const auto& items = m_handle->listBox.items;
    return int32_t(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.selected; }));
}

Array<int32_t> ListBoxWrapper::getSelectedRowIndices() const {
    // With single selection the array has exactly one entry, which is -1 when nothing is current;
    // getSelectedData then returns the data value -1 for it.
    if (!isMultipleSelection()) return toArray(std::vector<int32_t>{m_handle->listBox.current});
    std::vector<int32_t> result;
    const auto& items = m_handle->listBox.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].selected) result.push_back(int32_t(i));
    }
    std::sort(result.begin(), result.end());
    return toArray(result);
}

Array<int64_t> ListBoxWrapper::getSelectedData() const {
    std::vector<int64_t> result;
    for (int32_t index : getSelectedRowIndices()) result.push_back(getItemData(index));
    return toArray(result);
}

void ListBoxWrapper::unselectAll() {
    // Setting the current item to 0 would select the first item of a
    // single-selection box; -1 clears it, and every item loses its selection.
    auto& model = m_handle->listBox;
    model.current = -1;
    for (auto& item : model.items) item.selected = false;
}

void ListBoxWrapper::click(int32_t index) {
    auto& model = m_handle->listBox;
    if (index < 0 || index >= int32_t(model.items.size())) return;
    // Multiple selection toggles the clicked item and leaves the others; single selection clears
    // them first. Both make the clicked item current.
    if (isMultipleSelection()) {
        model.items[size_t(index)].selected = !model.items[size_t(index)].selected;
    } else {
        for (auto& item : model.items) item.selected = false;
        model.items[size_t(index)].selected = true;
    }
    model.current = index;
}

// Combo box ------------------------------------------------------------------

Optional<ComboBoxWrapper> ComboBoxWrapper::fromChild(WindowHandle dialog, int32_t id) {
    return childWrapper<ComboBoxWrapper>(dialog, id);
}

int32_t ComboBoxWrapper::addItem(StringView text) {
    m_handle->comboBox.items.push_back({String(text), 0});
    return int32_t(m_handle->comboBox.items.size()) - 1;
}

int32_t ComboBoxWrapper::addItem(StringView text, int64_t data) {
    int32_t index = addItem(text);
    setItemData(index, data);
    return index;
}

void ComboBoxWrapper::addItems(ArrayView<const String> texts) {
    for (const String& text : texts) addItem(text);
}

void ComboBoxWrapper::setItems(ArrayView<const String> texts) {
    // Clearing also resets the selection, and adding items does not select one, so the box ends
    // with nothing selected.
    clearItems();
    addItems(texts);
}

void ComboBoxWrapper::clearItems() {
    m_handle->comboBox.items.clear();
    m_handle->comboBox.current = -1;
}

int32_t ComboBoxWrapper::getItemCount() const { return int32_t(m_handle->comboBox.items.size()); }

int64_t ComboBoxWrapper::getItemData(int32_t index) const {
    const auto& items = m_handle->comboBox.items;
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)].data : -1;
}

void ComboBoxWrapper::setItemData(int32_t index, int64_t data) {
    auto& items = m_handle->comboBox.items;
    if (index >= 0 && index < int32_t(items.size())) items[size_t(index)].data = data;
}

String ComboBoxWrapper::getItemString(int32_t index) const {
    const auto& items = m_handle->comboBox.items;
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)].text : String();
}

int32_t ComboBoxWrapper::getSelectedIndex() const { return m_handle->comboBox.current; }

void ComboBoxWrapper::setSelectedIndex(int32_t index) {
    // An index out of range clears the selection instead of being ignored.
    m_handle->comboBox.current = index >= 0 && index < getItemCount() ? index : -1;
}

// With nothing selected the index is -1, so this gives an empty text and getSelectedData gives -1.
String ComboBoxWrapper::getSelectedString() const { return getItemString(getSelectedIndex()); }
int64_t ComboBoxWrapper::getSelectedData() const { return getItemData(getSelectedIndex()); }

// Selects the first item that begins with the text, ignoring ASCII case: "gr" picks "Green" even
// if "Grey" follows. Without a match the selection stays, and an empty text picks the first item
// if there is one.
void ComboBoxWrapper::setSelectedString(StringView text) {
    const auto& items = m_handle->comboBox.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (startsWithNoCase(items[i].text, text)) {
            m_handle->comboBox.current = int32_t(i);
            return;
        }
    }
}

void ComboBoxWrapper::enable(bool on) { m_handle->enable(on); }

// Slider ---------------------------------------------------------------------

Optional<SliderWrapper> SliderWrapper::fromChild(WindowHandle dialog, int32_t id) {
    return childWrapper<SliderWrapper>(dialog, id);
}

int32_t SliderWrapper::getPosition() const { return m_handle->slider.position; }

void SliderWrapper::setPosition(int32_t value) {
    SliderModel& s = m_handle->slider;
    // std::clamp requires an upper bound not below the lower one. For a range from 10 to 5 the
    // inner maximum makes both bounds 10.
    s.position = std::clamp(value, s.minimum, std::max(s.minimum, s.maximum));
}

void SliderWrapper::setRange(int32_t minimum, int32_t maximum) {
    SliderModel& s = m_handle->slider;
    // Both limits travel as 16-bit halves of one number and are read back as signed, so a maximum
    // of 70000 becomes 4464.
    const uint32_t packed = (uint32_t(minimum) & 0xFFFF) | (uint32_t(maximum) << 16);
    s.minimum = int32_t(int16_t(packed & 0xFFFF));
    s.maximum = int32_t(int16_t(packed >> 16));
    // Brings the old position into the new range.
    setPosition(s.position);
}

void SliderWrapper::setTics(int32_t step) {
    // One step serves as both the page size and the distance between tick marks.
    m_handle->slider.pageSize = step;
    m_handle->slider.ticFrequency = step;
}

} // namespace Norix::WinApi
