/*
 * Covers the conversions between numbers, bytes and text, the lookups of modules, processes and
 * embedded resources, the install paths read from the registry, and the windows and icons that
 * work without a display. The tests share process-wide state: environment variables, the registry
 * store root and the table of window classes. Each test that changes one of these undoes it before
 * it ends, so the tests do not depend on their order. Expected texts are compared exactly, down to
 * error wording and trailing slashes.
 */
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "NorixLib/platform/ModuleResources.h"
#include "NorixLib/platform/Registry.h"
#include "NorixLib/platform/WinApiHelpers.h"

using namespace Norix;
using namespace Norix::WinApi;

TEST(WinApiHelpers, MessageNames) {
    EXPECT_EQ(messageIdToString(0x0109).toStdString(), "WM_KEYLAST");
    // The TTM names begin one above 0x400; the base number 0x400 itself has no name, as checked
    // below.
    EXPECT_EQ(messageIdToString(0x0401).toStdString(), "TTM_ACTIVATE");
    EXPECT_EQ(messageIdToString(0x0421).toStdString(), "TTM_SETTITLE");
    EXPECT_EQ(messageIdToString(0x200B).toStdString(), "TTM_SETWINDOWTHEME");
    EXPECT_EQ(messageIdToString(0x8000).toStdString(), "WM_APP");
    EXPECT_EQ(messageIdToString(0x0001).toStdString(), "WM_CREATE");
    // An unnamed number is printed in hex without leading zeros. The table test below tells named
    // from unnamed numbers by this prefix, so a change of wording has to be made in both.
    EXPECT_EQ(messageIdToString(0x0400).toStdString(), "Unknown message: 0x400");
    EXPECT_EQ(messageIdToString(0).toStdString(), "Unknown message: 0x0");
    EXPECT_EQ(messageIdToString(4).toStdString(), "Unknown message: 0x4");
}

// Every number from 0 to 0xFFFF: the names that come back, in ascending order
// of number, are exactly these 224, and nothing else has a name.
TEST(WinApiHelpers, MessageNameTableWhole) {
    // The position in this list is the order of the message numbers, so a new name goes where its
    // number falls, not at the end. TTM_SETWINDOWTHEME (0x200B) therefore stands just before
    // WM_APP (0x8000).
    const char* const expected[] = {
        "WM_CREATE", "WM_DESTROY", "WM_MOVE", "WM_SIZE", "WM_ACTIVATE", "WM_SETFOCUS", "WM_KILLFOCUS", "WM_ENABLE",
        "WM_SETREDRAW", "WM_SETTEXT", "WM_GETTEXT", "WM_GETTEXTLENGTH", "WM_PAINT", "WM_CLOSE",
        "WM_QUERYENDSESSION", "WM_QUIT", "WM_QUERYOPEN", "WM_ERASEBKGND", "WM_SYSCOLORCHANGE", "WM_ENDSESSION",
        "WM_SHOWWINDOW", "WM_WININICHANGE", "WM_DEVMODECHANGE", "WM_ACTIVATEAPP", "WM_FONTCHANGE", "WM_TIMECHANGE",
        "WM_CANCELMODE", "WM_SETCURSOR", "WM_MOUSEACTIVATE", "WM_CHILDACTIVATE", "WM_QUEUESYNC", "WM_GETMINMAXINFO",
        "WM_ICONERASEBKGND", "WM_NEXTDLGCTL", "WM_SPOOLERSTATUS", "WM_DRAWITEM", "WM_MEASUREITEM", "WM_DELETEITEM",
        "WM_VKEYTOITEM", "WM_CHARTOITEM", "WM_SETFONT", "WM_GETFONT", "WM_SETHOTKEY", "WM_QUERYDRAGICON",
        "WM_COMPAREITEM", "WM_COMPACTING", "WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_POWER", "WM_COPYDATA",
        "WM_NOTIFY", "WM_TCARD", "WM_HELP", "WM_CONTEXTMENU", "WM_STYLECHANGING", "WM_STYLECHANGED",
        "WM_DISPLAYCHANGE", "WM_GETICON", "WM_SETICON", "WM_NCCREATE", "WM_NCDESTROY", "WM_NCCALCSIZE",
        "WM_NCHITTEST", "WM_NCPAINT", "WM_NCACTIVATE", "WM_GETDLGCODE", "WM_NCMOUSEMOVE", "WM_NCLBUTTONDOWN",
        "WM_NCLBUTTONUP", "WM_NCLBUTTONDBLCLK", "WM_NCRBUTTONDOWN", "WM_NCRBUTTONUP", "WM_NCRBUTTONDBLCLK",
        "WM_NCMBUTTONDOWN", "WM_NCMBUTTONUP", "WM_NCMBUTTONDBLCLK", "WM_KEYDOWN", "WM_KEYUP", "WM_CHAR",
        "WM_DEADCHAR", "WM_SYSKEYDOWN", "WM_SYSKEYUP", "WM_SYSCHAR", "WM_SYSDEADCHAR", "WM_KEYLAST",
        "WM_INITDIALOG", "WM_COMMAND", "WM_SYSCOMMAND", "WM_TIMER", "WM_HSCROLL", "WM_VSCROLL", "WM_INITMENU",
        "WM_INITMENUPOPUP", "WM_MENUSELECT", "WM_MENUCHAR", "WM_ENTERIDLE", "WM_CTLCOLORMSGBOX", "WM_CTLCOLOREDIT",
        "WM_CTLCOLORLISTBOX", "WM_CTLCOLORBTN", "WM_CTLCOLORDLG", "WM_CTLCOLORSCROLLBAR", "WM_CTLCOLORSTATIC",
        "WM_MOUSEMOVE", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_RBUTTONDOWN", "WM_RBUTTONUP",
        "WM_RBUTTONDBLCLK", "WM_MBUTTONDOWN", "WM_MBUTTONUP", "WM_MBUTTONDBLCLK", "WM_MOUSEWHEEL",
        "WM_PARENTNOTIFY", "WM_ENTERMENULOOP", "WM_EXITMENULOOP", "WM_SIZING", "WM_CAPTURECHANGED", "WM_MOVING",
        "WM_POWERBROADCAST", "WM_DEVICECHANGE", "WM_MDICREATE", "WM_MDIDESTROY", "WM_MDIACTIVATE", "WM_MDIRESTORE",
        "WM_MDINEXT", "WM_MDIMAXIMIZE", "WM_MDITILE", "WM_MDICASCADE", "WM_MDIICONARRANGE", "WM_MDIGETACTIVE",
        "WM_MDISETMENU", "WM_DROPFILES", "WM_MDIREFRESHMENU", "WM_IME_SETCONTEXT", "WM_IME_NOTIFY",
        "WM_IME_CONTROL", "WM_IME_COMPOSITIONFULL", "WM_IME_SELECT", "WM_IME_CHAR", "WM_IME_REQUEST",
        "WM_IME_KEYDOWN", "WM_IME_KEYUP", "WM_NCMOUSEHOVER", "WM_MOUSEHOVER", "WM_NCMOUSELEAVE", "WM_MOUSELEAVE",
        "WM_WTSSESSION_CHANGE", "WM_TABLET_FIRST", "WM_TABLET_LAST", "WM_DPICHANGED", "WM_CUT", "WM_COPY",
        "WM_PASTE", "WM_CLEAR", "WM_UNDO", "WM_RENDERFORMAT", "WM_RENDERALLFORMATS", "WM_DESTROYCLIPBOARD",
        "WM_DRAWCLIPBOARD", "WM_PAINTCLIPBOARD", "WM_VSCROLLCLIPBOARD", "WM_SIZECLIPBOARD", "WM_ASKCBFORMATNAME",
        "WM_CHANGECBCHAIN", "WM_HSCROLLCLIPBOARD", "WM_QUERYNEWPALETTE", "WM_PALETTEISCHANGING",
        "WM_PALETTECHANGED", "WM_HOTKEY", "WM_PRINT", "WM_PRINTCLIENT", "WM_APPCOMMAND", "WM_THEMECHANGED",
        "WM_CLIPBOARDUPDATE", "WM_DWMCOMPOSITIONCHANGED", "WM_DWMNCRENDERINGCHANGED",
        "WM_DWMCOLORIZATIONCOLORCHANGED", "WM_DWMWINDOWMAXIMIZEDCHANGE", "WM_DWMSENDICONICTHUMBNAIL",
        "WM_DWMSENDICONICLIVEPREVIEWBITMAP", "WM_GETTITLEBARINFOEX", "WM_HANDHELDFIRST", "WM_HANDHELDLAST",
        "WM_AFXFIRST", "WM_AFXLAST", "WM_PENWINFIRST", "WM_PENWINLAST", "TTM_ACTIVATE", "TTM_SETDELAYTIME",
        "TTM_RELAYEVENT", "TTM_GETTOOLCOUNT", "TTM_WINDOWFROMPOINT", "TTM_TRACKACTIVATE", "TTM_TRACKPOSITION",
        "TTM_SETTIPBKCOLOR", "TTM_SETTIPTEXTCOLOR", "TTM_GETDELAYTIME", "TTM_GETTIPBKCOLOR", "TTM_GETTIPTEXTCOLOR",
        "TTM_SETMAXTIPWIDTH", "TTM_GETMAXTIPWIDTH", "TTM_SETMARGIN", "TTM_GETMARGIN", "TTM_POP", "TTM_UPDATE",
        "TTM_GETBUBBLESIZE", "TTM_ADJUSTRECT", "TTM_SETTITLE", "TTM_POPUP", "TTM_GETTITLE", "TTM_ADDTOOL",
        "TTM_DELTOOL", "TTM_NEWTOOLRECT", "TTM_GETTOOLINFO", "TTM_SETTOOLINFO", "TTM_HITTEST", "TTM_GETTEXT",
        "TTM_UPDATETIPTEXT", "TTM_ENUMTOOLS", "TTM_GETCURRENTTOOL", "TTM_SETWINDOWTHEME", "WM_APP"};
    std::vector<std::string> named;
    // The counter must be wider than 16 bits: a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (unsigned int number = 0; number <= 0xFFFF; ++number) {
        const std::string name = messageIdToString(number).toStdString();
        if (!name.starts_with("Unknown message: ")) {
            named.push_back(name);
        }
    }
    // Has to stop the test when the sizes differ, because the loop below indexes the expected
    // names by the size of the other list.
    ASSERT_EQ(named.size(), std::size(expected));
    for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i], expected[i]) << "row " << i;
    }
}

TEST(WinApiHelpers, GuidTextRoundTrip) {
    // The first three fields are printed as numbers. The eight bytes follow in order, two in the
    // fourth group and six in the last: a0 and 3a give "a03a".
    const Guid guid{0x3eb685db, 0x65f9, 0x4cf6, {0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d}};
    const String text = guidToString(guid);
    EXPECT_EQ(text.toStdString(), "3eb685db-65f9-4cf6-a03a-e3ef65729f3d");
    EXPECT_EQ(*stringToGuid(text), guid);
    // Upper case digits are read as well, although the text written above is in lower case.
    EXPECT_EQ(*stringToGuid(String(u"3EB685DB-65F9-4CF6-A03A-E3EF65729F3D")), guid);
    // Refused in turn: braces, missing dashes, a letter that is no hex digit, empty text, and a
    // text of the right 36 units whose last dash is one place too late. A check of the length
    // alone would let the third and the fifth pass.
    for (const char16_t* bad : {u"{3eb685db-65f9-4cf6-a03a-e3ef65729f3d}", u"3eb685db65f94cf6a03ae3ef65729f3d",
                                u"3eb685db-65f9-4cf6-a03a-e3ef65729f3g", u"", u"3eb685db-65f9-4cf6-a03ae-3ef65729f3d"}) {
        EXPECT_FALSE(stringToGuid(String(bad)).hasValue()) << String(bad).toStdString();
    }
    ::setenv("XDG_CONFIG_HOME", "/tmp/norix-config", 1);
    // The variable is set without a final slash; the result has one added.
    EXPECT_EQ(getKnownFolder(guid)->toStdString(), "/tmp/norix-config/");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(getKnownFolder(Guid{}).hasValue());
}

TEST(WinApiHelpers, ConsoleCodePage) {
    // One NUL at the end of the bytes is left out of the decoded text. C3 A9 is the UTF-8 form of
    // a single letter and comes back unchanged.
    const uint8_t withNul[] = {'o', 'k', 0xC3, 0xA9, 0};
    EXPECT_EQ(ProcessConsoleCodePage::decode(ArrayView<const uint8_t>(withNul))->toStdString(), "ok\xC3\xA9");
    // FF cannot occur in UTF-8. It becomes a '?', and decoding still succeeds.
    const uint8_t invalid[] = {'a', 0xFF};
    EXPECT_EQ(ProcessConsoleCodePage::decode(ArrayView<const uint8_t>(invalid))->toStdString(), "a?");
    const auto empty = ProcessConsoleCodePage::encode(StringView());
    ASSERT_TRUE(empty.hasValue());
    // Empty text succeeds with no bytes at all, not even the NUL that other text gets.
    EXPECT_EQ(empty->rawLength(), 0);
    const auto encoded = ProcessConsoleCodePage::encode(StringView(u"\u00e9a"));
    ASSERT_TRUE(encoded.hasValue());
    EXPECT_EQ(encoded->rawLength(), 4); // three bytes and the NUL
    // The literal is in two pieces because a hex escape takes every hex digit that follows;
    // joined, the letter a would become part of the escape.
    EXPECT_EQ(std::string(encoded->text()), "\xC3\xA9" "a");
}

TEST(WinApiHelpers, EnvironmentExpansion) {
    ::setenv("NORIX_X", "ex", 1);
    ::unsetenv("NORIX_NOPE");
    struct Case {
        const char16_t* input;
        const char* expected;
    };
    // A name that is not set stays as written, with its percent signs. In the third case the
    // percent sign that closes NORIX_NOPE is then free to open NORIX_X: "%NORIX_NOPE" is kept and
    // "%NORIX_X%" becomes "ex". A percent sign without a partner, or two with nothing between
    // them, is copied as it is.
    const Case cases[] = {
        {u"a%NORIX_X%b", "aexb"},     {u"%NORIX_NOPE%", "%NORIX_NOPE%"}, {u"%NORIX_NOPE%NORIX_X%", "%NORIX_NOPEex"},
        {u"100% sure", "100% sure"}, {u"%%", "%%"},                     {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandEnvironmentVariables(StringView(c.input))->toStdString(), c.expected)
            << String(c.input).toStdString();
    }
    ::unsetenv("NORIX_X");
}

// Lives at namespace scope because the resource below hands out this very array, which must
// therefore last as long as the program.
const uint8_t kTableBytes[] = {1, 2, 3};
NORIX_FILE_RESOURCE(tableCsv, u"table.csv", kTableBytes);

TEST(WinApiHelpers, ModulesProcessesAndResources) {
    EXPECT_EQ(getModuleHandle(nullptr), nullptr);
    // A static has an address inside the test program's image, so it identifies this module.
    static const int local = 0;
    const ModuleHandle mine = getMyModuleHandle();
    EXPECT_EQ(mine, getModuleHandle(&local)); // the test program, not the library
    EXPECT_NE(mine, getModuleHandle(reinterpret_cast<const void*>(&messageIdToString)));

    EXPECT_FALSE(getFileResourceData(mine, String(u"absent.csv")).hasValue());
    const auto found = getFileResourceData(mine, String(u"table.csv"));
    ASSERT_TRUE(found.hasValue());
    // Compares addresses, not contents: the lookup returns a view of the embedded bytes and makes
    // no copy.
    EXPECT_EQ(found->data(), kTableBytes);
    // Resources are kept per module, so the same name asked of the library finds nothing.
    EXPECT_FALSE(getFileResourceData(getModuleHandle(reinterpret_cast<const void*>(&messageIdToString)),
                                     String(u"table.csv"))
                     .hasValue());

    // The whole name must come back, 24 characters here, where the kernel's short process name
    // holds only 15.
    EXPECT_EQ(getProcessExecutableName(uint32_t(::getpid()))->toStdString(), "norix_winapihelpers_test");
    EXPECT_FALSE(getProcessExecutableName(0).hasValue());
    // Far above the highest process id that Linux hands out (4194304), so no running process can
    // have it.
    EXPECT_FALSE(getProcessExecutableName(0x7FFFFFF0).hasValue());
}

TEST(WinApiHelpers, InstallFoldersFromTheRegistry) {
    char name[] = "/tmp/norix_install_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    Registry::setStoreRoot(name);
    // The store is still empty, so the lookup must report no value.
    EXPECT_FALSE(maxInstallPath(2024).hasValue());
    std::string path = "HKEY_LOCAL_MACHINE";
    // Each pass adds one part to the path and creates that key, so a parent is there before its
    // child. Release 2024 is looked up under 26.0.
    for (const char* part : {"SOFTWARE", "Autodesk", "3dsMaxDesign", "26.0", "MAX-1:409"}) {
        path += std::string("/") + part;
        ASSERT_TRUE(Registry::createKey(String::fromUtf8(path.c_str(), '?')).hasValue()) << path;
    }
    // Only the innermost key has the value at first, so the lookup must go on to the subkey when
    // 26.0 itself has none.
    ASSERT_TRUE(Registry::setValue(String::fromUtf8(path.c_str(), '?'), String(u"Installdir"), String(u"/opt/lang")));
    EXPECT_EQ(maxInstallPath(2024)->toStdString(), "/opt/lang");
    // The key without a suffix comes first.
    ASSERT_TRUE(Registry::setValue(String(u"HKEY_LOCAL_MACHINE/SOFTWARE/Autodesk/3dsMaxDesign/26.0"),
                                   String(u"Installdir"), String(u"/opt/plain")));
    EXPECT_EQ(maxInstallPath(2024)->toStdString(), "/opt/plain");
    // Nothing was stored for this product, so the values set above must not be taken for it.
    EXPECT_FALSE(backburnerInstallPath(2025).hasValue());
    // The store is pointed away from the folder before the folder is deleted.
    Registry::setStoreRoot("");
    EXPECT_EQ(std::system((std::string("rm -rf '") + name + "'").c_str()), 0);
}

TEST(WinApiHelpers, HeadlessWindowsClassesAndIcons) {
    TopLevelWindow dialog;
    Window& box = dialog.window().addChild(7, u"Button");
    // A new child window starts unchecked.
    EXPECT_FALSE(getCheckBoxValue(&box));
    for (uint32_t state : {1u, 2u}) { // checked and indeterminate
        box.checkState = state;
        EXPECT_TRUE(getCheckBoxValue(&box)) << state;
    }
    EXPECT_FALSE(getCheckBoxValue(nullptr));
    EXPECT_TRUE(setWindowTitle(dialog.handle(), String(u"Render")));
    EXPECT_EQ(dialog.window().text.toStdString(), "Render");
    EXPECT_FALSE(setWindowTitle(nullptr, String(u"x")));

    // The first free name of the module: the base, then base0, base1 ...
    static const int moduleMarker = 0;
    const void* module = &moduleMarker;
    EXPECT_EQ(makeUniqueWindowClassName(module, u"NorixTestClass").toStdString(), "NorixTestClass");
    ASSERT_TRUE(registerWindowClass(module, u"NorixTestClass"));
    ASSERT_TRUE(registerWindowClass(module, u"NorixTestClass0"));
    // The base name and the one with 0 are taken, so the search goes on to 1.
    EXPECT_EQ(makeUniqueWindowClassName(module, u"NorixTestClass").toStdString(), "NorixTestClass1");
    // The address of the pointer variable differs from the address it holds, so it stands for a
    // second module, where the base name is still free.
    EXPECT_EQ(makeUniqueWindowClassName(&module, u"NorixTestClass").toStdString(), "NorixTestClass"); // another module
    // Registrations outlast the test body. Left in place, they would make the first name check
    // fail when the test is repeated in the same process.
    unregisterWindowClass(module, u"NorixTestClass");
    unregisterWindowClass(module, u"NorixTestClass0");

    EXPECT_EQ(getSmallIconSize(), (Pixel{16, 16}));
    SharedPtr<const SmallIcon> icon = getSmallIconFromColor(0xFF0080FFu);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->height, 16);
    // 16 times 16 pixels, so index 255 in the next check is the last one and shows that the fill
    // reaches the end.
    ASSERT_EQ(icon->colors.size(), 256u);
    // The top byte of the given colour, FF, is cleared; the lower three bytes are kept.
    EXPECT_EQ(icon->colors[255], 0x000080FFu);
    EXPECT_EQ(std::count(icon->mask.begin(), icon->mask.end(), true), 0);
}
