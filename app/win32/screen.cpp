#include "app/win32/screen.h"

namespace jumelor {

namespace {

// The per-monitor DPI functions of Windows 10.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

}  // namespace

UINT DpiOf(HWND hwnd) {
  static const auto forWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  if (forWindow != nullptr && hwnd != nullptr) return forWindow(hwnd);
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HFONT GuiFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  static const auto forDpi = User32<MetricsForDpiFn>("SystemParametersInfoForDpi");
  const bool got = forDpi != nullptr ? forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE
                                     : ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
  if (!got) return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace jumelor
