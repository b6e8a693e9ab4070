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

// GDI+ is bound at run time, on first use: a program that shows no picture at start-up does not
// load it (and the COM libraries it brings) before its first window.
struct GdiplusApi {
    int(WINAPI* Startup)(ULONG_PTR*, const GdiplusStartupInputW*, void*);
    int(WINAPI* CreateBitmapFromFile)(const WCHAR*, GpBitmap**);
    int(WINAPI* CreateBitmapFromStream)(IStream*, GpBitmap**);
    int(WINAPI* CreateHBITMAPFromBitmap)(GpBitmap*, HBITMAP*, DWORD);
    int(WINAPI* GetImageWidth)(GpBitmap*, UINT*);
    int(WINAPI* GetImageHeight)(GpBitmap*, UINT*);
    int(WINAPI* DisposeImage)(GpBitmap*);
};
GdiplusApi g_gdip = {};

template <class Fn>
bool Bind(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

// GDI+ is started once, on first use, and left running (and loaded) until the process ends:
// shutting it down from a static destructor is not allowed.
bool EnsureGdiplus() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // A system library, taken from the system folder only.
        HMODULE module = LoadLibraryExW(L"gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
            module = LoadLibraryW(L"gdiplus.dll");
        if (!module) return;
        GdiplusApi api = {};
        if (!Bind(module, "GdiplusStartup", api.Startup) ||
            !Bind(module, "GdipCreateBitmapFromFile", api.CreateBitmapFromFile) ||
            !Bind(module, "GdipCreateBitmapFromStream", api.CreateBitmapFromStream) ||
            !Bind(module, "GdipCreateHBITMAPFromBitmap", api.CreateHBITMAPFromBitmap) ||
            !Bind(module, "GdipGetImageWidth", api.GetImageWidth) ||
            !Bind(module, "GdipGetImageHeight", api.GetImageHeight) ||
            !Bind(module, "GdipDisposeImage", api.DisposeImage))
            return;
        GdiplusStartupInputW input = {1, nullptr, FALSE, FALSE};
        ULONG_PTR token = 0;
        if (api.Startup(&token, &input, nullptr) != 0) return;
        g_gdip = api;
        ok = true;
    });
    return ok;
}

// A load first drops the picture held, whether or not the new one can be read.
bool StartLoad(CImage& image, const void* source) {
    image.Destroy();
    return source && EnsureGdiplus();
}
}  // namespace

HRESULT CImage::TakeBitmap(void* bitmap) {
    GpBitmap* bmp = static_cast<GpBitmap*>(bitmap);
    UINT w = 0, h = 0;
    HBITMAP hbm = nullptr;
    bool ok = g_gdip.GetImageWidth(bmp, &w) == 0 && g_gdip.GetImageHeight(bmp, &h) == 0 && w > 0 && h > 0 &&
              g_gdip.CreateHBITMAPFromBitmap(bmp, &hbm, 0xFF000000) == 0 && hbm;
    g_gdip.DisposeImage(bmp);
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
    GpBitmap* bmp = nullptr;
    bool made = StartLoad(*this, pszFileName) && g_gdip.CreateBitmapFromFile(pszFileName, &bmp) == 0 && bmp;
    return made ? TakeBitmap(bmp) : E_FAIL;
}

HRESULT CImage::Load(IStream* pStream) {
    GpBitmap* bmp = nullptr;
    bool made = StartLoad(*this, pStream) && g_gdip.CreateBitmapFromStream(pStream, &bmp) == 0 && bmp;
    return made ? TakeBitmap(bmp) : E_FAIL;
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
