/*
 * Runs the control wrappers and the GUI disabler on simulated windows and then looks at the state
 * of the controls themselves. The fixture gives each test a new dialog with one child per control
 * kind and collects the dialog's notifications, which the tests pass back to the wrappers' query
 * methods. Several checks index those notifications by position, so the number sent by each step
 * matters as much as their content.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/ui/ControlWrappers.h"
#include "NorixLib/ui/GuiDisabler.h"

namespace {

using namespace Norix::WinApi;
using Norix::String;

// Copies into a std::vector so that a result can be compared with a vector literal.
template <class T>
std::vector<T> vec(const Norix::Array<T>& values) {
    return std::vector<T>(values.begin(), values.end());
}

struct DialogFixture : ::testing::Test {
    // Must stay the first member: the references below are initialised from it, in declaration
    // order.
    TopLevelWindow dialog;
    Window& list = dialog.window().addChild(10, u"SysListView32");
    Window& box = dialog.window().addChild(11, u"ListBox");
    // The extra style argument sets this list box apart from the one above: it keeps several rows
    // selected at once.
    Window& multi = dialog.window().addChild(12, u"ListBox", 0x0008);
    Window& combo = dialog.window().addChild(13, u"ComboBox");
    Window& slider = dialog.window().addChild(14, u"msctls_trackbar32");
    Window& button = dialog.window().addChild(15, u"Button");
    std::vector<NotifyBlock> notifications;

    void SetUp() override {
        dialog.window().onNotify = [this](const NotifyBlock& block) { notifications.push_back(block); };
    }
};

TEST_F(DialogFixture, ListWrappersComeFromTheControlsClass) {
    EXPECT_NE(dynamic_cast<ListViewWrapper*>(IListWrapper::fromChild(dialog.handle(), 10).get()), nullptr);
    EXPECT_NE(dynamic_cast<ListBoxWrapper*>(IListWrapper::fromChild(dialog.handle(), 11).get()), nullptr);
    // An id without a child gives an empty result, while an existing control of an unsuitable
    // class, such as the button below, throws.
    EXPECT_FALSE(IListWrapper::fromChild(dialog.handle(), 99));
    EXPECT_ANY_THROW(IListWrapper::fromChild(dialog.handle(), 15));
    EXPECT_FALSE(ComboBoxWrapper::fromChild(dialog.handle(), 99).hasValue());
    EXPECT_TRUE(SliderWrapper::fromChild(dialog.handle(), 14).hasValue());
}

TEST_F(DialogFixture, ListViewRowsChecksAndTheirNotifications) {
    ListViewWrapper view(&list);
    view.addColumn(u"Name", 100);
    view.initIcons();
    view.insertRow(u"a", true);
    view.insertRow(u"b", false);
    EXPECT_TRUE(view.isChecked(0));
    EXPECT_TRUE(view.isChecked(1)); // no state image yet counts as checked
    // Two inserts, one notification: row 0 got a state image and row 1 got none.
    ASSERT_EQ(notifications.size(), 1u);
    // The first state image of a row is no check-box change.
    bool checked = true;
    int32_t row = -1;
    EXPECT_FALSE(view.hasCheckboxChanged(notifications[0], checked, row));
    // The other query does report this same notification, so the two differ on a row's first state
    // image.
    EXPECT_EQ(view.hasCheckStateChanged(notifications[0])->row, 0);

    view.setChecked(0, false);
    ASSERT_EQ(notifications.size(), 2u);
    // Unchecking also returns false, so the result alone does not tell it from no change; the out
    // parameters show it. The call has to come first in the && chain because it writes the values
    // the rest reads.
    EXPECT_TRUE(!view.hasCheckboxChanged(notifications[1], checked, row) && !checked && row == 0);
    view.setChecked(0, true);
    EXPECT_TRUE(view.hasCheckboxChanged(notifications[2], checked, row) && checked);
    auto change = view.hasCheckStateChanged(notifications[2]);
    ASSERT_TRUE(change.hasValue());
    EXPECT_TRUE(change->checked);
    EXPECT_FALSE(ListViewWrapper(&box).hasCheckStateChanged(notifications[2]).hasValue()); // not from it

    // Set in the control and not through the wrapper, so the wrapper has to read the selection
    // from there.
    list.listView.rows[1].state |= kSelectedState;
    EXPECT_EQ(vec(view.getSelectedRowIndices()), std::vector<int32_t>{1});
    notifications.clear();
    view.unselectAll();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(view.hasSelectionChanged(notifications[0]));
    EXPECT_EQ(view.getSelectedRowCount(), 0);

    view.setRowCount(5);
    EXPECT_EQ(*list.listView.smallImages, 5);
    view.setRowCount(2);
    // Going from 5 rows to 2 deletes from the end, which keeps the indices of the rows still to be
    // deleted valid.
    EXPECT_EQ(list.listView.deletedRows, (std::vector<int32_t>{4, 3, 2}));
    EXPECT_EQ(*list.listView.smallImages, 2);

    String longText;
    for (int i = 0; i < 3000; ++i) longText << u"x";
    view.setField(0, 1, longText);
    // Long fields are shortened, not refused: 3000 characters come back as 2047.
    EXPECT_EQ(view.getFieldsByColumn(0)[1].length(), 2047);
    view.makeRowEditableByUser(0);
    list.listView.editText = String(u"edited");
    // Stores the edit control's text in column 0 of the row made editable above.
    view.handleEndLabelEdit();
    EXPECT_EQ(view.getFieldsByColumn(0)[0], Norix::StringView(u"edited"));
}

TEST_F(DialogFixture, ListViewColumnsFillTheViewOnlyWhenRoomIsLeft) {
    ListViewWrapper view(&list);
    list.listView.clientWidth = 300;
    view.addColumn(u"A", 100);
    view.addColumn(u"B", 120);
    // The view is 300 wide and column 0 takes 100, so column 1 grows from 120 to the remaining
    // 200.
    EXPECT_TRUE(view.tryAdjustColumnWidth(1));
    EXPECT_EQ(list.listView.columns[1].width, 200);
    view.setColumnWidth(0, 300);
    // Column 0 now takes the whole 300; with no room left the call returns false and keeps the old
    // width.
    EXPECT_FALSE(view.tryAdjustColumnWidth(1));
    EXPECT_EQ(list.listView.columns[1].width, 200);
    view.setColumnWidth(0, 0x10000 + 50); // only the low 16 bits count
    EXPECT_EQ(list.listView.columns[0].width, 50);
    const String texts[] = {u"ab", u"abcd"};
    // The longest text decides, here the 4 characters of "abcd".
    EXPECT_EQ(view.getRequiredColumnWidth(texts), 4 * ListViewWrapper::kCharacterWidth + 12);
}

TEST_F(DialogFixture, BoldFontLivesFromThePrePaintAndCopiesOwnTheirs) {
    ListViewWrapper view(&list);
    DrawContext context;
    CustomDrawBlock item{&list, 0x10001, 3, &context};
    EXPECT_EQ(ListViewWrapper::getCurrentCustomDrawnItemIdx(item), 3);
    // A block from a stage that is not an item's gives -1 although it carries the index 3.
    EXPECT_EQ(ListViewWrapper::getCurrentCustomDrawnItemIdx({&list, 0x2, 3, nullptr}), -1);
    EXPECT_FALSE(view.handleItemCustomDraw(item, true)); // no font before the pre-paint
    dialog.window().font = FontDescription{-12, 400, u"Sans"};
    EXPECT_FALSE(view.handleViewCustomDraw({&list, 0x10001, 0, nullptr}));
    // The pre-paint makes the bold font, of weight 800 beside the window's 400, and asks for
    // per-item drawing through the window's message result.
    EXPECT_TRUE(view.handleViewCustomDraw({&list, kPrePaint, 0, nullptr}));
    EXPECT_EQ(dialog.window().messageResult, kNotifyItemDraw);
    ASSERT_NE(view.getBoldFont(), nullptr);
    EXPECT_EQ(view.getBoldFont()->weight, 800);
    {
        // The copy dies with this block; the original's font must still be usable in the item
        // drawing that follows.
        ListViewWrapper copy(view);
        EXPECT_NE(copy.getBoldFont(), view.getBoldFont());
    }
    EXPECT_TRUE(view.handleItemCustomDraw(item, true));
    EXPECT_EQ(context.selectedFont, view.getBoldFont());
    EXPECT_EQ(dialog.window().messageResult, kNewFont);
    ListViewWrapper moved(std::move(view));
    EXPECT_NE(moved.getBoldFont(), nullptr);
}

TEST_F(DialogFixture, ListBoxSelections) {
    ListBoxWrapper single(&box);
    single.addItem(u"a", 100);
    single.addItem(u"b", 200);
    // With nothing selected, a single-selection box still returns one index, -1, while its count
    // is 0. Code that loops over the indices has to expect that.
    EXPECT_EQ(vec(single.getSelectedRowIndices()), std::vector<int32_t>{-1});
    EXPECT_EQ(single.getSelectedCount(), 0);
    single.click(1);
    EXPECT_EQ(vec(single.getSelectedData()), std::vector<int64_t>{200});
    single.unselectAll(); // leaves nothing selected, not the first item
    EXPECT_EQ(vec(single.getSelectedRowIndices()), std::vector<int32_t>{-1});

    ListBoxWrapper several(&multi);
    for (int i = 0; i < 4; ++i) several.addItem(u"item", i * 10);
    // Clicked in the order 3, 0, 2, but indices and data come back in row order.
    several.click(3);
    several.click(0);
    several.click(2);
    EXPECT_EQ(vec(several.getSelectedRowIndices()), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(vec(several.getSelectedData()), (std::vector<int64_t>{0, 20, 30}));
    several.unselectAll();
    EXPECT_EQ(several.getSelectedCount(), 0);
}

TEST_F(DialogFixture, ComboBoxAndSliderKeepTheirValues) {
    ComboBoxWrapper box(&combo);
    const String items[] = {u"Alpha", u"Beta", u"Gamma"};
    box.setItems(items);
    box.setItemData(1, 42);
    EXPECT_EQ(box.getItemString(7), Norix::StringView(u""));
    // "be" finds "Beta": the start of the item is enough and case is ignored.
    box.setSelectedString(u"be");
    EXPECT_EQ(box.getSelectedIndex(), 1);
    EXPECT_EQ(box.getSelectedData(), 42);
    // An index past the last item clears the selection instead of keeping the old one.
    box.setSelectedIndex(9);
    EXPECT_EQ(box.getSelectedIndex(), -1);
    EXPECT_EQ(box.addItem(u"Delta", 7), 3);
    box.enable(false);
    EXPECT_FALSE(combo.enabled);

    SliderWrapper track(&slider);
    track.setRange(-5, 50);
    track.setPosition(80);
    EXPECT_EQ(track.getPosition(), 50);
    track.setPosition(-9);
    EXPECT_EQ(track.getPosition(), -5);
    // Sets the page size along with the tic frequency.
    track.setTics(5);
    EXPECT_EQ(slider.slider.ticFrequency, 5);
    EXPECT_EQ(slider.slider.pageSize, 5);
}

TEST(GuiDisabler, DisablesTheMainThreadsWindowsAndRestoresOnlyThose) {
    Norix::resetMainThreadId();
    TopLevelWindow first, second, alreadyOff;
    alreadyOff.window().enabled = false;
    {
        Norix::GuiDisabler outer;
        EXPECT_FALSE(first.window().enabled);
        EXPECT_FALSE(second.window().enabled);
        {
            Norix::GuiDisabler inner; // everything is off already: records nothing
        }
        EXPECT_FALSE(first.window().enabled);
        outer.reenableWindows();
        EXPECT_TRUE(first.window().enabled);
        // Disabled by hand so that the check after the block would notice if the destructor
        // enabled it a second time.
        first.window().enabled = false;
    } // the second reenable has nothing left to do
    EXPECT_FALSE(first.window().enabled);
    EXPECT_TRUE(second.window().enabled);
    EXPECT_FALSE(alreadyOff.window().enabled);

    // Has to exist before the disabler does, or it would not be among the windows disabled and the
    // test would show nothing.
    auto closing = std::make_unique<TopLevelWindow>();
    Norix::GuiDisabler disabler;
    closing.reset(); // closed while disabled: not touched again
    disabler.reenableWindows();
    EXPECT_TRUE(second.window().enabled);
}

} // namespace
