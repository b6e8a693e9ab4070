#include "atlimage.h"
#include <mutex>

// The few GDI+ flat functions used here, declared directly to keep the C++ headers out.
namespace {
struct GdiplusStartupInputW {
    UINT32 GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};
typedef void GpBitmap;
}  // namespace

extern "C" {
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInputW* input, void* output);
int WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
int WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
int WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, DWORD background);
int WINAPI GdipGetImageWidth(GpBitmap* image, UINT* width);
int WINAPI GdipGetImageHeight(GpBitmap* image, UINT* height);
int WINAPI GdipDisposeImage(GpBitmap* image);
}

namespace {
// GDI+ is started once, on first use, and left running until the process ends:
// shutting it down from a static destructor is not allowed.
bool EnsureGdiplus() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GdiplusStartupInputW input = {1, nullptr, FALSE, FALSE};
        ULONG_PTR token = 0;
        ok = GdiplusStartup(&token, &input, nullptr) == 0;
    });
    return ok;
}
}  // namespace

HRESULT CImage::TakeBitmap(void* bitmap) {
    GpBitmap* bmp = static_cast<GpBitmap*>(bitmap);
    UINT w = 0, h = 0;
    HBITMAP hbm = nullptr;
    bool ok = GdipGetImageWidth(bmp, &w) == 0 && GdipGetImageHeight(bmp, &h) == 0 && w > 0 && h > 0 &&
              GdipCreateHBITMAPFromBitmap(bmp, &hbm, 0xFF000000) == 0 && hbm;
    GdipDisposeImage(bmp);
    if (!ok) {
        if (hbm) DeleteObject(hbm);
        return E_FAIL;
    }
    m_hBitmap = hbm;
    m_nWidth = static_cast<int>(w);
    m_nHeight = static_cast<int>(h);
    return S_OK;
}

HRESULT CImage::Load(LPCWSTR pszFileName) {
    Destroy();
    if (!pszFileName || !EnsureGdiplus())
        return E_FAIL;
    GpBitmap* bmp = nullptr;
    if (GdipCreateBitmapFromFile(pszFileName, &bmp) != 0 || !bmp)
        return E_FAIL;
    return TakeBitmap(bmp);
}

HRESULT CImage::Load(IStream* pStream) {
    Destroy();
    if (!pStream || !EnsureGdiplus())
        return E_FAIL;
    GpBitmap* bmp = nullptr;
    if (GdipCreateBitmapFromStream(pStream, &bmp) != 0 || !bmp)
        return E_FAIL;
    return TakeBitmap(bmp);
}

void CImage::Destroy() {
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_nWidth = m_nHeight = 0;
}

BOOL CImage::StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, DWORD dwROP) const {
    if (!m_hBitmap || !hDestDC)
        return FALSE;
    HDC hMem = CreateCompatibleDC(hDestDC);
    if (!hMem)
        return FALSE;
    HGDIOBJ old = SelectObject(hMem, m_hBitmap);
    int oldMode = SetStretchBltMode(hDestDC, COLORONCOLOR);
    BOOL ok = ::StretchBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, hMem, xSrc, ySrc, nSrcWidth, nSrcHeight,
                           dwROP);
    SetStretchBltMode(hDestDC, oldMode);
    SelectObject(hMem, old);
    DeleteDC(hMem);
    return ok;
}
