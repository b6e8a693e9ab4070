// The driver's windows in-process: its dialog templates, the two small dialogs, and the
// tray record updated from several threads. Resources come from the built OrvexDriver.exe.
#include <gtest/gtest.h>
#include "app.h"
#include "dialogs.h"
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "protocol.h"
#include <shellapi.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

using namespace orvextest;

namespace {
// The program's resources, loaded as data; a test's application object takes them from here.
HMODULE DriverResources() {
    static HMODULE h = LoadLibraryExW((DistFolder() + L"\\OrvexDriver.exe").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return h;
}

// ---- reading DLGTEMPLATEEX ---------------------------------------------------------------
struct Reader {
    const BYTE* p;
    const BYTE* end;
    template <class T> T Get() {
        T v{};
        if (p + sizeof(T) <= end) std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
    std::wstring SzOrOrd() {
        WORD first = Get<WORD>();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Get<WORD>());
        std::wstring s;
        for (WORD c = first; c && p < end; c = Get<WORD>()) s += static_cast<wchar_t>(c);
        return s;
    }
    void AlignDword(const BYTE* base) {
        while ((p - base) % 4) ++p;
    }
};

struct Item {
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
    if (t.style & DS_SETFONT) {
        t.pointSize = rd.Get<WORD>();
        rd.Get<WORD>(); rd.Get<BYTE>(); rd.Get<BYTE>();
        t.font = rd.SzOrOrd();
    }
    for (WORD i = 0; i < count; ++i) {
        rd.AlignDword(base);
        Item it;
        rd.Get<DWORD>(); rd.Get<DWORD>();
        it.style = rd.Get<DWORD>();
        it.x = rd.Get<short>(); it.y = rd.Get<short>(); it.cx = rd.Get<short>(); it.cy = rd.Get<short>();
        it.id = rd.Get<DWORD>();
        it.cls = rd.SzOrOrd();
        it.text = rd.SzOrOrd();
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
        ASSERT_EQ(t.items.size(), r.items.size());
        for (size_t i = 0; i < r.items.size(); ++i) {
            const Item &got = t.items[i], &want = r.items[i];
            EXPECT_EQ(got.style, want.style) << "item " << i;
            EXPECT_EQ(got.id, want.id) << "item " << i;
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(_wcsicmp(got.cls.c_str(), want.cls.c_str()), 0) << "item " << i;
            EXPECT_EQ(got.text, want.text) << "item " << i;
        }
    }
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
    ASSERT_GE(SizeofResource(m, png), 33u);
    EXPECT_EQ(std::memcmp(b, "\x89PNG", 4), 0);
    auto be32 = [](const BYTE* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
    EXPECT_EQ(be32(b + 16), 161);  // width
    EXPECT_EQ(be32(b + 20), 48);   // height
    EXPECT_EQ(b[24], 8);           // bit depth
    EXPECT_EQ(b[25], 2);           // colour type: RGB
    HRSRC man = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(man, nullptr);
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
    DialogReader() {
        s_self = this;
        m_timer = SetTimer(nullptr, 0, 50, &Tick);
    }
    ~DialogReader() {
        KillTimer(nullptr, m_timer);
        s_self = nullptr;
        MSG msg;  // a quit left for a loop that is no more
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
    SeenDialog seen;

private:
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
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogReader* self = s_self;
        if (!self || self->m_done) return;
        const auto now = std::chrono::steady_clock::now();
        HWND h = ShownDialogOfThisThread();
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
    DialogReader reader;
    Dlg dlg(texts);
    dlg.DoModal();
    return reader.seen;
}

// An application object of the test's own with the program's resources. Made after the
// program's own object, it is the one AfxGetApp gives, and so the one resources come from.
struct AppWithResources : COrvexDriverApp {
    explicit AppWithResources(seams::IShutdownDialog& shutdownDialog = RealShutdownDialog())
        : COrvexDriverApp(RealProgramLauncher(), shutdownDialog) {
        m_hInstance = DriverResources();
    }
};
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
    ASSERT_TRUE(WriteUtf16File(folder / L"OrvexDriver_language.ini",
                               L"[Language]\r\nLanguageCount=2\r\nLanguageSelect=0\r\nLanguage_0=a\r\nLanguage_1=b\r\n"
                               L"[Language_0]\r\n2=Info\r\n6=Fine\r\naboutTip=About us\r\nszTip=Tray\r\n"
                               L"szFindDriverTip=Is running\r\n[Language_1]\r\n2=Zwei\r\n"));
    app.InitFilePathsIn(CString(folder.path().c_str()));
    app.LoadLanguage(-1);
    about = RunAndRead<CAboutDlg>(app.AboutTexts());
    EXPECT_EQ(about.failure, "");
    EXPECT_EQ(about.caption, L"Info");
    EXPECT_EQ(about.texts, (std::vector<std::wstring>{L"Fine", L"About us"}));
    SeenDialog notice = RunAndRead<CMYDialogAbout>(app.RunningTexts());
    EXPECT_EQ(notice.failure, "");
    EXPECT_EQ(notice.caption, L"Tray");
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
    EXPECT_EQ(about.texts[1], L"交互式电子白板驱动V_PS_2.5.1");
}

// The tray tests' bench: the driver's resources, a fake shell, the notify window, and the tray's
// two pictures with their bits as the shell gets them.
class NotifyDialogTray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tray.ok());
        ASSERT_NE(onBits, offBits);
    }
    // For a helper thread: the dialog's window once its icon is shown, or null (with the finding
    // noted and the dialog told to end, so the test's modal run returns).
    HWND WindowWithIcon(std::vector<std::string>& failures) {
        HWND hWnd = WaitForWindow(GetCurrentProcessId(), nullptr, kInstanceProp, 10s);
        if (hWnd && tray.WaitForCount(TrayCall::Add, 1)) return hWnd;
        failures.push_back("no notify window or no icon");
        if (hWnd) PostMessageW(hWnd, WM_COMMAND, 20162, 0);
        return nullptr;
    }
    AppWithResources app;
    ShellFake tray;
    CNotifyDlg& dlg = app.m_dlgNotify;
    HICON online = LoadIconW(DriverResources(), MAKEINTRESOURCEW(155));
    HICON offline = LoadIconW(DriverResources(), MAKEINTRESOURCEW(149));
    std::vector<BYTE> onBits = IconBitsOf(online);
    std::vector<BYTE> offBits = IconBitsOf(offline);
};

// Holds a window's thread still: a posted message to a subclassed window makes the thread wait
// there, not pumping messages, until it is let go. The subclass stays until the window ends.
class WindowThreadHold {
public:
    explicit WindowThreadHold(HWND hWnd) : hWnd_(hWnd) {
        s_previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }
    ~WindowThreadHold() { Release(); }
    // Returns once the window's thread waits.
    bool Hold() {
        ResetEvent(s_go);
        return PostMessageW(hWnd_, kHoldMessage, 0, 0) && WaitForSingleObject(s_held, 10000) == WAIT_OBJECT_0;
    }
    void Release() { SetEvent(s_go); }

private:
    static constexpr UINT kHoldMessage = WM_APP + 50;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == kHoldMessage) {
            SetEvent(s_held);
            WaitForSingleObject(s_go, 10000);
            return 0;
        }
        return CallWindowProcW(s_previous, hWnd, msg, w, l);
    }
    static inline WNDPROC s_previous = nullptr;
    static inline HANDLE s_held = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    static inline HANDLE s_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hWnd_;
};

// States set from other threads are shown by the window's thread, the last one set winning.
// The window's thread is held still while three threads set their states: no call reaches the
// shell until it runs again, and then one call shows the state set last.
TEST_F(NotifyDialogTray, AStateSetFromAnotherThreadIsShownAndTheLastOneSetWins) {
    std::vector<std::string> failures;  // the helper thread's findings, checked once the dialog ended
    std::thread helper([&] {
        HWND hWnd = WindowWithIcon(failures);
        if (!hWnd) return;
        WindowThreadHold window(hWnd);
        for (int round = 0; round < 8; ++round) {
            const std::string name = "round " + std::to_string(round);
            const bool last = (round & 1) != 0;  // the state set last: online in odd rounds
            const size_t before = tray.Calls().size();
            if (!window.Hold()) {
                failures.push_back(name + ": the window's thread could not be held");
                break;
            }
            std::vector<std::thread> setters;
            for (int t = 0; t < 3; ++t)
                setters.emplace_back([&, t] {
                    for (int i = 0; i < 10; ++i) dlg.SetTrayState((t + i) & 1 ? online : offline, (t + i) & 1);
                });
            for (std::thread& s : setters) s.join();
            dlg.SetTrayState(last ? online : offline, last);
            dlg.RefreshTrayTip();
            const size_t meanwhile = tray.Calls().size();
            window.Release();
            if (meanwhile != before) failures.push_back(name + ": a thread other than the window's called the shell");
            // Then the window's thread: the tip, the picture set last, and nothing more (the
            // next tip asked for is the next call).
            if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() >= before + 2; }, 10s))
                failures.push_back(name + ": the window did not show the wanted state");
            dlg.RefreshTrayTip();
            if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() >= before + 3; }, 10s))
                failures.push_back(name + ": the window did not show the wanted tip");
            std::vector<TrayCall> calls = tray.Calls();
            if (calls.size() != before + 3) {
                failures.push_back(name + ": " + std::to_string(calls.size() - before) + " calls instead of 3");
                continue;
            }
            const UINT flags[] = {NIF_TIP, NIF_ICON, NIF_TIP};
            for (size_t i = 0; i < 3; ++i) {
                const TrayCall& c = calls[before + i];
                if (c.kind != TrayCall::Modify || c.uFlags != flags[i])
                    failures.push_back(name + ": call " + std::to_string(i) + " is not a modify of one field");
                if (c.uFlags == NIF_TIP && c.tip != std::wstring(app.m_strTip))
                    failures.push_back(name + ": the tip is not the application's");
            }
            if (calls[before + 1].iconBits != (last ? onBits : offBits))
                failures.push_back(name + ": the shell does not show the state set last");
        }
        PostMessageW(hWnd, WM_COMMAND, 20162, 0);  // Exit
    });
    dlg.DoModal();
    helper.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::vector<TrayCall> calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, TrayCall::Add);
    EXPECT_EQ(calls.front().iconBits, offBits);
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
}

// Updates from the window's thread (peers' board-state messages, posted and sent) and from
// another thread (the soft-key monitor's SetTrayState) meet at a shell that is slow to answer.
// Neither waits for the other for good, a sent message that reaches the window's thread while
// it waits for the shell is answered at once, and the shell ends up with the state set last.
TEST_F(NotifyDialogTray, UpdatesMeetingAtASlowShellEndWithTheLastStateSet) {
    const UINT whiteboard = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
    const uint32_t seed = SeedFromEnvironment("ORVEX_TRAY_SEED");
    SCOPED_TRACE("seed " + std::to_string(seed) + ": run again with ORVEX_TRAY_SEED=" + std::to_string(seed));

    std::vector<std::string> failures;  // the helper thread's findings, checked once the dialog ended
    auto lastPicture = [this] {
        std::vector<TrayCall> calls = tray.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->uFlags & NIF_ICON) return it->iconBits;
        return std::vector<BYTE>();
    };
    // Quiet: half a second without a call (that time is what quiet means here; each call
    // ends the wait for it at once). False when calls still come after 40 such rounds.
    auto waitQuiet = [this] {
        for (int i = 0; i < 40; ++i) {
            const size_t seen = tray.Calls().size();
            if (!tray.WaitFor([seen](const std::vector<TrayCall>& c) { return c.size() != seen; }, 500ms)) return true;
        }
        return false;
    };

    std::thread peer([&] {
        HWND hWnd = WindowWithIcon(failures);
        if (!hWnd) return;
        auto sendState = [&](LPARAM state, const char* what) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(hWnd, whiteboard, 1006, state, SMTO_NORMAL, 2000, &result))
                failures.push_back(std::string(what) + ": the sent state message was not answered within 2 s");
        };

        // A random interleaving: this thread posts and sends states to the window while a
        // second thread sets states as the monitor does.
        tray.SetReplyDelay(15ms);
        std::thread monitor([&] {
            std::mt19937 rng(seed + 1);
            for (int i = 0; i < 40; ++i) {
                const bool on = (rng() & 1) != 0;
                dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE);
                Sleep(rng() % 25);  // the seeded gaps are the interleaving under test
            }
        });
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i) {
            const LPARAM state = static_cast<LPARAM>(rng() % 3);  // 0 idle, 1 or 2 active
            if (rng() & 1)
                PostMessageW(hWnd, whiteboard, 1006, state);
            else
                sendState(state, "interleaving");
            if (!AnswersWithin(hWnd, 1s)) failures.push_back("interleaving: no answer to WM_NULL within a second");
            Sleep(rng() % 25);  // the seeded gaps are the interleaving under test
        }
        monitor.join();
        if (!waitQuiet()) failures.push_back("interleaving: the calls to the shell do not stop");
        if (lastPicture() != IconBitsOf(dlg.m_nid.hIcon))
            failures.push_back("interleaving: the shell's last picture is not the driver's last state");

        // Fixed orders: the first update's call is under way at the shell when the second is
        // made; the second state is the one the shell keeps.
        tray.SetReplyDelay(300ms);
        struct Order {
            const char* name;
            std::function<void(bool)> first;   // the state to set: true online
            std::function<void(bool)> second;
        };
        std::thread background;
        const Order orders[] = {
            {"window's thread first, the monitor meanwhile",
             [&](bool on) { PostMessageW(hWnd, whiteboard, 1006, on ? 1 : 0); },
             [&](bool on) { dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE); }},
            {"the monitor first, a peer's sent message meanwhile",
             [&](bool on) { background = std::thread([&, on] { dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE); }); },
             [&](bool on) { sendState(on ? 2 : 0, "the monitor first"); }},
            {"window's thread first, a peer's sent message meanwhile (run by the same thread)",
             [&](bool on) { PostMessageW(hWnd, whiteboard, 1006, on ? 1 : 0); },
             [&](bool on) { sendState(on ? 1 : 0, "the window's thread first"); }},
        };
        for (const Order& o : orders) {
            for (bool secondOnline : {false, true}) {
                const std::string name = std::string(o.name) + (secondOnline ? ", ending active" : ", ending idle");
                const size_t before = tray.Calls().size();
                o.first(!secondOnline);
                if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() > before; }, 5s))
                    failures.push_back(name + ": the first update never reached the shell");
                o.second(secondOnline);
                if (!AnswersWithin(hWnd, 1s)) failures.push_back(name + ": no answer to WM_NULL within a second");
                if (background.joinable()) background.join();
                if (!waitQuiet()) failures.push_back(name + ": the calls to the shell do not stop");
                if (lastPicture() != (secondOnline ? onBits : offBits))
                    failures.push_back(name + ": the shell does not show the state set last");
                if (IconBitsOf(dlg.m_nid.hIcon) != (secondOnline ? onBits : offBits))
                    failures.push_back(name + ": the record does not hold the state set last");
            }
        }

        // Exit while the monitor's call is under way: the removal is still the shell's last word.
        const size_t before = tray.Calls().size();
        background = std::thread([&] { dlg.SetTrayState(online, TRUE); });
        tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() > before; }, 5s);
        PostMessageW(hWnd, WM_COMMAND, 20162, 0);
        background.join();
    });
    dlg.DoModal();
    peer.join();

    for (const std::string& f : failures) ADD_FAILURE() << f;
    tray.SetReplyDelay(0ms);
    std::vector<TrayCall> calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].kind != TrayCall::Modify) continue;
        EXPECT_TRUE(calls[i].uFlags == NIF_ICON || calls[i].uFlags == NIF_TIP) << "call " << i << " sends more than one field";
    }
}

// The soft-key reader's shut-down request reaches the notify window only while the window
// lives: the dialog hands its handle over when it is initialised and takes it back as it is
// destroyed.
TEST(NotifyDialog, ShutdownRequestFromAnotherThreadReachesTheRunningWindowOnly) {
    // Counts the dialogs the window would open.
    class CountingShutdownDialog : public seams::IShutdownDialog {
    public:
        int VersionCode() override { return 5; }
        void CallOneArg(FARPROC, HWND) override { ++opened; }
        void CallTwoArgs(FARPROC, HWND, DWORD) override { ++opened; }
        std::atomic<int> opened{0};
    } dialogs;
    AppWithResources app(dialogs);
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    CNotifyDlg& dlg = app.m_dlgNotify;

    app.AskShutdownDialog();  // no window yet: nowhere to go
    const UINT whiteboard = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
    std::vector<std::string> failures;  // the reader's findings, checked once the dialog ended
    int whileRunning = -1;
    std::thread reader([&] {
        HWND hWnd = WaitForWindow(GetCurrentProcessId(), nullptr, kInstanceProp, 10s);
        if (!hWnd) {
            failures.push_back("no notify window");
            return;
        }
        // A posted board state is handled by the modal loop, which runs once the window is
        // initialised; its tray call is the sign. Returns false when that call never comes.
        auto modifies = [](const std::vector<TrayCall>& c) {
            return std::count_if(c.begin(), c.end(), [](const TrayCall& t) { return t.kind == TrayCall::Modify; });
        };
        auto postedHandled = [&](LPARAM state) {
            const auto before = modifies(tray.Calls());
            PostMessageW(hWnd, whiteboard, 1006, state);
            return tray.WaitFor([&](const std::vector<TrayCall>& c) { return modifies(c) > before; }, 10s);
        };
        if (!postedHandled(1)) failures.push_back("the window never handled a posted message");
        const int before = dialogs.opened.load();
        app.AskShutdownDialog();  // one request to the running window
        // A post after it is handled after it.
        if (!postedHandled(0)) failures.push_back("the window never handled the post after the request");
        whileRunning = dialogs.opened.load() - before;
        PostMessageW(hWnd, WM_COMMAND, 20162, 0);  // Exit
    });
    dlg.DoModal();
    reader.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(whileRunning, 1) << "the one request reached the running window once";

    app.AskShutdownDialog();  // the window is gone
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_SHUTDOWNDIALOG, WM_SHUTDOWNDIALOG, PM_REMOVE));
    EXPECT_EQ(dialogs.opened.load(), 1) << "nothing reached the window once it was gone";
}
