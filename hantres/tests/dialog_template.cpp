/*
 * Turns raw resource bytes into structs by moving one forward cursor over the caller's buffer.
 * Both parsers wrap that buffer in a Reader and pull the fields in stored order. Once a read
 * fails, the Reader stays failed and hands out zeros or empty strings, so a run of reads needs
 * only one check after it. A parser returns its result only while the flag still holds. ClassName
 * works on parsed fields and reads no bytes.
 */
#include "dialog_template.h"

#include <cstring>

namespace {

class Reader {
public:
    Reader(const void* data, size_t size) : p_(static_cast<const BYTE*>(data)), size_(size) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= size_; }

    template <typename T>
    T get() {
        T v{};
        // The cursor never moves past size_, so the subtraction cannot wrap. With size 10 and
        // position 8, a DWORD finds 2 bytes left, fails, and leaves the cursor at 8.
        if (!ok_ || size_ - pos_ < sizeof(T)) {
            ok_ = false;
            return v;
        }
        std::memcpy(&v, p_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    std::string bytes(size_t n) {
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return s;
    }

    std::wstring wstr() {
        std::wstring s;
        // A failed read also returns 0, so text without a terminator ends the loop with ok()
        // false.
        for (WCHAR c = get<WCHAR>(); ok_ && c != 0; c = get<WCHAR>())
            s.push_back(c);
        return s;
    }

    SzOrOrd szOrOrd() {
        SzOrOrd r;
        if (!ok_ || size_ - pos_ < sizeof(WORD)) {
            ok_ = false;
            return r;
        }
        WORD first;
        // Peeks without advancing: unless it is 0xFFFF, this WORD is already the first character
        // of the string, or its terminator. FFFF 0080 gives ordinal 0x80, and a lone 0000 gives an
        // empty name.
        std::memcpy(&first, p_ + pos_, sizeof first);
        if (first == 0xFFFF) {
            pos_ += sizeof(WORD);
            r.ordinal = get<WORD>();
        } else {
            r.name = wstr();
        }
        return r;
    }

    void alignDword() {
        // Rounds up from the start of the buffer: 30 becomes 32, and 32 stays.
        size_t aligned = (pos_ + 3) & ~size_t(3);
        if (aligned > size_)
            ok_ = false;
        else
            pos_ = aligned;
    }

private:
    const BYTE* p_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The help id and styles, and the place and size, in the order both headers store them.
template <class Header>
void ReadStyles(Reader& r, Header& h) {
    h.helpId = r.get<DWORD>();
    h.exStyle = r.get<DWORD>();
    h.style = r.get<DWORD>();
}

template <class Header>
void ReadPlace(Reader& r, Header& h) {
    h.x = r.get<short>();
    h.y = r.get<short>();
    h.cx = r.get<short>();
    h.cy = r.get<short>();
}

}  // namespace

std::optional<DialogTemplateEx> ParseDialogTemplateEx(const void* data, size_t size) {
    if (!data)
        return std::nullopt;
    Reader r(data, size);
    DialogTemplateEx t;
    t.dlgVer = r.get<WORD>();
    t.signature = r.get<WORD>();
    if (!r.ok() || t.dlgVer != 1 || t.signature != 0xFFFF)
        return std::nullopt;
    ReadStyles(r, t);
    WORD count = r.get<WORD>();  // the dialog's header has its item count between styles and place
    ReadPlace(r, t);
    t.menu = r.szOrOrd();
    t.windowClass = r.szOrOrd();
    t.title = r.wstr();
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.pointSize = r.get<WORD>();
        t.weight = r.get<WORD>();
        t.italic = r.get<BYTE>();
        t.charset = r.get<BYTE>();
        t.typeface = r.wstr();
    }
    // Testing ok() here stops a large count from adding empty items after the data has run out.
    // Padding is skipped before an item, so none is required after the last.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.alignDword();
        DialogItemEx item;
        ReadStyles(r, item);
        ReadPlace(r, item);
        item.id = r.get<DWORD>();
        item.windowClass = r.szOrOrd();
        item.title = r.szOrOrd();
        WORD extra = r.get<WORD>();
        std::string bytes = r.bytes(extra);
        item.creationData.assign(bytes.begin(), bytes.end());
        t.items.push_back(std::move(item));
    }
    if (!r.ok())
        return std::nullopt;
    return t;
}

std::wstring ClassName(const SzOrOrd& cls) {
    switch (cls.ordinal) {
    case 0: return cls.name;
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return L"#" + std::to_wstring(cls.ordinal);
    }
}

std::optional<std::vector<DlgInitItem>> ParseDlgInit(const void* data, size_t size) {
    if (!data)
        return std::nullopt;
    Reader r(data, size);
    std::vector<DlgInitItem> items;
    for (;;) {
        WORD id = r.get<WORD>();
        // The flag must be tested before the id, because a failed read returns 0 and would pass
        // for the end marker.
        if (!r.ok())
            return std::nullopt;  // no end marker
        if (id == 0)
            break;
        DlgInitItem item;
        item.controlId = id;
        item.message = r.get<WORD>();
        DWORD length = r.get<DWORD>();
        item.data = r.bytes(length);
        if (!r.ok())
            return std::nullopt;
        items.push_back(std::move(item));
    }
    return items;
}
