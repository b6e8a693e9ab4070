// Generated language files, through the driver's process boundary: a few hundred malformed
// OrvexDriver_language.ini files (truncated or byte-order-less UTF-16, odd byte counts, random
// bytes, NULs, huge values, thousands of sections, out-of-range numbers, missing and duplicate
// keys), each given to a driver started in a fresh program folder. Whatever the file holds, the
// driver starts (with the notice of a missing file when there is none), shows the tip the file
// gives, and ends on Exit. The expected tip comes from the test's own reading of the bytes it
// wrote (a model of the private-profile format), never from the driver's loader nor from the
// profile functions the driver calls; only what a single number's text is worth is asked of
// the platform.
#include <gtest/gtest.h>
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "testkit/text.h"
#include "names.h"
#include <shellapi.h>
#include <algorithm>
#include <iostream>
#include <random>
#include <map>
#include <sstream>
#include <thread>

using namespace orvextest;

namespace {

constexpr WPARAM kExitCommand = ID_TRAY_EXIT;
constexpr auto kExitBound = 5s;
constexpr int kMaxLanguages = 100;  // languages beyond the menu's command range do not exist
constexpr size_t kTipChars = 127;   // what the tray record holds
constexpr size_t kShards = 4;       // each shard is a test of its own, within the per-test time-out

const wchar_t kBuiltInTip[] = L"白板驱动";
const wchar_t kMissingFileNotice[] = L"没有找到多语言配置文件，使用默认语言！";

// ---- making files --------------------------------------------------------------------------

using Rng = std::mt19937;

int Pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
bool Chance(Rng& rng, int percent) { return Pick(rng, 100) < percent; }

std::wstring RandomText(Rng& rng, size_t length) {
    static const wchar_t kAlphabet[] = L"abcXYZ0189 _-.,!~白板驱动語言Ωçø";
    std::wstring s;
    for (size_t i = 0; i < length; ++i) s += kAlphabet[Pick(rng, static_cast<int>(std::size(kAlphabet) - 1))];
    return s;
}

// A number as a language file might hold one: mostly plain; else negative, huge, in hex, with
// junk, or none.
std::wstring NumberText(Rng& rng, int plain) {
    if (Chance(rng, 50)) return std::to_wstring(plain);
    switch (Pick(rng, 11)) {
        case 0: return L"-" + std::to_wstring(1 + Pick(rng, 5));
        case 1: return L"99999999999999999999";
        case 2: return L"2147483648";
        case 3: return L"4294967297";
        case 4: return L"0x" + std::to_wstring(plain);
        case 5: return std::to_wstring(plain) + L"abc";
        case 6: return L" " + std::to_wstring(plain);
        case 7: return L"";
        case 8: return L"abc";
        case 9: return std::to_wstring(100 + Pick(rng, 5000));
        default: return L"0" + std::to_wstring(plain);
    }
}

// A language file with a random structure: counts and selections in and out of range, present,
// empty, missing and duplicate keys and sections, tips of every length.
// With `atTheEdge`, a file of about a hundred languages, all counted, one chosen around the
// hundredth, both numbers written plainly.
std::wstring StructuredText(Rng& rng, int sections, bool atTheEdge = false) {
    std::wostringstream f;
    const wchar_t* eol = Chance(rng, 80) ? L"\r\n" : L"\n";
    const int count = atTheEdge ? sections : Pick(rng, sections + 2);
    // Mostly a language of the file (and of the menu's hundred), else anywhere.
    const int select = atTheEdge         ? 96 + Pick(rng, 8)
                       : Chance(rng, 85) ? Pick(rng, std::max(1, std::min(count, 110)))
                                         : Pick(rng, sections + 1);
    f << L"[Language]" << eol;
    if (atTheEdge) {
        f << L"LanguageCount=" << count << eol << L"LanguageSelect=" << select << eol;
    } else {
        if (!Chance(rng, 10)) f << L"LanguageCount=" << NumberText(rng, count) << eol;
        if (!Chance(rng, 10)) f << L"LanguageSelect=" << NumberText(rng, select) << eol;
    }
    if (!atTheEdge && Chance(rng, 10)) f << L"LanguageSelect=" << NumberText(rng, select + 1) << eol;  // a duplicate key
    for (int i = 0; i < sections; ++i) {
        const int odd = i == select ? 15 : 5;  // the selected language's marker most of all
        if (Chance(rng, odd)) continue;  // missing
        f << L"Language_" << i << L"=" << (Chance(rng, odd) ? L"" : RandomText(rng, 1 + Pick(rng, 8))) << eol;
    }
    for (int i = 0; i < sections; ++i) {
        if (Chance(rng, 5)) continue;
        f << L"[Language_" << i << L"]" << eol;
        int form = Pick(rng, 20);
        if (form == 0) {
            // no szTip
        } else if (form == 1) {
            f << L"szTip=" << eol;
        } else if (form == 2) {
            f << L"szTip=" << RandomText(rng, 128 + Pick(rng, 700)) << eol;  // beyond the tip and the value buffer
        } else {
            f << L"szTip=" << RandomText(rng, 1 + Pick(rng, 60)) << eol;
        }
        if (Chance(rng, 15)) f << L"SZTIP=" << RandomText(rng, 5) << eol;  // a duplicate, in another case
        if (Chance(rng, 30)) f << L"0=" << RandomText(rng, 6) << eol << L"TouchPen=" << RandomText(rng, 6) << eol;
        if (Chance(rng, 10)) f << L"[Language_" << i << L"]" << eol << L"szTip=" << RandomText(rng, 9) << eol;
    }
    return f.str();
}

std::string Utf16Le(const std::wstring& text, bool bom) {
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

std::string Utf16Be(const std::wstring& text) {
    std::string bytes("\xFE\xFF", 2);
    for (wchar_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

std::string Utf8(const std::wstring& text, bool bom) {
    return (bom ? std::string("\xEF\xBB\xBF") : std::string()) + orvextest::Utf8(text);
}

std::string RandomBytes(Rng& rng, size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::string WithNuls(Rng& rng, std::string bytes) {
    int nuls = 1 + Pick(rng, 8);
    for (int i = 0; i < nuls && !bytes.empty(); ++i) bytes[static_cast<size_t>(Pick(rng, static_cast<int>(bytes.size())))] = '\0';
    return bytes;
}

// ---- the cases ------------------------------------------------------------------------------

struct LanguageCase {
    enum Form { File, NoFile, Directory } form = File;
    std::string bytes;
    std::string kind;
};

using Maker = void (*)(Rng&, LanguageCase&);

const struct {
    const char* kind;
    Maker make;
} kMakers[] = {
    {"UTF-16LE with BOM", [](Rng& r, LanguageCase& c) { c.bytes = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), true); }},
    {"UTF-16LE without BOM", [](Rng& r, LanguageCase& c) { c.bytes = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), false); }},
    // An odd byte count leaves half a character at the end. The private-profile reader takes
    // that character's other byte from beyond the end of the file (whatever lies there), so
    // the odd byte is put where no tip can end: after the last line's end.
    {"UTF-16LE cut at a character boundary", [](Rng& r, LanguageCase& c) {
         std::string b = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), true);
         c.bytes = b.substr(0, 2 * static_cast<size_t>(Pick(r, static_cast<int>(b.size() / 2) + 1)));
     }},
    {"UTF-16LE, odd byte count", [](Rng& r, LanguageCase& c) {
         c.bytes = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), true) + static_cast<char>(r());
     }},
    {"UTF-16LE shifted by a byte", [](Rng& r, LanguageCase& c) {
         std::string b = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), false);
         b.pop_back();
         c.bytes = std::string("\xFF\xFE", 2) + static_cast<char>(r()) + b;
     }},
    {"UTF-16BE with BOM", [](Rng& r, LanguageCase& c) { c.bytes = Utf16Be(StructuredText(r, 1 + Pick(r, 6))); }},
    {"UTF-8 with BOM", [](Rng& r, LanguageCase& c) { c.bytes = Utf8(StructuredText(r, 1 + Pick(r, 6)), true); }},
    {"UTF-8 without BOM", [](Rng& r, LanguageCase& c) { c.bytes = Utf8(StructuredText(r, 1 + Pick(r, 6)), false); }},
    {"UTF-16LE with NULs", [](Rng& r, LanguageCase& c) { c.bytes = WithNuls(r, Utf16Le(StructuredText(r, 1 + Pick(r, 6)), true)); }},
    {"random bytes", [](Rng& r, LanguageCase& c) { c.bytes = RandomBytes(r, static_cast<size_t>(Pick(r, 4096))); }},
    {"BOM then random bytes", [](Rng& r, LanguageCase& c) {
         c.bytes = std::string("\xFF\xFE", 2) + RandomBytes(r, 2 * static_cast<size_t>(Pick(r, 2048)));
     }},
    {"random bytes flipped into a valid file", [](Rng& r, LanguageCase& c) {
         std::string b = Utf16Le(StructuredText(r, 1 + Pick(r, 6)), true);
         for (int i = 0; i < 1 + Pick(r, 20); ++i) b[static_cast<size_t>(Pick(r, static_cast<int>(b.size())))] = static_cast<char>(r());
         c.bytes = b;
     }},
    {"thousands of sections", [](Rng& r, LanguageCase& c) { c.bytes = Utf16Le(StructuredText(r, 1000 + Pick(r, 3000)), true); }},
    {"about a hundred languages, one chosen at the hundredth",
     [](Rng& r, LanguageCase& c) { c.bytes = Utf16Le(StructuredText(r, 98 + Pick(r, 10), true), true); }},
    {"huge values", [](Rng& r, LanguageCase& c) {
         std::wstring t = L"[Language]\r\nLanguageCount=" + NumberText(r, 1) + L"\r\nLanguageSelect=" + NumberText(r, 0) +
                          L"\r\nLanguage_0=" + RandomText(r, 5000) + L"\r\n[Language_0]\r\nszTip=" +
                          RandomText(r, static_cast<size_t>(20000 + Pick(r, 50000))) + L"\r\n";
         c.bytes = Utf16Le(t, true);
     }},
    {"empty file", [](Rng&, LanguageCase& c) { c.bytes.clear(); }},
    {"a BOM alone", [](Rng&, LanguageCase& c) { c.bytes = std::string("\xFF\xFE", 2); }},
    {"no file", [](Rng&, LanguageCase& c) { c.form = LanguageCase::NoFile; }},
    {"a folder of the file's name", [](Rng&, LanguageCase& c) { c.form = LanguageCase::Directory; }},
};

LanguageCase MakeCase(uint32_t seed, size_t index) {
    std::seed_seq seq{seed, static_cast<uint32_t>(index)};
    Rng rng(seq);
    const auto& maker = kMakers[index % std::size(kMakers)];  // every kind in every few cases
    LanguageCase c;
    c.kind = maker.kind;
    maker.make(rng, c);
    return c;
}

// ---- the test's own reading of a file -------------------------------------------------------
// The private-profile format as its reader documents it: the encoding comes from the byte-order
// mark (UTF-16LE, UTF-16BE, UTF-8), else the text is in the system's ANSI code page; a line
// ends at '\r' or '\n'; white space is trimmed around lines, names and values; "[name]" (up to the last ']')
// opens a section, "name=value" is a key and any other line a key without a value; names end at
// a NUL and compare without case; only the first section of a name counts and in it the first
// key of a name; a value ends at a NUL and loses quotes that enclose it.

std::wstring DecodeAsTheReaderDoes(const std::string& bytes) {
    auto starts = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
    std::wstring text;
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        const bool big = bytes[0] == '\xFE';
        // An odd last byte is half a character: the cases put it where no key can end.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[big ? i + 1 : i]);
            const auto hi = static_cast<unsigned char>(bytes[big ? i : i + 1]);
            text += static_cast<wchar_t>(lo | hi << 8);
        }
        return text;
    }
    const bool utf8 = starts("\xEF\xBB\xBF", 3);
    const std::string body = bytes.substr(utf8 ? 3 : 0);
    if (body.empty()) return text;
    const UINT page = utf8 ? CP_UTF8 : CP_ACP;
    const int n = MultiByteToWideChar(page, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
    text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(page, 0, body.data(), static_cast<int>(body.size()), text.data(), n);
    return text;
}

bool IsProfileSpace(wchar_t c) { return iswspace(c) || c == 0x1A; }

std::wstring UpToNul(const std::wstring& s) { return s.substr(0, s.find(L'\0')); }

bool SameName(const std::wstring& a, const wchar_t* b) {
    const std::wstring x = UpToNul(a);
    const std::wstring y = b;
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](wchar_t p, wchar_t q) { return towlower(p) == towlower(q); });
}

class ProfileModel {
public:
    explicit ProfileModel(const std::wstring& text) {
        sections_.push_back({});  // keys before the first header
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(L"\r\n", start);
            if (end == std::wstring::npos) end = text.size();
            size_t a = start, b = end;
            start = end + 1;
            while (a < b && IsProfileSpace(text[a])) ++a;
            while (b > a && IsProfileSpace(text[b - 1])) --b;
            if (a == b) continue;
            if (text[a] == L'[') {
                const size_t close = text.rfind(L']', b - 1);
                if (close != std::wstring::npos && close > a) {
                    sections_.push_back({text.substr(a + 1, close - a - 1), {}});
                    continue;
                }
            }
            Key key;
            const size_t eq = text.find(L'=', a);
            if (eq != std::wstring::npos && eq < b) {
                size_t nameEnd = eq;
                while (nameEnd > a && IsProfileSpace(text[nameEnd - 1])) --nameEnd;
                size_t v = eq + 1;
                while (v < b && IsProfileSpace(text[v])) ++v;
                key.name = text.substr(a, nameEnd - a);
                key.raw = text.substr(v, b - v);
            } else {
                key.name = text.substr(a, b - a);
            }
            sections_.back().keys.push_back(key);
        }
    }

    // The key's value as written (nullptr when the key is not there).
    const std::wstring* Raw(const wchar_t* section, const wchar_t* key) const {
        for (size_t i = 1; i < sections_.size(); ++i) {
            if (!SameName(sections_[i].name, section)) continue;
            for (const Key& k : sections_[i].keys)
                if (SameName(k.name, key)) return &k.raw;
            return nullptr;  // only the first section of a name is looked in
        }
        return nullptr;
    }

    // The value as a buffer of `chars` characters receives it.
    std::wstring Value(const wchar_t* section, const wchar_t* key, size_t chars) const {
        const std::wstring* raw = Raw(section, key);
        if (!raw) return {};
        std::wstring v = UpToNul(*raw);
        const bool quoted = v.size() >= 2 && (v[0] == L'"' || v[0] == L'\'') && v.back() == v[0];
        if (quoted) v.erase(0, 1);
        std::wstring copy = v.substr(0, chars - 1);
        if (quoted && chars >= v.size() && !copy.empty()) copy.pop_back();
        return copy;
    }

private:
    struct Key {
        std::wstring name;
        std::wstring raw;
    };
    struct Section {
        std::wstring name;
        std::vector<Key> keys;
    };
    std::vector<Section> sections_;
};

// What one value's text is worth as a number (sign, hexadecimal, overflow): the platform's
// own reading of a file holding only that value, cached per text.
class NumberReader {
public:
    NumberReader() : folder_(L"orvexnum") {}
    int Read(const std::wstring& raw) {
        auto found = cache_.find(raw);
        if (found != cache_.end()) return found->second;
        // A file name of its own each time: the reader caches files it has read.
        const std::wstring file = folder_ / (L"n" + std::to_wstring(cache_.size()) + L".ini");
        int value = -1;
        if (WriteBytes(file, Utf16Le(L"[n]\r\nv=" + raw + L"\r\n", true))) value = static_cast<int>(GetPrivateProfileIntW(L"n", L"v", 0, file.c_str()));
        return cache_[raw] = value;
    }
    bool ok() const { return !folder_.path().empty(); }

private:
    TempFolder folder_;
    std::map<std::wstring, int> cache_;
};

// What the driver must show for this file: the notice when there is no file; otherwise the
// selected language's szTip when the selection is a language of the file (at most 100) whose
// Language_<i> marker is not empty and the tip is not empty, else the built-in tip; cut to the
// record's 127 characters. Values are read into the 260-character buffers the driver uses,
// numbers into 30.
struct Expected {
    bool notice = false;
    std::wstring tip;
};

Expected ExpectedFor(const LanguageCase& c, NumberReader& numbers) {
    Expected e;
    std::wstring tip = kBuiltInTip;
    if (c.form != LanguageCase::File) {
        e.notice = true;
    } else {
        const ProfileModel file(DecodeAsTheReaderDoes(c.bytes));
        auto number = [&](const wchar_t* key) {
            const std::wstring* raw = file.Raw(L"Language", key);
            if (!raw || file.Value(L"Language", key, 30).empty()) return 0;  // absent or empty: the default
            return numbers.Read(*raw);
        };
        const int count = std::min(number(L"LanguageCount"), kMaxLanguages);
        const int select = number(L"LanguageSelect");
        if (select >= 0 && select < count) {
            const std::wstring section = L"Language_" + std::to_wstring(select);
            if (!file.Value(L"Language", section.c_str(), 260).empty()) {
                const std::wstring value = file.Value(section.c_str(), L"szTip", 260);
                if (!value.empty()) tip = value;
            }
        }
    }
    e.tip = tip.substr(0, kTipChars);
    return e;
}

std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

class GeneratedLanguageFiles : public ::testing::TestWithParam<size_t> {};

TEST_P(GeneratedLanguageFiles, EveryFileStartsWithItsTipAndExits) {
    const size_t shard = GetParam();
    const uint32_t seed = SeedFromEnvironment("ORVEX_LANGFILE_SEED");
    const size_t count = CountFromEnvironment("ORVEX_LANGFILE_COUNT", 240);
    std::cout << "[ langfile ] cases " << shard << ", " << shard + kShards << ", ... of " << count << ", seed " << seed
              << " (ORVEX_LANGFILE_SEED=" << seed << " repeats them)" << std::endl;

    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    NumberReader numbers;
    ASSERT_TRUE(numbers.ok());
    auto begin = std::chrono::steady_clock::now();
    size_t runs = 0, notices = 0, ownTips = 0;
    for (size_t index = shard; index < count; index += kShards) {
        const LanguageCase c = MakeCase(seed, index);
        SCOPED_TRACE("case " + std::to_string(index) + " (" + c.kind + ", " + std::to_string(c.bytes.size()) +
                     " bytes) of seed " + std::to_string(seed) + ": ORVEX_LANGFILE_SEED=" + std::to_string(seed));
        DriverFolder folder;
        ASSERT_TRUE(folder.ok());
        if (c.form == LanguageCase::File) {
            ASSERT_TRUE(WriteBytes(folder.languageFile(), c.bytes));
        } else if (c.form == LanguageCase::Directory) {
            ASSERT_TRUE(CreateDirectoryW(folder.languageFile().c_str(), nullptr));
        }
        const Expected expected = ExpectedFor(c, numbers);
        ++runs;
        notices += expected.notice;
        ownTips += expected.tip != kBuiltInTip;

        tray.Clear();
        Process p;
        ASSERT_TRUE(p.Start(folder.exe())) << "the driver did not start, error " << GetLastError();
        if (expected.notice) {
            HWND box = WaitForWindow(p.pid(), L"#32770", nullptr, 20s);
            ASSERT_NE(box, nullptr) << "no notice of the missing language file";
            // The box exists before its controls do.
            const bool shown = WaitUntil([&] {
                std::vector<std::wstring> texts = ChildTexts(box);
                return std::find(texts.begin(), texts.end(), kMissingFileNotice) != texts.end();
            }, 5s);
            EXPECT_TRUE(shown) << "the notice does not say the language file is missing";
            PressOk(box);
        }
        const DWORD pid = p.pid();
        ASSERT_TRUE(tray.WaitFor([pid](const std::vector<TrayCall>& calls) {
            return std::any_of(calls.begin(), calls.end(), [pid](const TrayCall& t) { return t.kind == TrayCall::Add && t.sender == pid; });
        }, 20s)) << "no tray icon";
        TrayCall add;
        for (const TrayCall& t : tray.Calls())
            if (t.kind == TrayCall::Add && t.sender == pid) add = t;
        EXPECT_EQ(add.tip, expected.tip) << "shown \"" << Narrow(add.tip) << "\", expected \"" << Narrow(expected.tip) << "\"";
        EXPECT_EQ(WindowsOf(pid, L"#32770", nullptr).size(), 1u) << "a message besides the notify window";

        ASSERT_TRUE(PostMessageW(add.hWnd, WM_COMMAND, kExitCommand, 0));
        EXPECT_EQ(p.WaitExit(kExitBound), 0u) << "Exit did not end the driver within 5 s";
        std::vector<TrayCall> calls = tray.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().kind, TrayCall::Delete);
        EXPECT_EQ(calls.back().hWnd, add.hWnd);
        if (HasFatalFailure()) return;
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    std::cout << "[ langfile ] " << runs << " starts (" << notices << " with the notice, " << ownTips
              << " with a tip of their file) in " << took.count() << " ms" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedLanguageFiles, ::testing::Range<size_t>(0, kShards));

}  // namespace
