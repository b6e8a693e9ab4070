#include "selections.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <vector>

#include "names.h"

namespace setup {
namespace {

// The driver's lists are as long as its menu's command ranges; the driver-type selection is a
// command id of its range.
constexpr int kListEntries = ID_TRAY_RANGE_SIZE;
constexpr int kDriverTypeFirst = ID_TRAY_DRIVERTYPE_FIRST;
constexpr int kDriverTypeLast = ID_TRAY_DRIVERTYPE_LAST;

const char kBom[] = "\xFF\xFE";

std::u16string DecodeUtf16(const std::string& bytes, size_t from) {
    std::u16string text;
    text.reserve((bytes.size() - from) / 2);
    for (size_t i = from; i + 1 < bytes.size(); i += 2)  // an odd last byte is no character
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return text;
}

std::string EncodeUtf16(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const std::u16string& a, const char* b) {
    size_t n = 0;
    for (; b[n]; ++n)
        if (n >= a.size() || Lower(a[n]) != Lower(static_cast<char16_t>(b[n]))) return false;
    return n == a.size();
}

// A line of the text: [begin, end) without its line end; a lone CR ends a line too.
struct Line {
    size_t begin, end;
};

std::vector<Line> SplitLines(const std::u16string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.push_back({start, i});
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back({start, text.size()});
    return lines;
}

// "[name]" (blanks around it allowed): the section's name; otherwise nothing.
std::optional<std::u16string> SectionName(const std::u16string& line) {
    std::u16string t = Trim(line);
    if (t.size() < 2 || t.front() != u'[') return std::nullopt;
    size_t close = t.find(u']');
    if (close == std::u16string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value": the trimmed key and where the value starts; nothing for other lines.
struct KeyLine {
    std::u16string key;
    size_t valueBegin;  // offset in the line
};
std::optional<KeyLine> KeyOf(const std::u16string& line) {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, eq)), eq + 1};
}

// A plain decimal number within int range, nothing else (blanks around it allowed).
std::optional<int> Decimal(const std::u16string& value) {
    std::u16string t = Trim(value);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    if (i == t.size() || t.size() - i > 9) return std::nullopt;  // 9 digits cannot overflow
    long long n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
        n = n * 10 + (t[i] - u'0');
    }
    return static_cast<int>(negative ? -n : n);
}

std::u16string Text(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }
std::u16string Text(int n) { return Text(std::to_string(n).c_str()); }

// The text of a file: UTF-16LE after a BOM, otherwise its bytes as 8-bit characters (the
// numbers and names that matter here are ASCII in every 8-bit code page).
std::u16string DecodeAny(const std::string& bytes) {
    if (bytes.compare(0, 2, kBom, 2) == 0) return DecodeUtf16(bytes, 2);
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    return text;
}

// Value of key `key` in the first section named `section`, as the profile functions find it.
std::optional<std::u16string> FindValue(const std::u16string& text, const std::vector<Line>& lines,
                                        const char* section, const char* key) {
    bool inSection = false, seenSection = false;
    for (const Line& l : lines) {
        std::u16string line = text.substr(l.begin, l.end - l.begin);
        if (auto name = SectionName(line)) {
            if (inSection) return std::nullopt;  // the first section of that name ended
            inSection = !seenSection && SameName(*name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection) continue;
        auto k = KeyOf(line);
        if (k && SameName(k->key, key)) return line.substr(k->valueBegin);
    }
    return std::nullopt;
}

const char kSection[] = "Language";

}  // namespace

Selections ReadSelections(const std::string& fileBytes) {
    std::u16string text = DecodeAny(fileBytes);
    std::vector<Line> lines = SplitLines(text);
    auto number = [&](const char* key) -> std::optional<int> {
        auto v = FindValue(text, lines, kSection, key);
        return v ? Decimal(*v) : std::nullopt;
    };
    Selections s;
    s.languageSelect = number("LanguageSelect");
    s.interfaceSelect = number("InterfaceSelect");
    s.driverSelectType = number("DriverSelectType");
    return s;
}

std::optional<std::string> ApplySelections(const std::string& shippedBytes, const Selections& kept) {
    if (shippedBytes.compare(0, 2, kBom, 2) != 0 || shippedBytes.size() % 2 != 0) return std::nullopt;
    std::u16string text = DecodeUtf16(shippedBytes, 2);
    std::vector<Line> lines = SplitLines(text);

    // Where the first "Language" section starts and ends (as line indexes).
    size_t header = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (!name) continue;
        if (header == lines.size()) {
            if (SameName(*name, kSection)) header = i;
        } else {
            end = i;
            break;
        }
    }
    if (header == lines.size()) return std::nullopt;

    int languageCount = 0;
    if (auto v = FindValue(text, lines, kSection, "LanguageCount"))
        languageCount = Decimal(*v).value_or(0);
    if (languageCount > kListEntries) languageCount = kListEntries;  // the driver's own cap

    struct Carry {
        const char* key;
        std::optional<int> value;
    };
    const Carry carries[] = {
        {"LanguageSelect",
         kept.languageSelect && *kept.languageSelect >= 0 && *kept.languageSelect < languageCount
             ? kept.languageSelect : std::nullopt},
        {"InterfaceSelect",
         kept.interfaceSelect && *kept.interfaceSelect >= 0 && *kept.interfaceSelect < kListEntries
             ? kept.interfaceSelect : std::nullopt},
        {"DriverSelectType",
         kept.driverSelectType && *kept.driverSelectType >= kDriverTypeFirst &&
                 *kept.driverSelectType <= kDriverTypeLast
             ? kept.driverSelectType : std::nullopt},
    };

    // Edits from the back, so earlier offsets stay valid.
    struct Edit {
        size_t at, length;
        std::u16string with;
    };
    std::vector<Edit> edits;
    std::u16string inserted;
    for (const Carry& c : carries) {
        if (!c.value) continue;
        bool found = false;
        for (size_t i = header + 1; i < end && !found; ++i) {
            std::u16string line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
            auto k = KeyOf(line);
            if (k && SameName(k->key, c.key)) {
                size_t at = lines[i].begin + k->valueBegin;
                edits.push_back({at, lines[i].end - at, Text(*c.value)});
                found = true;
            }
        }
        if (!found) inserted += Text(c.key) + u"=" + Text(*c.value) + u"\r\n";
    }
    if (!inserted.empty()) {
        // After the header's line end; a header on the file's last line without one gets it.
        size_t at = lines[header].end;
        if (at < text.size()) {
            at += (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ? 2 : 1;
            edits.push_back({at, 0, inserted});
        } else {
            edits.push_back({at, 0, u"\r\n" + inserted.substr(0, inserted.size() - 2)});
        }
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : edits) text.replace(e.at, e.length, e.with);
    return std::string(kBom, 2) + EncodeUtf16(text);
}

std::string FormatState(const UpgradeState& state) {
    std::string out = "DriverSessions=";
    for (size_t i = 0; i < state.driverSessions.size(); ++i)
        out += (i ? "," : "") + std::to_string(state.driverSessions[i]);
    out += "\n";
    auto put = [&](const char* key, const std::optional<int>& v) {
        if (v) out += std::string(key) + "=" + std::to_string(*v) + "\n";
    };
    put("LanguageSelect", state.selections.languageSelect);
    put("InterfaceSelect", state.selections.interfaceSelect);
    put("DriverSelectType", state.selections.driverSelectType);
    return out;
}

UpgradeState ParseState(const std::string& text) {
    UpgradeState state;
    std::u16string wide = DecodeAny(text);
    for (const Line& l : SplitLines(wide)) {
        auto k = KeyOf(wide.substr(l.begin, l.end - l.begin));
        if (!k) continue;
        auto value = Decimal(wide.substr(l.begin + k->valueBegin, l.end - l.begin - k->valueBegin));
        if (SameName(k->key, "DriverSessions")) {
            // A list of session numbers; an entry that is not one is dropped.
            const std::u16string list = wide.substr(l.begin + k->valueBegin, l.end - l.begin - k->valueBegin);
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(u',', at);
                if (comma == std::u16string::npos) comma = list.size();
                auto n = Decimal(list.substr(at, comma - at));
                if (n && *n >= 0) state.driverSessions.push_back(static_cast<unsigned long>(*n));
                at = comma + 1;
            }
        } else if (SameName(k->key, "LanguageSelect")) state.selections.languageSelect = value;
        else if (SameName(k->key, "InterfaceSelect")) state.selections.interfaceSelect = value;
        else if (SameName(k->key, "DriverSelectType")) state.selections.driverSelectType = value;
    }
    return state;
}

}  // namespace setup
