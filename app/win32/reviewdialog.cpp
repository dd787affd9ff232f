#include "app/win32/reviewdialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reviewchoices.h"
#include "app/win32/screen.h"
#include "os/win32/win32.h"

namespace jumelor {

namespace {

using os::Wide;

constexpr int kExplanationId = 300, kListId = 301, kMessageId = 302, kSameBirthId = 303, kDetailId = 304;

// Design values at 96 DPI: the margins and buttons of Windows' dialogs.
constexpr int kMargin = 11, kGap = 7, kButtonHeight = 23, kButtonWidth = 88, kButtonPadding = 24;
// The list's height in rows: as many as there are items, within these.
constexpr int kFewestRows = 6, kMostRows = 17;
// The header's room around a column's title, both sides together.
constexpr int kTitleMargins = 18;
// The detail's height in lines: one per text of an item that has them all.
constexpr int kDetailLines = 6;

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// What a person weighs before accepting comes first, up to the reason; the birth dates and the motif,
// which the detail repeats, last.
const wchar_t* const kColumns[] = {L"Accepter", L"Ligne",     L"Personne",  L"Compte proposé",
                                   L"Certitude", L"Raison", L"Naissance", L"Motif"};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
constexpr int kReasonColumn = 5;

using MetricsForDpiFn = int(WINAPI*)(int, UINT);
using DpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
constexpr int kDialogDisableAll = 1;  // DDC_DISABLE_ALL
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

int Metric(int index, UINT dpi) {
  static const auto forDpi = User32<MetricsForDpiFn>("GetSystemMetricsForDpi");
  return forDpi != nullptr ? forDpi(index, dpi) : ::GetSystemMetrics(index);
}

// The frame around a client area of `client` pixels.
SIZE OuterSize(SIZE client, UINT dpi) {
  RECT r{0, 0, client.cx, client.cy};
  static const auto adjust = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust != nullptr) adjust(&r, kStyle, FALSE, kExStyle, dpi);
  else ::AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  return {r.right - r.left, r.bottom - r.top};
}

// "forte" of "forte : prénom et nom proches, même date de naissance": the list shows the word, the
// detail the whole.
std::string CertaintyWord(const std::string& certainty) { return certainty.substr(0, certainty.find(" : ")); }

// An item's texts under the columns after the first, which holds the box alone.
std::vector<std::wstring> Cells(const TReviewChoices::TItem& item) {
  return {Wide(item.ExportLine), Wide(item.Person), Wide(item.Account), Wide(CertaintyWord(item.Certainty)),
          Wide(item.Reason),     Wide(item.Births), Wide(item.Motif)};
}

// Everything the list says of an item, whole, one text a line: what the narrowed columns elide.
std::wstring Detail(const TReviewChoices::TItem& item) {
  std::string text = "Ligne " + item.ExportLine + " : " + item.Person;
  for (const auto& [label, value] : {std::pair<const char*, const std::string&>{"Naissance", item.Births},
                                     {"Compte proposé", item.Account},
                                     {"Motif", item.Motif},
                                     {"Raison", item.Reason},
                                     {"Certitude", item.Certainty}})
    if (!value.empty()) text += std::string("\r\n") + label + " : " + value;
  return Wide(text);
}

// The box of a list item, by its state image: none, unchecked, checked.
UINT BoxState(const TReviewChoices::TItem& item) {
  return INDEXTOSTATEIMAGEMASK(!item.Acceptable ? 0 : item.Accepted ? 2 : 1);
}

class ReviewDialog {
public:
  explicit ReviewDialog(TReviewChoices& choices) : choices_(choices) {}
  ~ReviewDialog() {
    if (font_ != nullptr) ::DeleteObject(font_);
  }
  ReviewDialog(const ReviewDialog&) = delete;
  ReviewDialog& operator=(const ReviewDialog&) = delete;

  bool Run(HWND owner) {
    // An empty template: the controls are made and placed in code, at the screen's scale.
    std::vector<WORD> t;
    const auto dword = [&t](DWORD v) {
      t.push_back(LOWORD(v));
      t.push_back(HIWORD(v));
    };
    dword(kStyle);
    dword(kExStyle);
    t.insert(t.end(), {0, 0, 0, 0, 0, 0, 0});  // no controls, place and size, no menu, the dialog class
    for (const wchar_t* c = L"Lignes à vérifier"; *c != L'\0'; ++c) t.push_back(static_cast<WORD>(*c));
    t.push_back(0);
    const INT_PTR answer =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner,
                                  &ReviewDialog::Procedure, reinterpret_cast<LPARAM>(this));
    return answer == IDOK;
  }

private:
  static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
      reinterpret_cast<ReviewDialog*>(lparam)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<ReviewDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->Handle(message, wparam, lparam) : FALSE;
  }

  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_INITDIALOG:
        dpi_ = DpiOf(hwnd_);
        font_ = GuiFont(dpi_);
        // The dialog places its controls itself, at any scale: the dialog manager's own rescaling, made
        // for templates, is turned off.
        if (static const auto behavior = User32<DpiChangeBehaviorFn>("SetDialogDpiChangeBehavior"); behavior != nullptr)
          behavior(hwnd_, kDialogDisableAll, kDialogDisableAll);
        CreateControls();
        Fill();
        SizeToContent(::GetWindow(hwnd_, GW_OWNER));
        Say(choices_.Summary());
        // The keyboard starts on the first line.
        ::SetFocus(list_);
        if (!choices_.Items().empty()) SetState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return FALSE;
      case WM_COMMAND:
        switch (LOWORD(wparam)) {
          case IDOK:
          case IDCANCEL: ::EndDialog(hwnd_, LOWORD(wparam)); return TRUE;
          case kSameBirthId:
            if (HIWORD(wparam) == BN_CLICKED) {
              choices_.AcceptSameBirth();
              ShowBoxes();
              Say(choices_.Summary());
            }
            return TRUE;
          default: return FALSE;
        }
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->hwndFrom != list_) return FALSE;
        if (header->code == LVN_ITEMCHANGING) {
          // A line without a proposal never gets a box, whatever the list view would make of a key.
          const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
          const bool refuse = !setting_ && BoxChanges(*change) && !choices_.Items()[static_cast<std::size_t>(change->iItem)].Acceptable;
          ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
          return TRUE;
        }
        if (header->code == LVN_ITEMCHANGED) {
          const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
          if (!setting_ && BoxChanges(*change)) BoxChanged(change->iItem, change->uNewState);
          if (FocusArrives(*change)) ShowDetail(change->iItem);
          return TRUE;
        }
        return FALSE;
      }
      case WM_SIZE: Layout(); return TRUE;
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {smallest_.cx, smallest_.cy};
        return TRUE;
      }
      case 0x02E0: {  // WM_DPICHANGED: moved to a screen of another scale
        dpi_ = HIWORD(wparam);
        if (font_ != nullptr) ::DeleteObject(font_);
        font_ = GuiFont(dpi_);
        for (HWND control : {explanation_, list_, detail_, message_, sameBirth_, save_, cancel_})
          if (control != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SetRowHeight();
        FitColumns();
        smallest_ = Smallest();
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();  // the same size at the new scale brings no WM_SIZE, yet the lines' heights changed
        return TRUE;
      }
      default: return FALSE;
    }
  }

  HWND Control(DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    const HWND h = ::CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return h;
  }

  // In the order Tab visits them: the list, the detail, then the buttons.
  void CreateControls() {
    explanation_ = Control(0, L"STATIC",
                           L"Cochez « Accepter » pour chaque compte proposé que vous avez vérifié : il complétera le "
                           L"fichier de fusion. Les autres lignes sont données pour information.",
                           SS_LEFT | SS_NOPREFIX, kExplanationId);
    list_ = Control(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, kListId);
    constexpr DWORD extended = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    SetRowHeight();
    // An edit, not a static text: Tab reaches it, so a screen reader reads it, and its text can be copied.
    detail_ = Control(WS_EX_CLIENTEDGE, L"EDIT", L"",
                      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kDetailId);
    message_ = Control(0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMessageId);
    if (choices_.WithBirthDates())
      sameBirth_ = Control(0, L"BUTTON", L"Accepter ceux de même date de &naissance", WS_TABSTOP | BS_PUSHBUTTON,
                           kSameBirthId);
    save_ = Control(0, L"BUTTON", L"&Enregistrer", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    cancel_ = Control(0, L"BUTTON", L"&Annuler", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  }

  // Rows a third of a line taller than the text, as in the Qt window: capitals' accents (É, Ï) and the
  // boxes' frames clear of the row above. A list view takes its rows' height from its small images, so
  // it is given empty ones of that height (it destroys them with itself; those of another scale here).
  void SetRowHeight() {
    const HDC dc = ::GetDC(list_);
    const HGDIOBJ before = ::SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, before);
    ::ReleaseDC(list_, dc);
    const HIMAGELIST rows = ::ImageList_Create(1, metrics.tmHeight + metrics.tmHeight / 3, ILC_COLOR32, 0, 0);
    if (rows == nullptr) return;
    const auto earlier = reinterpret_cast<HIMAGELIST>(
        ::SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows)));
    if (earlier != nullptr) ::ImageList_Destroy(earlier);
  }

  void Fill() {
    for (int c = 0; c < kColumnCount; ++c) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
      column.pszText = const_cast<wchar_t*>(kColumns[c]);
      column.cx = 0;
      column.iSubItem = c;
      ::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    setting_ = true;
    const std::vector<TReviewChoices::TItem>& items = choices_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      LVITEMW row{};
      row.mask = LVIF_TEXT;
      row.iItem = static_cast<int>(i);
      row.pszText = const_cast<wchar_t*>(L"");
      ::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
      const std::vector<std::wstring> cells = Cells(items[i]);
      for (std::size_t c = 0; c < cells.size(); ++c) {
        LVITEMW cell{};
        cell.iSubItem = static_cast<int>(c + 1);
        cell.pszText = const_cast<wchar_t*>(cells[c].c_str());
        ::SendMessageW(list_, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&cell));
      }
    }
    setting_ = false;
    ShowBoxes();
  }

  void SetState(int item, UINT state, UINT mask) {
    LVITEMW change{};
    change.state = state;
    change.stateMask = mask;
    ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
  }

  // Every box as the choices say, without taking the changes for the person's.
  void ShowBoxes() {
    const std::vector<TReviewChoices::TItem>& items = choices_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) ShowBox(static_cast<int>(i));
  }
  void ShowBox(int i) {
    const bool was = setting_;
    setting_ = true;
    SetState(i, BoxState(choices_.Items()[static_cast<std::size_t>(i)]), LVIS_STATEIMAGEMASK);
    setting_ = was;
  }

  bool FocusArrives(const NMLISTVIEW& change) const {
    return change.iItem >= 0 && static_cast<std::size_t>(change.iItem) < choices_.Items().size() &&
           (change.uChanged & LVIF_STATE) != 0 && (change.uNewState & LVIS_FOCUSED) != 0 &&
           (change.uOldState & LVIS_FOCUSED) == 0;
  }

  void ShowDetail(int i) {
    ::SetWindowTextW(detail_, Detail(choices_.Items()[static_cast<std::size_t>(i)]).c_str());
  }

  bool BoxChanges(const NMLISTVIEW& change) const {
    return change.iItem >= 0 && static_cast<std::size_t>(change.iItem) < choices_.Items().size() &&
           (change.uChanged & LVIF_STATE) != 0 && ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK) != 0;
  }

  // The person turned a box (Space or a click): the choices take it or refuse it, and the box shows
  // which.
  void BoxChanged(int i, UINT newState) {
    const TReviewChoices::TItem& item = choices_.Items()[static_cast<std::size_t>(i)];
    const bool checked = (newState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    std::optional<std::string> refused;
    if (item.Acceptable && checked != item.Accepted) refused = choices_.Toggle(static_cast<std::size_t>(i));
    ShowBox(i);
    if (refused) Say("Ligne " + item.ExportLine + " non acceptée : " + *refused);
    else Say(choices_.Summary());
  }

  void Say(const std::string& text) { ::SetWindowTextW(message_, Wide(text).c_str()); }

  // Each column as wide as its widest text or its title. The last one is measured both ways: sized to its
  // title alone, it would stretch to the list's edge instead. Some list views leave too little room
  // around a title wider than its texts: the title's width and its header's margins are counted too.
  // The reason's column then narrows to the room the list leaves it (FitReason).
  void FitColumns() {
    for (int c = 0; c < kColumnCount; ++c) {
      const int title = static_cast<int>(::SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(kColumns[c]))) +
                        Scaled(kTitleMargins, dpi_);
      int widest = title;
      for (const LPARAM how : {LPARAM(LVSCW_AUTOSIZE), LPARAM(LVSCW_AUTOSIZE_USEHEADER)}) {
        ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), how);
        widest = std::max(widest, static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)));
      }
      ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), widest);
      fitted_[static_cast<std::size_t>(c)] = widest;
      if (c == kReasonColumn) reasonTitle_ = title;
    }
  }

  // The columns [from, to) as wide as their texts.
  int FittedWidth(int from, int to) const {
    int width = 0;
    for (int c = from; c < to; ++c) width += fitted_[static_cast<std::size_t>(c)];
    return width;
  }

  // The reason's column in a list `room` pixels wide inside: its texts' width, or what the columns before
  // it leave, so that the reason shows without scrolling sideways, elided (the detail has it whole);
  // never narrower than its title.
  int ReasonWidth(int room) const {
    return std::max(reasonTitle_, std::min(room - FittedWidth(0, kReasonColumn), fitted_[kReasonColumn]));
  }

  // The reason's column to the list's room, at its size now. Twice at most: the column's width can bring or
  // take away the list's scroll bars, and so change the room.
  void FitReason() {
    if (reasonTitle_ == 0) return;  // not measured yet
    for (int pass = 0; pass < 2; ++pass) {
      RECT inside{};
      ::GetClientRect(list_, &inside);
      const int width = ReasonWidth(inside.right);
      if (width == static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, kReasonColumn, 0))) return;
      ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, kReasonColumn, width);
    }
  }

  SIZE TextSize(HWND control, const std::wstring& text, int width) const {
    HDC dc = ::GetDC(control);
    const HGDIOBJ before = ::SelectObject(dc, font_);
    RECT r{0, 0, width, 0};
    const UINT wrap = width > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | wrap);
    ::SelectObject(dc, before);
    ::ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
  }

  std::wstring TextOf(HWND control) const {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  int ButtonWidth(HWND button) const {
    if (button == nullptr) return 0;
    std::wstring text = TextOf(button);
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    return std::max(Scaled(kButtonWidth, dpi_), static_cast<int>(TextSize(button, text, 0).cx) + Scaled(kButtonPadding, dpi_));
  }

  // The buttons side by side, with the gaps between them.
  int ButtonsWidth() const {
    int width = ButtonWidth(save_) + Scaled(kGap, dpi_) + ButtonWidth(cancel_);
    if (sameBirth_ != nullptr) width += ButtonWidth(sameBirth_) + Scaled(3 * kGap, dpi_);
    return width;
  }

  int LineHeight() const { return TextSize(message_, L"Ag", 0).cy; }

  int DetailHeight() const { return kDetailLines * LineHeight() + 2 * Metric(SM_CYEDGE, dpi_) + Scaled(4, dpi_); }

  // The smallest frame that keeps every control usable: the buttons in a row, a few lines of the list, the
  // detail.
  SIZE Smallest() const {
    const int margin = Scaled(kMargin, dpi_), gap = Scaled(kGap, dpi_);
    const SIZE client{ButtonsWidth() + 2 * margin,
                      2 * margin + 4 * gap + 3 * LineHeight() + Scaled(100, dpi_) + DetailHeight() + 2 * LineHeight() +
                          Scaled(kButtonHeight, dpi_)};
    return OuterSize(client, dpi_);
  }

  // The list as wide as its columns up to the reason's and as high as its lines need, within the screen's
  // work area; past that the reason's column narrows, and the list scrolls sideways to the birth dates
  // and the motif, which the detail shows too. Centred over the owner.
  void SizeToContent(HWND owner) {
    FitColumns();
    const int margin = Scaled(kMargin, dpi_), gap = Scaled(kGap, dpi_);
    // Laid out once at some size, so that the header and the lines have their heights.
    ::MoveWindow(list_, 0, 0, Scaled(600, dpi_), Scaled(400, dpi_), FALSE);
    RECT headerRect{};
    ::GetWindowRect(reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0)), &headerRect);
    const int headerHeight = headerRect.bottom - headerRect.top;
    RECT line{LVIR_BOUNDS, 0, 0, 0};
    int lineHeight = LineHeight() + Scaled(4, dpi_);
    if (!choices_.Items().empty() && ::SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line)))
      lineHeight = line.bottom - line.top;
    const int count = static_cast<int>(choices_.Items().size());
    const int rows = std::clamp(count, kFewestRows, kMostRows);
    const int edges = 2 * Metric(SM_CXEDGE, dpi_);
    const int scrollBar = count > rows ? Metric(SM_CXVSCROLL, dpi_) : 0;

    HMONITOR monitor = ::MonitorFromWindow(owner != nullptr ? owner : hwnd_, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    const RECT work = info.rcWork;
    const SIZE frame = OuterSize({0, 0}, dpi_);
    const int widest = work.right - work.left - frame.cx, highest = work.bottom - work.top - frame.cy;

    const int listWidth = FittedWidth(0, kReasonColumn + 1) + edges + scrollBar;
    const int clientWidth = std::min(widest, std::max(listWidth, ButtonsWidth()) + 2 * margin);
    const int room = clientWidth - 2 * margin - edges - scrollBar;
    int listHeight = headerHeight + rows * lineHeight + edges;
    if (FittedWidth(0, kReasonColumn) + ReasonWidth(room) + FittedWidth(kReasonColumn + 1, kColumnCount) > room)
      listHeight += Metric(SM_CYHSCROLL, dpi_);  // the list then scrolls sideways too
    const int textWidth = clientWidth - 2 * margin;
    const int explanation = TextSize(explanation_, TextOf(explanation_), textWidth).cy;
    const int clientHeight = std::min(highest, margin + explanation + gap + listHeight + gap + DetailHeight() + gap +
                                                   2 * LineHeight() + gap + Scaled(kButtonHeight, dpi_) + margin);

    smallest_ = Smallest();
    const SIZE outer = OuterSize({clientWidth, clientHeight}, dpi_);
    RECT around = work;
    if (owner != nullptr) ::GetWindowRect(owner, &around);
    int left = (around.left + around.right - outer.cx) / 2, top = (around.top + around.bottom - outer.cy) / 2;
    const int workLeft = work.left, workTop = work.top, outerWidth = outer.cx, outerHeight = outer.cy;
    left = std::clamp(left, workLeft, std::max(workLeft, static_cast<int>(work.right) - outerWidth));
    top = std::clamp(top, workTop, std::max(workTop, static_cast<int>(work.bottom) - outerHeight));
    ::SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
  }

  // The controls follow the dialog's size: the text on top, the buttons along the bottom, the message
  // line above them, the detail above it, the list taking the rest.
  void Layout() {
    if (list_ == nullptr) return;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int margin = Scaled(kMargin, dpi_), gap = Scaled(kGap, dpi_), buttonHeight = Scaled(kButtonHeight, dpi_);
    const int width = std::max(0, static_cast<int>(client.right) - 2 * margin);
    const int explanation = TextSize(explanation_, TextOf(explanation_), width).cy;
    const int buttonsTop = client.bottom - margin - buttonHeight;
    const int messageHeight = 2 * LineHeight();
    const int messageTop = buttonsTop - gap - messageHeight;
    const int detailTop = messageTop - gap - DetailHeight();
    const int listTop = margin + explanation + gap;

    HDWP moves = ::BeginDeferWindowPos(7);
    const auto place = [&moves](HWND h, int x, int y, int w, int hgt) {
      if (h != nullptr && moves != nullptr)
        moves = ::DeferWindowPos(moves, h, nullptr, x, y, std::max(0, w), std::max(0, hgt), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(explanation_, margin, margin, width, explanation);
    place(list_, margin, listTop, width, detailTop - gap - listTop);
    place(detail_, margin, detailTop, width, DetailHeight());
    place(message_, margin, messageTop, width, messageHeight);
    if (sameBirth_ != nullptr) place(sameBirth_, margin, buttonsTop, ButtonWidth(sameBirth_), buttonHeight);
    const int cancelWidth = ButtonWidth(cancel_), saveWidth = ButtonWidth(save_);
    place(cancel_, client.right - margin - cancelWidth, buttonsTop, cancelWidth, buttonHeight);
    place(save_, client.right - margin - cancelWidth - gap - saveWidth, buttonsTop, saveWidth, buttonHeight);
    if (moves != nullptr) ::EndDeferWindowPos(moves);
    FitReason();
    ::InvalidateRect(hwnd_, nullptr, TRUE);
  }

  TReviewChoices& choices_;
  HWND hwnd_ = nullptr, explanation_ = nullptr, list_ = nullptr, detail_ = nullptr, message_ = nullptr;
  HWND sameBirth_ = nullptr, save_ = nullptr, cancel_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  SIZE smallest_{};
  std::array<int, kColumnCount> fitted_{};  // each column's width for its texts (FitColumns)
  int reasonTitle_ = 0;                     // the reason column's width for its title
  bool setting_ = false;  // the boxes are being set from the choices, not by the person
};

}  // namespace

bool RunReviewDialog(HWND owner, TReviewChoices& choices) {
  ReviewDialog dialog(choices);
  return dialog.Run(owner);
}

}  // namespace jumelor
