// A picture decoded through GDI+, in the shape of ATL's CImage.
#pragma once
#include <windows.h>
#include <objidl.h>

class CImage {
public:
    CImage() : m_hBitmap(nullptr), m_nWidth(0), m_nHeight(0) {}
    ~CImage() { Destroy(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // S_OK when decoded; E_FAIL and an empty image otherwise.
    HRESULT Load(LPCWSTR pszFileName);
    HRESULT Load(IStream* pStream);
    void Destroy();

    bool IsNull() const { return m_hBitmap == nullptr; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    operator HBITMAP() const { return m_hBitmap; }

    // Draws the source rectangle into the destination rectangle; FALSE for an empty image.
    BOOL StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, DWORD dwROP = SRCCOPY) const;
    BOOL StretchBlt(HDC hDestDC, const RECT& rectDest, const RECT& rectSrc, DWORD dwROP = SRCCOPY) const {
        return StretchBlt(hDestDC, rectDest.left, rectDest.top, rectDest.right - rectDest.left,
                          rectDest.bottom - rectDest.top, rectSrc.left, rectSrc.top, rectSrc.right - rectSrc.left,
                          rectSrc.bottom - rectSrc.top, dwROP);
    }

private:
    HRESULT TakeBitmap(void* gpBitmap);
    HBITMAP m_hBitmap;
    int m_nWidth, m_nHeight;
};
