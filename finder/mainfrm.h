// The main frame: a small fixed-size window with the menu, the accelerator
// table and the form view, optionally above all other windows.
#pragma once

#include <wx/docview.h>

class CMainFrame : public wxDocParentFrame {
public:
    /// Creates the frame (style from PreCreateWindow), then runs OnCreate.
    explicit CMainFrame(wxDocManager* manager);
    ~CMainFrame() override;

    /// False when OnCreate failed; the caller then destroys the frame.
    bool IsCreated() const { return m_created; }

    /// The frame's style: border, system menu and minimize box only, so no
    /// sizing border, no maximize box and never a document name in the caption.
    bool PreCreateWindow(long& style);

    /// Places the frame at 0,0 with 200 x 95 pixels, above all other windows
    /// unless the settings file says 0, and sets the "Always on Top" check mark
    /// to match. 0, or -1 when the settings file could not be read.
    int OnCreate();

    /// The check mark of "Always on Top" as a menu state: 0 none, 8 checked,
    /// -1 when the menu has no such item.
    int GetAlwaysOnTopState() const;

private:
    bool m_created = false;
};
