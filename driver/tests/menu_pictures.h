// Pictures for the menu tests: PNG files of known colours, and screenshots read pixel by pixel.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <string>
#include <vector>

namespace menutest {

// Keeps GDI+ started for the object's life.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (ok_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return ok_; }

private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

inline const CLSID& PngEncoder() {
    static const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    return png;
}

inline Gdiplus::ARGB Argb(COLORREF c) {
    return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// An opaque w x h picture in four quadrants, top-left, top-right, bottom-left, bottom-right.
inline bool WriteQuadrantPng(const std::wstring& path, int w, int h, COLORREF tl, COLORREF tr, COLORREF bl,
                             COLORREF br) {
    Gdiplus::Bitmap bitmap(w, h, PixelFormat24bppRGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br);
            bitmap.SetPixel(x, y, Gdiplus::Color(Argb(c)));
        }
    return bitmap.Save(path.c_str(), &PngEncoder(), nullptr) == Gdiplus::Ok;
}

// A top-down 32-bit picture of w x h pixels for the device context; null on failure.
inline HBITMAP CreateTopDownDib(HDC dc, int w, int h, void** bits) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// A copy of a rectangle of a device context (the screen by default), as 0x00RRGGBB pixels.
class Snapshot {
public:
    Snapshot() = default;
    explicit Snapshot(RECT area, HDC source = nullptr) : area_(area) {
        width_ = area.right - area.left;
        height_ = area.bottom - area.top;
        if (width_ <= 0 || height_ <= 0) return;
        HDC screen = source ? source : GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP dib = CreateTopDownDib(mem, width_, height_, &bits);
        if (dib && bits) {
            HGDIOBJ old = SelectObject(mem, dib);
            BitBlt(mem, 0, 0, width_, height_, screen, area.left, area.top, SRCCOPY);
            GdiFlush();
            const UINT32* p = static_cast<const UINT32*>(bits);
            pixels_.assign(p, p + static_cast<size_t>(width_) * height_);
            SelectObject(mem, old);
        }
        if (dib) DeleteObject(dib);
        DeleteDC(mem);
        if (!source) ReleaseDC(nullptr, screen);
    }
    static Snapshot Screen() {
        RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return Snapshot(all);
    }
    bool empty() const { return pixels_.empty(); }
    // The pixel at screen (or source) coordinates as a COLORREF; CLR_INVALID outside.
    COLORREF At(int x, int y) const {
        x -= area_.left;
        y -= area_.top;
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return CLR_INVALID;
        UINT32 v = pixels_[static_cast<size_t>(y) * width_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // How many pixels of the rectangle have exactly the colour c.
    int Count(RECT r, COLORREF c) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) == c) ++n;
        return n;
    }
    bool All(RECT r, COLORREF c) const { return Count(r, c) == (r.right - r.left) * (r.bottom - r.top); }
    // Writes the part r of the snapshot as a PNG file.
    bool SavePng(const std::wstring& path, RECT r) const {
        IntersectRect(&r, &r, &area_);
        int w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0) return false;
        Gdiplus::Bitmap bitmap(w, h, PixelFormat24bppRGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(Argb(At(r.left + x, r.top + y))));
        return bitmap.Save(path.c_str(), &PngEncoder(), nullptr) == Gdiplus::Ok;
    }
    RECT area() const { return area_; }

private:
    RECT area_ = {};
    int width_ = 0, height_ = 0;
    std::vector<UINT32> pixels_;
};

}  // namespace menutest
