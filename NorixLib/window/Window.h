#pragma once
// Headless windows: there is no window system here, so dialogs and their
// controls are models that keep what the real ones would (class name, id,
// enabled state, style, the control's items and states) and send the same
// notifications to their dialog. A window handle is a pointer to one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::WinApi {

struct Window;
using WindowHandle = Window*;

/// A font as a logical description (what CreateFont would take).
struct FontDescription {
    int32_t height = 0;
    int32_t weight = 400;
    String faceName;
};

/// LVN_ITEMCHANGED and custom-draw blocks, as the list view sends them.
inline constexpr uint32_t kItemChanged = 0xFFFFFF9Bu; // LVN_ITEMCHANGED
inline constexpr uint32_t kStateChangedMask = 0x8;    // LVIF_STATE
inline constexpr uint32_t kSelectedState = 0x2;       // LVIS_SELECTED
inline constexpr uint32_t kStateImageMask = 0xF000;   // LVIS_STATEIMAGEMASK

struct NotifyBlock {
    WindowHandle from = nullptr;
    uint32_t code = 0;
    int32_t item = -1;
    uint32_t newState = 0;
    uint32_t oldState = 0;
    uint32_t changed = 0;
};

inline constexpr uint32_t kPrePaint = 0x1;        // CDDS_PREPAINT
inline constexpr uint32_t kItemStages = 0x30001;  // CDDS_ITEM | CDDS_SUBITEM | CDDS_PREPAINT
inline constexpr intptr_t kNotifyItemDraw = 0x20; // CDRF_NOTIFYITEMDRAW
inline constexpr intptr_t kNewFont = 0x2;         // CDRF_NEWFONT

/// What the item drawing would use: the selected font.
struct DrawContext {
    const FontDescription* selectedFont = nullptr;
};

struct CustomDrawBlock {
    WindowHandle from = nullptr;
    uint32_t stage = 0;
    int64_t item = 0;
    DrawContext* context = nullptr;
};

struct ListViewRow {
    std::vector<String> fields;
    uint32_t state = 0; ///< selection bits and state image (bits 12..15)
    int32_t image = -1;
};

struct ListViewModel {
    struct Column {
        String title;
        int32_t width = 0;
    };
    std::vector<Column> columns;
    std::vector<ListViewRow> rows;
    int32_t clientWidth = 0;
    int32_t focused = -1;
    std::optional<int32_t> smallImages; ///< image count of the small image list
    uint32_t backgroundColor = 0, textBackgroundColor = 0, textColor = 0, extendedStyle = 0;
    std::optional<String> editText;     ///< the in-place editor's text while one is open
    std::vector<int32_t> deletedRows;   ///< deletion order, for inspection
};

struct ListBoxModel {
    struct Item {
        String text;
        int64_t data = 0;
        bool selected = false;
    };
    std::vector<Item> items;
    int32_t current = -1;
};

struct ComboBoxModel {
    struct Item {
        String text;
        int64_t data = 0;
    };
    std::vector<Item> items;
    int32_t current = -1;
};

struct SliderModel {
    int32_t position = 0, minimum = 0, maximum = 100, pageSize = 0, ticFrequency = 1;
};

struct NORIX_API Window {
    int32_t id = 0;
    String className;
    uint32_t style = 0;
    bool enabled = true;
    String text;             ///< the title or control text
    uint32_t checkState = 0; ///< a button's BM_GETCHECK: 0 unchecked, 1 checked, 2 indeterminate
    Window* parent = nullptr;
    std::optional<FontDescription> font;
    intptr_t messageResult = 0; ///< DWLP_MSGRESULT of a dialog
    std::vector<std::unique_ptr<Window>> children;
    /// A dialog's notification handler: list-view notifications arrive here.
    std::function<void(const NotifyBlock&)> onNotify;

    ListViewModel listView;
    ListBoxModel listBox;
    ComboBoxModel comboBox;
    SliderModel slider;

    /// EnableWindow: returns true when the window was disabled before.
    bool enable(bool on);
    Window& addChild(int32_t childId, StringView childClass, uint32_t childStyle = 0);
    WindowHandle getItem(int32_t childId) const;
};

/// A top-level window owned by the thread that made it; destroying it
/// removes it from its thread's list.
class NORIX_API TopLevelWindow {
public:
    explicit TopLevelWindow(StringView className = u"#32770");
    ~TopLevelWindow();
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    Window& window() { return m_window; }
    WindowHandle handle() { return &m_window; }

private:
    Window m_window;
};

/// A small icon as the image lists hold it: its pixels as COLORREF values
/// (0x00BBGGRR), row 0 first, and the mask (true: transparent).
struct SmallIcon {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colors;
    std::vector<bool> mask;
};

/// Window classes registered per module (the module's load address): a
/// class name is taken in its module until unregistered.
NORIX_API bool registerWindowClass(const void* module, StringView name);
NORIX_API void unregisterWindowClass(const void* module, StringView name);
NORIX_API bool isWindowClassRegistered(const void* module, StringView name);

/// True while the top-level window exists.
NORIX_API bool isWindow(WindowHandle window);
/// The top-level windows made by a thread, in creation order.
NORIX_API std::vector<WindowHandle> getThreadWindows(uint32_t threadId);

} // namespace Norix::WinApi
