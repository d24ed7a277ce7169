#include "finder/mainfrm.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "finder/core/settings.h"
#include "finder/dialoglook.h"
#include "finder/dialogtemplate.h"
#include "finder/fontdpi.h"
#include "finder/gtkcalls.h"
#include "finder/resource.h"
#include "finder/resources/tv.xpm"
#include "finder/screenplace.h"

// clang-format off
const AccelEntry kAccelerators[13] = {
    {wxACCEL_CTRL, 'N', ID_FILE_NEW},
    {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
    {wxACCEL_CTRL, 'S', ID_FILE_SAVE},
    {wxACCEL_CTRL, 'Z', ID_EDIT_UNDO},
    {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
    {wxACCEL_CTRL, 'X', ID_EDIT_CUT},
    {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},
    {wxACCEL_CTRL, 'C', ID_EDIT_COPY},
    {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
    {wxACCEL_CTRL, 'V', ID_EDIT_PASTE},
    {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
    {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
    {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
};
// clang-format on

// The frame's size at 96 dpi; it grows with the font so that the menu bar
// and the form stay whole.
const wxSize kStartSize(200, 95);

CMainFrame::CMainFrame(wxDocManager* manager) {
    long style = 0;
    PreCreateWindow(style);
    LoadWindowResources();
    // The form's dialog units are measured in the frame's font.
    SetFont(DialogFont());
    if (!Create(manager, nullptr, wxID_ANY, IDS_DOCUMENT, wxPoint(0, 0), FromDpi96(kStartSize),
                style))
        return;
    SetIcon(wxIcon(tv_xpm));
    SetMenuBar(wxXmlResource::Get()->LoadMenuBar(this, "menu2"));
    if (wxMenuBar* menu = GetMenuBar()) {
        for (size_t i = 0; i < menu->GetMenuCount(); ++i)
            gtkcalls::AnswerMnemonics(menu->GetMenu(i)->m_menu);
    }

    wxAcceleratorEntry entries[13];
    for (int i = 0; i < 13; ++i)
        entries[i].Set(kAccelerators[i].flags, kAccelerators[i].key, kAccelerators[i].command);
    SetAcceleratorTable(wxAcceleratorTable(13, entries));

    m_placementTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HoldPlacement(); });
    m_created = OnCreate() == 0;
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::PreCreateWindow(long& style) {
    // WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX: a top-level window still gets
    // its caption, and the system menu brings the close box.
    style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX;
    return true;
}

int CMainFrame::OnCreate() {
    m_canStayOnTop =
        wxGetDisplayInfo().type != wxDisplayWayland && screenplace::WindowManagerKeepsAbove();
    int value = ReadAlwaysOnTop();
    if (g_settingsFile.Failed()) return -1;
    // A missing file (-1) and an empty file (1) both mean on top.
    const bool onTop = value != 0;
    if (wxMenuBar* menu = GetMenuBar()) {
        menu->Check(ID_ALWAYS_ON_TOP, onTop);
        if (!CanStayOnTop()) {
            menu->Enable(ID_ALWAYS_ON_TOP, false);
            menu->SetHelpString(ID_ALWAYS_ON_TOP, IDS_DESKTOP_DECIDES_ON_TOP);
            // The frame has no status bar for the prompt: the reason is the
            // item's tooltip and what a screen reader says of it.
            if (wxMenuItem* item = menu->FindItem(ID_ALWAYS_ON_TOP)) {
                gtkcalls::SetTooltipAndDescription(item->GetMenuItem(), IDS_DESKTOP_DECIDES_ON_TOP);
            }
        }
    }
    SetWindowStyleFlag(onTop ? GetWindowStyleFlag() | wxSTAY_ON_TOP
                             : GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
    // The place and size hold from here on (DoSetSize).
    m_placing = true;
    m_placementClock.Start();
    SetSize(wxRect(wxPoint(0, 0), FromDpi96(kStartSize)));
    Show();
    if (!onTop) Raise();
    m_placementTimer.Start(50);
    HoldPlacement();
    return 0;
}

void CMainFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxDocParentFrame::DoSetSize(x, y, width, height, sizeFlags);
    if (!m_correcting) m_placement = wxRect(GetPosition(), GetSize());
}

void CMainFrame::HoldPlacement() {
    if (!m_placing) return;
    if (m_placementClock.Time() > 10000) return EndPlacement();
    std::optional<screenplace::Placement> screen = screenplace::Query(*this);
    if (!screen) return EndPlacement();  // no X server: the toolkit's place stands
    // Until the window manager has framed the window, its place and size are
    // not yet its own.
    if (!screen->mapped || !screen->framed) return;
    if (screen->outer == m_placement) return EndPlacement();
    // Asked once for each thing the screen shows: the window manager answers
    // in its own time.
    if (screen->outer == m_placementAsked) return;
    m_placementAsked = screen->outer;
    m_correcting = true;
    if (screen->outer.GetSize() != m_placement.GetSize()) {
        if (GetSize() != m_placement.GetSize()) {
            SetSize(m_placement.GetSize());
        } else {
            // The toolkit believes the size it asked for: the client window
            // is given the size that the frame around it makes right.
            SetClientSize(GetClientSize() + m_placement.GetSize() - screen->outer.GetSize());
        }
    }
    if (screen->outer.GetPosition() != m_placement.GetPosition()) {
        if (GetPosition() != m_placement.GetPosition()) {
            Move(m_placement.GetPosition());
        } else {
            screenplace::MoveFrameTo(*this, m_placement.GetPosition());
        }
    }
    m_correcting = false;
}

void CMainFrame::EndPlacement() {
    m_placing = false;
    m_placementTimer.Stop();
}

void CMainFrame::WaitUntilPlaced(long ms) {
    wxStopWatch clock;
    while (m_placing && clock.Time() < ms) {
        wxTheApp->Yield(true);
        HoldPlacement();
        wxMilliSleep(10);
    }
}

int CMainFrame::GetAlwaysOnTopState() const {
    wxMenuBar* menu = GetMenuBar();
    if (!menu || !menu->FindItem(ID_ALWAYS_ON_TOP)) return -1;
    return menu->IsChecked(ID_ALWAYS_ON_TOP) ? kMenuItemChecked : 0;
}
