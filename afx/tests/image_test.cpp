// CImage over GDI+: pictures decoded from files and streams, and what bad input leaves.
#include <gtest/gtest.h>
#include "afxwin.h"
#include "atlimage.h"
#include <objidl.h>
#include <string>
#include <vector>

#include "testkit/pictures.h"

namespace {
using orvextest::kTinyPng;  // red, green, blue / (10,20,30), (200,100,50), white

// Copies the data into movable global memory, as CreateStreamOnHGlobal requires. TRUE hands that
// memory to the stream, so the caller releases the stream and nothing else.
IStream* StreamOf(const void* data, size_t size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(mem), data, size);
    GlobalUnlock(mem);
    IStream* s = nullptr;
    CreateStreamOnHGlobal(mem, TRUE, &s);
    return s;
}

std::wstring TempFile(const wchar_t* name, const void* data, size_t size) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    // CREATE_ALWAYS replaces a file left by an earlier run. The file is opened without sharing, so
    // it must be closed before a decoder can open it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr);
    CloseHandle(h);
    return path;
}

// Draws the image 1:1 into a 32-bit surface and returns its pixels as 0xRRGGBB.
std::vector<DWORD> Pixels(const CImage& img, int w, int h) {
    BITMAPINFO bi = {};
    // The negative height makes the surface top-down: pixel (x, y) is at index y * w + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    img.StretchBlt(dc, 0, 0, w, h, 0, 0, img.GetWidth(), img.GetHeight(), SRCCOPY);
    // GDI may batch its drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    std::vector<DWORD> px(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + w * h);
    // The top byte of a 32-bit pixel carries no colour here and would upset the comparison.
    for (DWORD& p : px)
        p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return px;
}
}  // namespace

TEST(CImage, DecodesPngFromFileAndStream) {
    // Row by row from the top; (10,20,30) becomes 0x0A141E and (200,100,50) becomes 0xC86432.
    const std::vector<DWORD> want = {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E, 0xC86432, 0xFFFFFF};
    std::wstring file = TempFile(L"orvex-afx-probe.png", kTinyPng, sizeof(kTinyPng));
    CImage fromFile;
    ASSERT_EQ(fromFile.Load(file.c_str()), S_OK);
    EXPECT_EQ(fromFile.GetWidth(), 3);
    EXPECT_EQ(fromFile.GetHeight(), 2);
    EXPECT_EQ(Pixels(fromFile, 3, 2), want);
    DeleteFileW(file.c_str());

    IStream* s = StreamOf(kTinyPng, sizeof(kTinyPng));
    CImage fromStream;
    ASSERT_EQ(fromStream.Load(s), S_OK);
    // Released before the pixels are read: the image must not need its source after the load.
    s->Release();
    EXPECT_EQ(Pixels(fromStream, 3, 2), want);
    // Stretched to twice the size, the top-left 2 x 2 block is the first pixel.
    std::vector<DWORD> big = Pixels(fromStream, 6, 4);
    EXPECT_EQ(big[0], 0xFF0000u);
    // In a row of 6, index 7 is x = 1, y = 1, the far corner of the first pixel's block.
    EXPECT_EQ(big[7], 0xFF0000u);
    fromStream.Destroy();
    EXPECT_TRUE(fromStream.IsNull());
    EXPECT_EQ(fromStream.GetWidth(), 0);
}

TEST(CImage, UndecodableOrMissingInputLeavesAnEmptyImage) {
    const char junk[] = "not a picture at all";
    std::wstring file = TempFile(L"orvex-afx-junk.png", junk, sizeof(junk));
    CImage img;
    EXPECT_NE(img.Load(file.c_str()), S_OK);
    EXPECT_TRUE(img.IsNull());
    DeleteFileW(file.c_str());
    EXPECT_NE(img.Load(L"C:\\no\\such\\file.png"), S_OK);
    EXPECT_TRUE(img.IsNull());
    IStream* s = StreamOf(kTinyPng, 20);  // cut short
    EXPECT_NE(img.Load(s), S_OK);
    s->Release();
    EXPECT_TRUE(img.IsNull());
    HDC dc = CreateCompatibleDC(nullptr);
    // The destination is a valid device context, so the FALSE comes from the empty image.
    EXPECT_FALSE(img.StretchBlt(dc, 0, 0, 4, 4, 0, 0, 1, 1));
    DeleteDC(dc);
    // A failed load drops what the image held before.
    s = StreamOf(kTinyPng, sizeof(kTinyPng));
    ASSERT_EQ(img.Load(s), S_OK);
    s->Release();
    EXPECT_NE(img.Load(L"C:\\no\\such\\file.png"), S_OK);
    EXPECT_TRUE(img.IsNull());
}
