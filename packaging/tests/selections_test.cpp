// The selections of the driver's language file: read from an installed file, written into a
// newly shipped one. Tables of rows, one body each.
#include "selections.h"
#include "testkit/text.h"

#include <gtest/gtest.h>

using setup::ApplySelections;
using setup::ReadSelections;
using setup::Selections;
using orvextest::Utf16File;

namespace {

// Takes the values in the order language, picture, driver type. std::nullopt means no usable value
// was found, which differs from 0, a valid index.
Selections Sel(std::optional<int> l, std::optional<int> i, std::optional<int> d) {
    Selections s;
    s.languageSelect = l;
    s.interfaceSelect = i;
    s.driverSelectType = d;
    return s;
}

// Gives a row one readable text to compare: 2, no value and 20502 become "2/-/20502". A lone "-"
// marks a missing value, so it cannot be mistaken for a negative one, which keeps its digits, as
// in "-1".
std::string Show(const Selections& s) {
    auto one = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("-"); };
    return one(s.languageSelect) + "/" + one(s.interfaceSelect) + "/" + one(s.driverSelectType);
}

// LanguageCount and Language_0 begin like the wanted key, so a reader that matched only the start
// of a name would fail here.
const char kInstalled[] =
    "[Language]\r\nLanguageCount=5\r\nLanguageSelect=1\r\nInterfaceSelect=2\r\nDriverSelectType=20502\r\n"
    "Language_0=English\r\n\r\n[Language_0]\r\n3=Exit\r\n";

struct ReadRow {
    const char* what;
    std::string bytes;
    // Order as in Sel; a value the reader must reject is std::nullopt here, not 0.
    Selections want;
};

// Reading judges only whether a value is a decimal number that fits an int: "3x" is not cut down
// to 3, and 99999999999 is dropped because it exceeds 2147483647. Ranges are left to
// ApplySelections, since the limit for a language depends on the shipped file; that is why -1 is
// still returned in row 9.
TEST(Selections, ReadAsTheProfileFunctionsFindThem) {
    const ReadRow rows[] = {
        /* 1 */ {"an installed UTF-16 file", Utf16File(kInstalled), Sel(1, 2, 20502)},
        /* 2 */ {"names in other case, blanks around", Utf16File("[ language ]\r\n  languageSELECT = 4 \r\ninterfaceselect=\t0\r\n"), Sel(4, 0, std::nullopt)},
        /* 3 */ {"keys of another section only", Utf16File("[Language_0]\r\nLanguageSelect=2\r\n[Language]\r\nInterfaceSelect=1\r\n"), Sel(std::nullopt, 1, std::nullopt)},
        /* 4 */ {"a second [Language] section is not read", Utf16File("[Language]\r\nLanguageSelect=2\r\n[Other]\r\n[Language]\r\nInterfaceSelect=3\r\n"), Sel(2, std::nullopt, std::nullopt)},
        /* 5 */ {"the first of two keys", Utf16File("[Language]\r\nLanguageSelect=2\r\nLanguageSelect=3\r\n"), Sel(2, std::nullopt, std::nullopt)},
        /* 6 */ {"values that are no plain number", Utf16File("[Language]\r\nLanguageSelect=abc\r\nInterfaceSelect=3x\r\nDriverSelectType=\r\n"), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 7 */ {"a hexadecimal value", Utf16File("[Language]\r\nLanguageSelect=0x1\r\n"), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 8 */ {"a number beyond int", Utf16File("[Language]\r\nLanguageSelect=99999999999\r\n"), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 9 */ {"a negative number is read (and refused when applied)", Utf16File("[Language]\r\nLanguageSelect=-1\r\n"), Sel(-1, std::nullopt, std::nullopt)},
        /* 10 */ {"an 8-bit file without BOM", std::string("[Language]\nLanguageSelect=3\nInterfaceSelect=1\n"), Sel(3, 1, std::nullopt)},
        /* 11 */ {"a lone CR ends a line", Utf16File("[Language]\rLanguageSelect=2\rInterfaceSelect=1"), Sel(2, 1, std::nullopt)},
        /* 12 */ {"an odd last byte is dropped", Utf16File("[Language]\r\nLanguageSelect=2\r\n") + "\x41", Sel(2, std::nullopt, std::nullopt)},
        /* 13 */ {"an empty file", std::string(), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 14 */ {"a BOM only", std::string("\xFF\xFE", 2), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 15 */ {"a key line without '='", Utf16File("[Language]\r\nLanguageSelect 2\r\n"), Sel(std::nullopt, std::nullopt, std::nullopt)},
        /* 16 */ {"keys before any section", Utf16File("LanguageSelect=2\r\n[Language]\r\n"), Sel(std::nullopt, std::nullopt, std::nullopt)},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's text
    // names the one that failed.
    for (const ReadRow& r : rows) {
        Selections got = ReadSelections(r.bytes);
        EXPECT_EQ(Show(got), Show(r.want)) << r.what;
    }
}

// The shipped file of the rows below, and what it becomes with new values (made by text
// replacement of the source, not by the code under test).
const char kShipped[] =
    "[Language]\r\nLanguageCount=5\r\nLanguageSelect=3\r\nInterfaceSelect=0\r\nAdjustToolCount=3\r\n"
    "DriverSelectType=20501\r\nLanguage_0=English\r\n\r\n[Language_0]\r\nLanguageSelect=9\r\n3=Exit\r\n";

// Builds the expected file by editing the source text before it is converted to UTF-16. A null
// argument leaves that shipped value alone, so a row names only what should change.
std::string ShippedWith(const char* language, const char* picture, const char* type) {
    std::string s = kShipped;
    // Replaces the first occurrence only. The text in from must occur in kShipped: otherwise find
    // returns npos and replace throws std::out_of_range. LanguageSelect=9 under [Language_0] does
    // not match and so must survive in the result.
    auto put = [&](const std::string& from, const char* to) {
        if (!to) return;
        size_t at = s.find(from);
        s.replace(at, from.size(), to);
    };
    put("LanguageSelect=3", language);
    put("InterfaceSelect=0", picture);
    put("DriverSelectType=20501", type);
    return Utf16File(s);
}

// One call of ApplySelections: the shipped bytes, the values kept from the old installation and
// the exact bytes expected back.
struct ApplyRow {
    const char* what;
    std::string shipped;
    Selections kept;
    // std::nullopt means the shipped file is refused outright. That is a different outcome from
    // getting the shipped bytes back unchanged, which is what a value out of range leads to.
    std::optional<std::string> want;
};

// Each value is judged on its own against the shipped file. LanguageCount=5 allows indexes 0 to 4,
// so 4 is carried and 5 leaves the shipped 3 in place. The picture index ends at 99, and driver
// types 20500 and 20601 lie just outside their range.
TEST(Selections, CarriedIntoTheShippedFileOnlyWhenItCanHonourThem) {
    const std::string shipped = Utf16File(kShipped);
    // Rows 10 and 11 show where a missing key goes: directly below the header. If the header ends
    // the file without a line end, one is put before the new key and none after it. Rows 12 to 14
    // keep valid values, so the refusal can only come from the shipped file itself.
    const ApplyRow rows[] = {
        /* 1 */ {"all three carried", shipped, Sel(1, 2, 20502),
                 ShippedWith("LanguageSelect=1", "InterfaceSelect=2", "DriverSelectType=20502")},
        /* 2 */ {"nothing kept: the shipped bytes", shipped, Sel(std::nullopt, std::nullopt, std::nullopt), shipped},
        /* 3 */ {"a language the new file does not have", shipped, Sel(5, std::nullopt, std::nullopt), shipped},
        /* 4 */ {"the last language it has", shipped, Sel(4, std::nullopt, std::nullopt), ShippedWith("LanguageSelect=4", nullptr, nullptr)},
        /* 5 */ {"negative indexes", shipped, Sel(-1, -1, std::nullopt), shipped},
        /* 6 */ {"a picture index beyond the menu's range", shipped, Sel(std::nullopt, 100, std::nullopt), shipped},
        /* 7 */ {"the last picture index of the range", shipped, Sel(std::nullopt, 99, std::nullopt), ShippedWith(nullptr, "InterfaceSelect=99", nullptr)},
        /* 8 */ {"driver types outside the menu's range", shipped, Sel(std::nullopt, std::nullopt, 20500), shipped},
        /* 9 */ {"", shipped, Sel(std::nullopt, std::nullopt, 20601), shipped},
        /* 10 */ {"a key the shipped file lacks is added after the header",
                  Utf16File("[Language]\r\nLanguageCount=2\r\n[X]\r\n"), Sel(1, std::nullopt, std::nullopt),
                  Utf16File("[Language]\r\nLanguageSelect=1\r\nLanguageCount=2\r\n[X]\r\n")},
        /* 11 */ {"a header on the last line without a line end",
                  Utf16File("[A]\r\n[Language]"), Sel(std::nullopt, 1, std::nullopt),
                  Utf16File("[A]\r\n[Language]\r\nInterfaceSelect=1")},
        /* 12 */ {"a shipped file that is not UTF-16", std::string(kShipped), Sel(1, 1, 20502), std::nullopt},
        /* 13 */ {"a shipped file without [Language]", Utf16File("[Language_0]\r\n3=Exit\r\n"), Sel(1, 1, 20502), std::nullopt},
        /* 14 */ {"a shipped file of odd length", Utf16File(kShipped) + "x", Sel(1, 1, 20502), std::nullopt},
        /* 15 */ {"blanks around the shipped value are replaced with it, the key's spelling stays",
                  Utf16File("[Language]\r\nLanguageCount=2\r\n  languageselect =  0 \r\n"), Sel(1, std::nullopt, std::nullopt),
                  Utf16File("[Language]\r\nLanguageCount=2\r\n  languageselect =1\r\n")},
    };
    for (const ApplyRow& r : rows) {
        auto got = ApplySelections(r.shipped, r.kept);
        // Must stop the test on a mismatch: with a result but no expected bytes, the comparison
        // below would dereference an empty optional.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << r.what;
        if (got) {
            // Compares whole files, so the byte-order mark, the line ends and the other sections
            // are checked along with the values.
            EXPECT_EQ(*got, *r.want) << r.what;
        }
    }
}

// The missing picture index has to survive the round trip as missing, not turn into 0, or a later
// step would carry a choice nobody made.
TEST(Selections, StateRoundTripsAndUnreadableStateIsDefault) {
    setup::UpgradeState s;
    s.driverSessions = {1, 3};
    s.selections = Sel(2, std::nullopt, 20502);
    setup::UpgradeState back = setup::ParseState(setup::FormatState(s));
    EXPECT_EQ(back.driverSessions, (std::vector<unsigned long>{1, 3}));
    EXPECT_EQ(Show(back.selections), "2/-/20502");
    // Bad entries are skipped one by one and do not spoil the list: x, -1 and the empty entry go,
    // 2 and 4 stay.
    EXPECT_EQ(setup::ParseState("DriverSessions=2,x,-1,,4\n").driverSessions, (std::vector<unsigned long>{2, 4}));

    // Unreadable text is no error for ParseState. It yields a state without sessions or
    // selections, so the caller goes on as if nothing had been kept.
    const char* broken[] = {"", "DriverSessions=yes\n", "\xFF\xFE\x00", "LanguageSelect\nDriverSessions\n"};
    for (const char* text : broken) {
        setup::UpgradeState d = setup::ParseState(text);
        EXPECT_TRUE(d.driverSessions.empty()) << text;
        EXPECT_FALSE(d.selections.languageSelect) << text;
    }
}

}  // namespace
