// The protocol in process: the exit notices and the shut-down request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol.h"
#include "testkit/process.h"
#include "testkit/shell_fake.h"

namespace {

// ---- Exit notices -------------------------------------------------------------------------

using orvextest::Received;

// A hidden top-level window with this title, recording the protocol's messages it receives.
orvextest::ShellFake::Options PeerTitled(const wchar_t* title) {
    orvextest::ShellFake::Options peer;
    peer.tray = false;
    peer.listener = true;
    peer.listenerTitle = title;
    // Both kinds of peer listen for both messages, so a notice that reached the wrong window would
    // show up in its list and fail the comparison.
    peer.listenFor = {g_uWhiteboardCommandMessage, WM_IR_DRIVER_NOTICE};
    return peer;
}

TEST(ExitNotices, BroadcastFirstThenTheInfraredDriverWindow) {
    const Received broadcast{g_uWhiteboardCommandMessage, 1005, 0};
    const Received irNotice{2045, 106, 0};
    {
        orvextest::ShellFake ir(PeerTitled(L"OrvexDriver_IR"));
        orvextest::ShellFake other(PeerTitled(L"Some peer"));
        ASSERT_TRUE(ir.ok() && other.ok());
        PostExitNotices();
        ASSERT_TRUE(ir.Sync() && other.Sync());
        // Comparing whole vectors checks order and count too: the notice ahead of the broadcast,
        // or a second broadcast, fails here.
        EXPECT_EQ(ir.Messages(), (std::vector<Received>{broadcast, irNotice}));
        EXPECT_EQ(other.Messages(), (std::vector<Received>{broadcast}));
    }
    {
        orvextest::ShellFake other(PeerTitled(L"Some peer"));
        ASSERT_TRUE(other.ok());
        PostExitNotices();  // no "OrvexDriver_IR": only the broadcast
        ASSERT_TRUE(other.Sync());
        EXPECT_EQ(other.Messages(), (std::vector<Received>{broadcast}));
    }
}

// ---- Shut-down request --------------------------------------------------------------------

TEST(OsVersionCode, MapsTheFourKnownVersionsAndNothingElse) {
    // Code 0 is the answer for every pair outside the first four rows. Rows 9 and 10 repeat the
    // version numbers of rows 0 and 3 on another platform, so a mapping that ignored the platform
    // would give 2 and 5 there instead of 0.
    struct {
        DWORD platform, major, minor;
        int code;
    } rows[] = {
        /* 0 */ {VER_PLATFORM_WIN32_NT, 5, 1, 2},
        /* 1 */ {VER_PLATFORM_WIN32_NT, 5, 2, 3},
        /* 2 */ {VER_PLATFORM_WIN32_NT, 6, 0, 4},
        /* 3 */ {VER_PLATFORM_WIN32_NT, 6, 1, 5},
        /* 4 */ {VER_PLATFORM_WIN32_NT, 6, 2, 0},
        /* 5 */ {VER_PLATFORM_WIN32_NT, 6, 3, 0},
        /* 6 */ {VER_PLATFORM_WIN32_NT, 10, 0, 0},
        /* 7 */ {VER_PLATFORM_WIN32_NT, 5, 0, 0},
        /* 8 */ {VER_PLATFORM_WIN32_NT, 4, 0, 0},
        /* 9 */ {VER_PLATFORM_WIN32_WINDOWS, 5, 1, 0},
        /* 10 */ {VER_PLATFORM_WIN32_WINDOWS, 6, 1, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(OsVersionCodeOf(rows[i].platform, rows[i].major, rows[i].minor), rows[i].code);
    }
}

// The shut-down dialog on a given version code, recording the calls instead of making them.
class RecordingShutdownDialog : public seams::IShutdownDialog {
public:
    struct Call {
        int args;
        FARPROC dialog;
        HWND owner;
        DWORD arg;
    };
    int VersionCode() override { return versionCode; }
    // This form has no extra argument, so 0 is recorded in its place; args is what tells the two
    // forms apart.
    void CallOneArg(FARPROC f, HWND h) override { calls.push_back({1, f, h, 0}); }
    void CallTwoArgs(FARPROC f, HWND h, DWORD a) override { calls.push_back({2, f, h, a}); }
    int versionCode = 0;
    std::vector<Call> calls;
};

TEST(ShutdownDialog, OrdinalSixtyInItsOneOrTwoArgumentForm) {
    RecordingShutdownDialog dialog;
    // GetModuleHandleW finds only a module already loaded in this process and adds no reference to
    // it. MAKEINTRESOURCEA makes the lookup go by ordinal, not by name.
    const FARPROC ordinal60 = GetProcAddress(GetModuleHandleW(L"shell32.dll"), MAKEINTRESOURCEA(60));
    ASSERT_NE(ordinal60, nullptr);
    struct {
        // Code 0, the unknown version, expects the one-argument form: 6.1 maps to 5 and takes two
        // arguments, while 6.2 maps to 0 and takes one.
        int code, args;
    } rows[] = {{0, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // One recorder serves all rows, so without this the second row would count two calls.
        dialog.calls.clear();
        dialog.versionCode = row.code;
        ShowShutdownDialog(dialog);
        // Stops the test before calls[0] is read from an empty vector.
        ASSERT_EQ(dialog.calls.size(), 1u);
        EXPECT_EQ(dialog.calls[0].args, row.args);
        EXPECT_EQ(dialog.calls[0].dialog, ordinal60);
        EXPECT_EQ(dialog.calls[0].owner, GetDesktopWindow());
        // Tells something only for codes 4 and 5, since CallOneArg records 0 itself.
        EXPECT_EQ(dialog.calls[0].arg, 0u);
    }
}

}  // namespace
