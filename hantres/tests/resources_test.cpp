// HantRes.dll as the calibration tool sees it: strings, dialog templates, their
// combo-box items, artwork, version record and the complete resource inventory.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dialog_template.h"
#include "expected_resources.h"
#include "hantres_file_test.h"

namespace {

// The sublanguage sits above bit 10: (2 << 10) | 4 = 2052. The texts are Traditional Chinese, yet
// the resources are filed under this id, so the lookups have to pass it.
constexpr WORD kLangZhCn = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 2052
constexpr WORD kLangEnUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);          // 1033
constexpr WORD kDlgInit = 240;

// A view into the module's mapping, not a copy: it is valid only while the module stays loaded.
// Null data means the resource was not found or could not be loaded.
struct Blob {
    const void* data = nullptr;
    DWORD size = 0;
};

Blob FindBlob(HMODULE module, LPCWSTR type, LPCWSTR name, WORD lang) {
    HRSRC res = FindResourceExW(module, type, name, lang);
    if (!res)
        return {};
    HGLOBAL loaded = LoadResource(module, res);
    // Neither the handle nor the locked pointer needs releasing; both last as long as the module.
    return {loaded ? LockResource(loaded) : nullptr, SizeofResource(module, res)};
}

std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
    return s;
}

std::wstring FromCp936(const std::string& bytes) {
    // The first call only measures and the second converts. With MB_ERR_INVALID_CHARS a bad byte
    // sequence makes the call fail instead of being replaced quietly. The marker text returned
    // then cannot equal an expected item, so the comparison reports it. Empty input also ends in
    // the marker, because the API rejects a length of 0.
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return L"<invalid cp936>";
    std::wstring w(n, L'\0');
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return w;
}

class HantResResources : public HantResFileTest {
protected:
    void SetUp() override {
        HantResFileTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // test the load would go on with a missing file.
        if (IsSkipped() || HasFatalFailure())
            return;
        module_ = LoadAsResourceFile(path_);
        ASSERT_TRUE(module_) << "LoadLibraryExW as data file failed, error " << GetLastError();
    }

    HMODULE module() const { return module_.get(); }

private:
    // GoogleTest builds a new fixture for each test, so the module is loaded anew each time and
    // stays loaded until the test body has ended.
    UniqueModule module_;
};

TEST_P(HantResResources, StringTableHoldsExactlyTheToolTexts) {
    std::map<UINT, std::wstring> expected;
    for (const auto& s : ExpectedStrings())
        expected[s.id] = s.text;
    // The table's blocks cover 96 to 191; every id there without a text (181 and
    // 182 among them) must load nothing.
    for (UINT id = 96; id < 192; ++id) {
        SCOPED_TRACE("string " + std::to_string(id));
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the text inside the resource
        // and returns its length. That text need not be terminated, so the comparison below builds
        // its string from pointer and length.
        int length = LoadStringW(module(), id, reinterpret_cast<LPWSTR>(&text), 0);
        auto it = expected.find(id);
        if (it == expected.end()) {
            EXPECT_EQ(length, 0);
        } else {
            ASSERT_GT(length, 0);
            EXPECT_EQ(std::wstring(text, length), it->second);
        }
    }
    // A caller's buffer gets the same text, terminated.
    wchar_t buffer[64] = {};
    // The count leaves out the terminator: 2 Chinese characters, 1 space, 6 for the name, 4 for
    // (&A) and 3 dots make 16.
    EXPECT_EQ(LoadStringW(module(), 101, buffer, 64), 16);
    EXPECT_STREQ(buffer, L"關於 Quorin(&A)...");
}

TEST_P(HantResResources, DialogTemplatesMatchTheToolLayout) {
    for (const auto& want : ExpectedDialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(want.id));
        Blob blob = FindBlob(module(), RT_DIALOG, MAKEINTRESOURCEW(want.id), kLangZhCn);
        ASSERT_NE(blob.data, nullptr);
        auto dlg = ParseDialogTemplateEx(blob.data, blob.size);
        ASSERT_TRUE(dlg.has_value()) << "not a well-formed DLGTEMPLATEEX";

        EXPECT_EQ(dlg->helpId, 0u);
        EXPECT_EQ(dlg->style, want.style);
        EXPECT_EQ(dlg->exStyle, want.exStyle);
        EXPECT_EQ(std::make_tuple(dlg->x, dlg->y, dlg->cx, dlg->cy), std::make_tuple(want.x, want.y, want.cx, want.cy));
        EXPECT_EQ(dlg->menu.ordinal, 0);
        EXPECT_EQ(dlg->menu.name, L"");
        EXPECT_EQ(dlg->windowClass.ordinal, 0);
        EXPECT_EQ(dlg->windowClass.name, L"");
        EXPECT_EQ(dlg->title, want.caption);
        EXPECT_EQ(dlg->pointSize, 9);
        EXPECT_EQ(dlg->weight, 0);
        EXPECT_EQ(dlg->italic, 0);
        EXPECT_EQ(dlg->charset, want.charset);
        EXPECT_EQ(dlg->typeface, L"MS Shell Dlg");
        // Must be fatal, because the loop below indexes the parsed items by the expected count.
        // Order matters too: controls are compared by position, not by id.
        ASSERT_EQ(dlg->items.size(), want.controls.size());

        for (size_t i = 0; i < want.controls.size(); ++i) {
            const ExpectedControl& c = want.controls[i];
            const DialogItemEx& got = dlg->items[i];
            SCOPED_TRACE("control #" + std::to_string(i) + " id " + std::to_string(c.id));
            // Extended templates store 32-bit ids, so an expected -1 has to match 0xFFFFFFFF.
            EXPECT_EQ(got.id, static_cast<DWORD>(c.id));
            // Window class names ignore case, so both sides are lowercased. ClassName first turns
            // a stored ordinal such as 0x80 into "Button".
            EXPECT_EQ(Lower(ClassName(got.windowClass)), Lower(c.cls));
            if (c.text) {
                EXPECT_EQ(got.title.ordinal, 0);
                EXPECT_EQ(got.title.name, c.text);
            } else {
                EXPECT_EQ(got.title.ordinal, c.textOrdinal);
            }
            EXPECT_EQ(std::make_tuple(got.x, got.y, got.cx, got.cy), std::make_tuple(c.x, c.y, c.cx, c.cy));
            EXPECT_EQ(got.style, c.style) << std::hex << "got 0x" << got.style << " want 0x" << c.style;
            EXPECT_EQ(got.exStyle, c.exStyle);
            EXPECT_EQ(got.helpId, 0u);
            EXPECT_TRUE(got.creationData.empty());
        }
    }
}

TEST_P(HantResResources, ComboBoxItemsAreStoredInCodePage936) {
    struct Row {
        WORD dialog;
        WORD control;
        std::vector<std::wstring> items;
    };
    const Row rows[] = {
        {102, 1020, {L"640x16", L"640x8", L"640x3", L"640x1"}},
        {102, 1088, {L"English", L"中文", L"Eesti", L"繁體中文"}},
        {173, 1086, {L"無旋轉", L"順時針旋轉90°", L"逆時針旋轉90°", L"順時針旋轉90°加鏡像", L"逆時針旋轉90°加鏡像"}},
        {173, 1087, {L"一般", L"良好", L"極佳"}},
    };
    for (WORD dialog : {102, 173}) {
        SCOPED_TRACE("dialog " + std::to_string(dialog));
        Blob blob = FindBlob(module(), MAKEINTRESOURCEW(kDlgInit), MAKEINTRESOURCEW(dialog), kLangZhCn);
        ASSERT_NE(blob.data, nullptr);
        auto items = ParseDlgInit(blob.data, blob.size);
        ASSERT_TRUE(items.has_value()) << "records run past the resource or lack the end marker";

        std::vector<std::pair<WORD, std::wstring>> want;
        // Flattens the rows into one list in table order, since the resource keeps a single run of
        // records per dialog. Dialog 102 gives 4 + 4 records and dialog 173 gives 5 + 3.
        for (const Row& r : rows)
            if (r.dialog == dialog)
                for (const auto& text : r.items)
                    want.emplace_back(r.control, text);
        ASSERT_EQ(items->size(), want.size());
        size_t used = 2;  // the end marker
        for (size_t i = 0; i < want.size(); ++i) {
            const DlgInitItem& got = (*items)[i];
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(got.controlId, want[i].first);
            EXPECT_EQ(got.message, 0x0403);  // the framework's add-string code
            ASSERT_FALSE(got.data.empty());
            EXPECT_EQ(got.data.back(), '\0');
            // The stored length includes the terminator, which is cut off before the conversion so
            // that it does not end up in the text.
            EXPECT_EQ(FromCp936(got.data.substr(0, got.data.size() - 1)), want[i].second);
            // Each record has 8 bytes ahead of its data: id 2, message 2, length 4. The item
            // "640x16" has 7 data bytes with its terminator and so adds 15. The sum must equal the
            // resource size exactly, which catches stray bytes that the parser ignores.
            used += 8 + got.data.size();
        }
        EXPECT_EQ(blob.size, used) << "bytes after the end marker";
    }
}

// Every (type, name, language) the module holds, numbers only.
using ResourceKey = std::tuple<ULONG_PTR, ULONG_PTR, WORD>;

// State shared by the three nested callbacks, passed through their LONG_PTR argument. OnType sets
// type and OnName sets name before going one level deeper, so OnLanguage can join both with the
// language into a key.
struct InventoryWalk {
    std::set<ResourceKey> keys;
    std::vector<std::wstring> named;  // string-named types or names (none expected)
    ULONG_PTR type = 0;
    ULONG_PTR name = 0;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) {
    auto* walk = reinterpret_cast<InventoryWalk*>(p);
    walk->keys.emplace(walk->type, walk->name, lang);
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR p) {
    auto* walk = reinterpret_cast<InventoryWalk*>(p);
    // A numeric name travels in the pointer's low 16 bits; anything else points to real text. Such
    // text is copied into the list, because the pointer cannot be relied on after the callback,
    // and its languages are not walked.
    if (!IS_INTRESOURCE(name)) {
        walk->named.push_back(name);
        return TRUE;
    }
    walk->name = reinterpret_cast<ULONG_PTR>(name);
    EnumResourceLanguagesW(module, type, name, OnLanguage, p);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR p) {
    auto* walk = reinterpret_cast<InventoryWalk*>(p);
    if (!IS_INTRESOURCE(type)) {
        walk->named.push_back(type);
        // TRUE keeps the enumeration going, so one string-named type does not hide the types after
        // it.
        return TRUE;
    }
    walk->type = reinterpret_cast<ULONG_PTR>(type);
    EnumResourceNamesW(module, type, OnName, p);
    return TRUE;
}

TEST_P(HantResResources, InventoryHoldsTheToolResourcesAndNothingElse) {
    std::set<ResourceKey> want;
    // The language defaults to Simplified Chinese; only the manifest passes another.
    auto add = [&](LPCWSTR type, ULONG_PTR name, WORD lang = kLangZhCn) {
        want.emplace(reinterpret_cast<ULONG_PTR>(type), name, lang);
    };
    for (ULONG_PTR id : {100, 102, 104, 105, 106, 107, 143, 160, 163, 173, 176})
        add(RT_DIALOG, id);
    add(MAKEINTRESOURCEW(kDlgInit), 102);
    add(MAKEINTRESOURCEW(kDlgInit), 173);
    // Strings are stored in blocks of 16, and block n holds the ids from (n - 1) * 16. Id 101 lies
    // in block 7 and id 183 in block 12, so six blocks are expected.
    for (ULONG_PTR block = 101 / 16 + 1; block <= 183 / 16 + 1; ++block)
        add(RT_STRING, block);
    add(RT_GROUP_ICON, 128);
    for (ULONG_PTR image = 1; image <= 9; ++image)
        add(RT_ICON, image);
    add(RT_BITMAP, 132);
    add(RT_VERSION, 1);
    add(RT_MANIFEST, 2, kLangEnUs);

    InventoryWalk walk;
    EnumResourceTypesW(module(), OnType, reinterpret_cast<LONG_PTR>(&walk));
    // Comparing whole sets fails on a missing resource as well as on an extra one, or on one filed
    // under another language.
    EXPECT_EQ(walk.keys, want);
    EXPECT_TRUE(walk.named.empty()) << "resources with string names or types";
}

TEST_P(HantResResources, IconAndLogoHaveTheListedFormats) {
#pragma pack(push, 2)
    // Mirrors the stored entry of 14 bytes. Without the 2-byte packing the DWORD would pad the
    // struct to 16, and the size check and every entry after the first would be off.
    struct GroupEntry {
        BYTE width, height, colors, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    Blob group = FindBlob(module(), RT_GROUP_ICON, MAKEINTRESOURCEW(128), kLangZhCn);
    ASSERT_NE(group.data, nullptr);
    ASSERT_GE(group.size, 6u);
    // The header is three WORDs: a reserved one, the type and the image count. With 9 images the
    // group must be 6 + 9 * 14 = 132 bytes.
    const WORD* head = static_cast<const WORD*>(group.data);
    ASSERT_EQ(head[1], 1);  // icons, not cursors
    ASSERT_EQ(group.size, 6u + head[2] * sizeof(GroupEntry));
    const auto* entries = reinterpret_cast<const GroupEntry*>(static_cast<const BYTE*>(group.data) + 6);

    std::multiset<std::pair<int, int>> formats;
    for (WORD i = 0; i < head[2]; ++i) {
        SCOPED_TRACE("icon image " + std::to_string(entries[i].id));
        Blob image = FindBlob(module(), RT_ICON, MAKEINTRESOURCEW(entries[i].id), kLangZhCn);
        ASSERT_NE(image.data, nullptr);
        // The directory entry and the image are separate resources, so size, dimensions and depth
        // are each compared between the two.
        ASSERT_EQ(image.size, entries[i].bytes);
        ASSERT_GE(image.size, sizeof(BITMAPINFOHEADER));
        const auto* bih = static_cast<const BITMAPINFOHEADER*>(image.data);
        EXPECT_EQ(bih->biWidth, entries[i].width);
        EXPECT_EQ(bih->biHeight, 2 * entries[i].height);  // colour and mask
        EXPECT_EQ(bih->biBitCount, entries[i].bitCount);
        formats.emplace(entries[i].width, entries[i].bitCount);
        // The system must be able to turn each image into an icon.
        HICON icon = CreateIconFromResourceEx(static_cast<PBYTE>(const_cast<void*>(image.data)), image.size, TRUE,
                                              0x00030000, 0, 0, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon)
            DestroyIcon(icon);
    }
    // Three sizes by three depths give nine formats. A multiset keeps duplicates, so a format
    // stored twice in place of another is noticed.
    std::multiset<std::pair<int, int>> want;
    for (int size : {48, 32, 16})
        for (int bpp : {4, 8, 24})
            want.emplace(size, bpp);
    EXPECT_EQ(formats, want);

    Blob logo = FindBlob(module(), RT_BITMAP, MAKEINTRESOURCEW(132), kLangZhCn);
    ASSERT_NE(logo.data, nullptr);
    ASSERT_GE(logo.size, sizeof(BITMAPINFOHEADER));
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(logo.data);
    EXPECT_EQ(bih->biWidth, 274);
    EXPECT_EQ(bih->biHeight, 80);
    EXPECT_EQ(bih->biBitCount, 24);
    EXPECT_EQ(bih->biCompression, static_cast<DWORD>(BI_RGB));
    // Bitmap rows are padded to 4 bytes: 274 * 3 = 822 becomes 824. With 80 rows and the 40-byte
    // header, at least 65960 bytes are needed; trailing padding is allowed.
    EXPECT_GE(logo.size, sizeof(BITMAPINFOHEADER) + 80u * ((274 * 3 + 3) & ~3));
}

TEST_P(HantResResources, ManifestRunsAsInvoker) {
    Blob blob = FindBlob(module(), RT_MANIFEST, MAKEINTRESOURCEW(2), kLangEnUs);
    ASSERT_NE(blob.data, nullptr);
    // Built with the explicit size, because a manifest resource carries no terminator.
    std::string xml(static_cast<const char*>(blob.data), blob.size);
    // Matches the literal text, so a change in spacing, quotes or attribute order fails even when
    // the XML means the same.
    EXPECT_NE(xml.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos) << xml;
}

TEST_P(HantResResources, VersionRecordThroughTheVersionApi) {
    DWORD ignored = 0;
    // The version API opens the file by path and does not use the loaded module. A size of 0 means
    // that no version record was found.
    DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // VerQueryValueW returns pointers into info, so the buffer has to outlive fixed, translation
    // and each value.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts: 0x00010000 is 1.0 and 0x00000001 is 0.1, together
    // 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // Four bytes are exactly one pair of language and code page: 0x0804 is 2052 and 0x03A8 is 936.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 0x03A8);

    struct Field {
        const wchar_t* name;
        const wchar_t* value;  // nullptr: our own value, must be present
    };
    const Field fields[] = {
        {L"CompanyName", nullptr},          {L"FileDescription", L"Quorin"},
        {L"FileVersion", L"1.0.0.1"},       {L"InternalName", L"HantRes.dll"},
        {L"LegalCopyright", kLegalNotice},  {L"OriginalFilename", L"HantRes.dll"},
        {L"ProductName", L"Quorin"},        {L"ProductVersion", L"2.21.11"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(testing::Message() << "field " << f.name);
        // The block name is that same pair written as eight hex digits, so it has to change
        // together with the translation.
        std::wstring query = std::wstring(L"\\StringFileInfo\\080403a8\\") + f.name;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &len));
        ASSERT_NE(value, nullptr);
        if (f.value)
            EXPECT_STREQ(value, f.value);
        else
            EXPECT_GT(wcslen(value), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, HantResResources, testing::ValuesIn(kHantResBuilds), BuildName);

}  // namespace
