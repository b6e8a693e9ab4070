// The driver's dialogs in process: its dialog templates and resources, and the texts the two
// small dialogs take from the language table. Resources come from the built OrvexDriver.exe.
#include <gtest/gtest.h>
#include "app_resources.h"
#include "dialogs.h"
#include "testkit/process.h"
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace orvextest;
using windowtest::AppWithResources;
using windowtest::DriverResources;

namespace {
// ---- reading DLGTEMPLATEEX ---------------------------------------------------------------
struct Reader {
    const BYTE* p;
    const BYTE* end;
    // Reads one unaligned value and moves on by its size. Past the end of the resource it yields
    // zero but still advances, so a truncated template shows up as wrong values in the
    // comparisons.
    template <class T> T Get() {
        T v{};
        if (p + sizeof(T) <= end) std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
    // Reads a field that is either a zero-terminated string or 0xFFFF followed by an ordinal. An
    // ordinal becomes text, so the words FFFF 0080 give "#128"; a lone zero word gives an empty
    // string, which is also how an absent menu or class reads.
    std::wstring SzOrOrd() {
        WORD first = Get<WORD>();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Get<WORD>());
        std::wstring s;
        for (WORD c = first; c && p < end; c = Get<WORD>()) s += static_cast<wchar_t>(c);
        return s;
    }
    // Alignment counts from the start of the template, not from the address in memory: at offset
    // 70, p moves two bytes to 72.
    void AlignDword(const BYTE* base) {
        while ((p - base) % 4) ++p;
    }
};

struct Item {
    // The expected tables fill this struct by position, so reordering the fields changes what each
    // number in them means.
    DWORD style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring cls, text;
};
struct Template {
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::wstring caption, font;
    WORD pointSize;
    std::vector<Item> items;
};

// Walks the template strictly in order, because each variable-length field decides where the next
// one starts. Even fields that no test looks at must therefore be read. Returns false when the
// resource is absent or is not in the extended format.
bool ReadTemplate(UINT id, Template& t) {
    HMODULE m = DriverResources();
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
    if (!r) return false;
    const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
    Reader rd{base, base + SizeofResource(m, r)};
    if (rd.Get<WORD>() != 1 || rd.Get<WORD>() != 0xFFFF) return false;  // DLGTEMPLATEEX
    rd.Get<DWORD>();
    t.exStyle = rd.Get<DWORD>();
    t.style = rd.Get<DWORD>();
    WORD count = rd.Get<WORD>();
    t.x = rd.Get<short>(); t.y = rd.Get<short>(); t.cx = rd.Get<short>(); t.cy = rd.Get<short>();
    rd.SzOrOrd();  // menu
    rd.SzOrOrd();  // class
    t.caption = rd.SzOrOrd();
    // The font block is present only with this style bit. Reading it without the bit would consume
    // the first item's bytes, and skipping it with the bit set would shift every item.
    if (t.style & DS_SETFONT) {
        t.pointSize = rd.Get<WORD>();
        // Weight, italic flag and character set are stepped over and not compared.
        rd.Get<WORD>(); rd.Get<BYTE>(); rd.Get<BYTE>();
        t.font = rd.SzOrOrd();
    }
    for (WORD i = 0; i < count; ++i) {
        // Each item starts on a DWORD boundary, and the strings and creation data before it can
        // end off one.
        rd.AlignDword(base);
        Item it;
        // The item's help ID and extended style are dropped, so a change to either goes unnoticed
        // here.
        rd.Get<DWORD>(); rd.Get<DWORD>();
        it.style = rd.Get<DWORD>();
        it.x = rd.Get<short>(); it.y = rd.Get<short>(); it.cx = rd.Get<short>(); it.cy = rd.Get<short>();
        it.id = rd.Get<DWORD>();
        it.cls = rd.SzOrOrd();
        it.text = rd.SzOrOrd();
        // Creation data follows as this many bytes; they have to be skipped for the next item to
        // be found.
        WORD extra = rd.Get<WORD>();
        rd.p += extra;
        t.items.push_back(it);
    }
    return true;
}
}  // namespace

TEST(DriverDialogTemplates, MatchTheirTables) {
    ASSERT_NE(DriverResources(), nullptr);
    const DWORD frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    struct Row {
        UINT id;
        DWORD style;
        short cx, cy;
        // An empty list is a real expectation: dialog 151 must contain no controls.
        std::vector<Item> items;
    } rows[] = {
        {151, frame | DS_FIXEDSYS, 178, 126, {}},
        {159, frame | DS_CENTER, 233, 47,
         {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 171, 16, 50, 14, 1, L"#128", L"确定"},
          {WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 16, 18, 149, 11, 1009, L"#130", L"交互式电子白板驱动V_PS_3.0.6"}}},
        {163, frame, 210, 83,
         {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 139, 52, 53, 17, 1, L"#128", L"确定"},
          {WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 43, 28, 141, 12, 1010, L"#130", L"白板驱动正在运行！"},
          {WS_CHILD | WS_VISIBLE | SS_ICON, 15, 22, 20, 20, 1011, L"STATIC", L"#1011"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        Template t{};
        ASSERT_TRUE(ReadTemplate(r.id, t));
        EXPECT_EQ(t.style, r.style);
        EXPECT_EQ(t.exStyle, 0u);
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(t.cx, r.cx);
        EXPECT_EQ(t.cy, r.cy);
        EXPECT_EQ(t.font, L"MS Shell Dlg");
        EXPECT_EQ(t.pointSize, 8);
        // Fatal on purpose, since the loop below indexes the template's items by the expected
        // count.
        ASSERT_EQ(t.items.size(), r.items.size());
        for (size_t i = 0; i < r.items.size(); ++i) {
            const Item &got = t.items[i], &want = r.items[i];
            EXPECT_EQ(got.style, want.style) << "item " << i;
            EXPECT_EQ(got.id, want.id) << "item " << i;
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            // Class names compare without regard to case. Ordinal classes take part as text, such
            // as "#128", while the icon control is stored under its name.
            EXPECT_EQ(_wcsicmp(got.cls.c_str(), want.cls.c_str()), 0) << "item " << i;
            EXPECT_EQ(got.text, want.text) << "item " << i;
        }
    }
    // The result of ReadTemplate is ignored here because a failed read leaves the caption empty,
    // which fails the comparison anyway.
    EXPECT_STREQ(L"Dialog", [] { Template t{}; ReadTemplate(151, t); return t.caption; }().c_str());
}

TEST(DriverResources, IconsBannerAndManifest) {
    HMODULE m = DriverResources();
    ASSERT_NE(m, nullptr);
    for (UINT id : {148u, 149u, 153u, 154u, 155u, 156u, 157u, 160u, 1011u})
        EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14)), nullptr) << "icon " << id;
    // Icon 1011 holds one 256-pixel image; the notice draws it at its control's size.
    EXPECT_NE(LoadImageW(m, MAKEINTRESOURCEW(1011), IMAGE_ICON, 32, 32, 0), nullptr);
    HRSRC png = FindResourceW(m, MAKEINTRESOURCEW(161), L"PNG");
    ASSERT_NE(png, nullptr);
    const BYTE* b = static_cast<const BYTE*>(LockResource(LoadResource(m, png)));
    // 33 bytes are the 8-byte PNG signature plus the whole 25-byte IHDR chunk, so the reads up to
    // b[25] stay inside the resource.
    ASSERT_GE(SizeofResource(m, png), 33u);
    EXPECT_EQ(std::memcmp(b, "\x89PNG", 4), 0);
    // PNG stores integers high byte first: 00 00 00 A1 gives 161.
    auto be32 = [](const BYTE* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
    EXPECT_EQ(be32(b + 16), 161);  // width
    EXPECT_EQ(be32(b + 20), 48);   // height
    EXPECT_EQ(b[24], 8);           // bit depth
    EXPECT_EQ(b[25], 2);           // colour type: RGB
    HRSRC man = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(man, nullptr);
    // The length is passed explicitly because resource data need not end in a zero.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(m, man))), SizeofResource(m, man));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
    EXPECT_EQ(manifest.find("Microsoft.VC90"), std::string::npos);
    EXPECT_EQ(manifest.find("MFC"), std::string::npos);
}

namespace {
// Runs a modal dialog and reads it on its own thread: a thread timer, dispatched by the dialog's
// modal loop once the dialog is up, reads the shown dialog and presses OK. (A second thread
// enumerating windows while this one creates the dialog can hang Wine.)
struct SeenDialog {
    std::wstring caption;
    std::vector<std::wstring> texts;
    bool bigIcon = false;
    std::string failure;  // set when the reader had to end the modal loop itself
};

class DialogReader {
public:
    // A timer callback gets no user pointer, so the reader is published in s_self before the timer
    // starts. Only one reader can exist at a time. With no window, SetTimer picks the id itself,
    // and KillTimer needs that returned value.
    DialogReader() {
        s_self = this;
        m_timer = SetTimer(nullptr, 0, 50, &Tick);
    }
    // Clearing s_self makes a tick that is still queued return at once. Draining WM_QUIT matters
    // as well: a leftover one would end the modal loop of the next dialog run on this thread.
    ~DialogReader() {
        KillTimer(nullptr, m_timer);
        s_self = nullptr;
        MSG msg;  // a quit left for a loop that is no more
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
    SeenDialog seen;

private:
    // Finds the first visible window of the standard dialog class on this thread, or null.
    // Returning FALSE from the callback stops the enumeration at that match.
    static HWND ShownDialogOfThisThread() {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // Moves through three states: waiting for the dialog, OK pressed, and done once the window has
    // gone. Ticks arrive only while something dispatches messages, which here is the dialog's own
    // modal loop.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogReader* self = s_self;
        if (!self || self->m_done) return;
        const auto now = std::chrono::steady_clock::now();
        HWND h = ShownDialogOfThisThread();
        // Everything is read before OK is pressed, because the window may not outlive the press.
        // Setting m_since again gives the closing phase its own 20 seconds.
        if (h && !self->m_pressed) {
            self->seen.caption = WindowText(h);
            self->seen.texts = ChildTexts(h);
            self->seen.bigIcon = SendMessageW(h, WM_GETICON, ICON_BIG, 0) != 0;
            self->m_pressed = true;
            self->m_since = now;
            PressOk(h);
        } else if (!h && self->m_pressed) {
            self->m_done = true;
        } else if (now - self->m_since > 20s) {  // never up, or never ended: 4 x 20 s stays within the test timeout
            // A window still there at this point has already had its OK pressed; no window means
            // none was ever found, as a closed one is caught by the branch above.
            self->seen.failure = h ? "OK did not end the dialog" : "the dialog was never shown";
            self->m_done = true;
            PostQuitMessage(0);  // ends the modal loop
        }
    }
    static inline DialogReader* s_self = nullptr;
    UINT_PTR m_timer = 0;
    bool m_pressed = false, m_done = false;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

template <class Dlg>
SeenDialog RunAndRead(const SmallDialogTexts& texts) {
    // The reader has to exist before DoModal, which blocks until the dialog ends. Its findings are
    // copied into the return value before its destructor runs.
    DialogReader reader;
    Dlg dlg(texts);
    dlg.DoModal();
    return reader.seen;
}
}  // namespace

TEST(SmallDialogs, TakeEveryTextFromTheLanguageTable) {
    AppWithResources app;
    // The built-in texts.
    SeenDialog about = RunAndRead<CAboutDlg>(app.AboutTexts());
    EXPECT_EQ(about.failure, "");
    EXPECT_EQ(about.caption, L"关于");
    EXPECT_EQ(about.texts, (std::vector<std::wstring>{L"确定", L"交互式电子白板驱动V_PS_3.0.6"}));
    EXPECT_TRUE(about.bigIcon);

    // A section that provides them all.
    TempFolder folder(L"orvexdlg");
    // The two sections differ on purpose: Language_0 supplies all five texts the dialogs are
    // checked for, Language_1 only key 2, the caption of the about dialog.
    ASSERT_TRUE(WriteUtf16File(folder / L"OrvexDriver_language.ini",
                               L"[Language]\r\nLanguageCount=2\r\nLanguageSelect=0\r\nLanguage_0=a\r\nLanguage_1=b\r\n"
                               L"[Language_0]\r\n2=Info\r\n6=Fine\r\naboutTip=About us\r\nszTip=Tray\r\n"
                               L"szFindDriverTip=Is running\r\n[Language_1]\r\n2=Zwei\r\n"));
    app.InitFilePathsIn(CString(folder.path().c_str()));
    // With -1 the texts come from Language_0, the section that LanguageSelect=0 names in the file.
    app.LoadLanguage(-1);
    about = RunAndRead<CAboutDlg>(app.AboutTexts());
    EXPECT_EQ(about.failure, "");
    EXPECT_EQ(about.caption, L"Info");
    EXPECT_EQ(about.texts, (std::vector<std::wstring>{L"Fine", L"About us"}));
    SeenDialog notice = RunAndRead<CMYDialogAbout>(app.RunningTexts());
    EXPECT_EQ(notice.failure, "");
    EXPECT_EQ(notice.caption, L"Tray");
    // Guards the two indexed reads below without fixing the count, as this dialog also has an icon
    // control.
    ASSERT_GE(notice.texts.size(), 2u);
    EXPECT_EQ(notice.texts[0], L"Fine");
    EXPECT_EQ(notice.texts[1], L"Is running");
    EXPECT_FALSE(notice.bigIcon);
    // A section without aboutTip: the file's default.
    app.LoadLanguage(1);
    about = RunAndRead<CAboutDlg>(app.AboutTexts());
    EXPECT_EQ(about.failure, "");
    EXPECT_EQ(about.caption, L"Zwei");
    ASSERT_EQ(about.texts.size(), 2u);
    // This default differs from the built-in text checked at the start, which ends in 3.0.6, so
    // the assertion tells a key missing from a loaded file apart from no file loaded.
    EXPECT_EQ(about.texts[1], L"交互式电子白板驱动V_PS_2.5.1");
}
