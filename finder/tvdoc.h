// The document of the file finder: it holds no data.
#pragma once

#include <wx/docview.h>

class CTvDoc : public wxDocument {
public:
    CTvDoc() = default;
    ~CTvDoc() override = default;

    /// Only the base step: empties the document and clears its modified flag.
    bool OnNewDocument() override;

private:
    void OnFileClose(wxCommandEvent& event);
    void OnFileSave(wxCommandEvent& event);
    void OnFileSaveAs(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CTvDoc);
    wxDECLARE_EVENT_TABLE();
};
