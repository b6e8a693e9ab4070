/*
 * Flattens an icon's mask and colour bitmaps into one byte vector, so that pictures can be
 * compared as plain bytes. IconCatalog keeps such vectors by resource number: Load fills it,
 * replacing earlier contents, and Find searches it. An empty vector stands for an icon that could
 * not be read.
 */
#include "testkit/icons.h"
#include "testkit/process.h"

namespace orvextest {
namespace {
size_t BitsSize(const BITMAP& bm) {
    // Rounds the whole picture's bits up to 16-bit words: a 32x32 mask at 1 bit gives (1024 + 15)
    // / 16 * 2 = 128 bytes.
    return static_cast<size_t>((bm.bmPlanes * bm.bmWidth * bm.bmHeight * bm.bmBitsPixel + 15) / 16 * 2);
}
}  // namespace

std::vector<BYTE> IconBitsOf(HICON hIcon) {
    std::vector<BYTE> bits;
    ICONINFO info = {};
    if (!hIcon || !GetIconInfo(hIcon, &info))
        return bits;
    BITMAP mask = {}, colour = {};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    if (info.hbmColor)
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
    // A monochrome icon has no colour bitmap; its mask is double height and holds both halves.
    size_t cbMask = BitsSize(mask), cbColour = info.hbmColor ? BitsSize(colour) : 0;
    bits.resize(cbMask + cbColour);
    if (cbMask)
        GetBitmapBits(info.hbmMask, static_cast<LONG>(cbMask), bits.data());
    if (cbColour)
        GetBitmapBits(info.hbmColor, static_cast<LONG>(cbColour), bits.data() + cbMask);
    // GetIconInfo made these bitmaps for the caller, so each call would leak them otherwise.
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return bits;
}

std::vector<BYTE> ProgramIconBits(const std::wstring& exe, UINT id) {
    UniqueModule module = LoadAsResourceFile(exe);
    if (!module)
        return {};
    return IconBitsOf(LoadIconW(module.get(), MAKEINTRESOURCEW(id)));  // shared icon: not destroyed
}

bool IconCatalog::Load(const std::wstring& exePath, UINT width, UINT height, const std::vector<int>& ids) {
    m_bits.clear();
    UniqueModule module = LoadAsResourceFile(exePath);
    if (!module)
        return false;
    for (int id : ids) {
        HICON icon = static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                                   static_cast<int>(width), static_cast<int>(height), 0));
        // A missing number is skipped; Load fails only when no icon at all was loaded.
        if (!icon)
            continue;
        m_bits[id] = IconBitsOf(icon);
        DestroyIcon(icon);
    }
    return !m_bits.empty();
}

int IconCatalog::Find(const std::vector<BYTE>& bits) const {
    for (const auto& [id, b] : m_bits)
        if (!bits.empty() && b == bits)
            return id;
    return 0;
}

}  // namespace orvextest
