// What the window and its dialogs share of the screen: its scale (DPI) and the system's message font.
#pragma once

#include <windows.h>

namespace jumelor {

// A function of user32.dll looked up by name, so the program still starts on systems that lack it.
template <class Fn>
Fn User32(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The scale of the screen `hwnd` stands on (the system's when it cannot say).
UINT DpiOf(HWND hwnd);
// A length given at 96 DPI, at `dpi`.
inline int Scaled(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), 96); }
// The system's message font (what dialogs and message boxes use), at `dpi`; the caller deletes it.
HFONT GuiFont(UINT dpi);

}  // namespace jumelor
