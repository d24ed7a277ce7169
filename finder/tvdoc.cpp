#include "finder/tvdoc.h"

#include "finder/resource.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTvDoc, wxDocument);

// clang-format off
wxBEGIN_EVENT_TABLE(CTvDoc, wxDocument)
    // The document's base commands: close, save, save as.
    EVT_MENU(ID_FILE_CLOSE, CTvDoc::OnFileClose)
    EVT_MENU(ID_FILE_SAVE, CTvDoc::OnFileSave)
    EVT_MENU(ID_FILE_SAVE_AS, CTvDoc::OnFileSaveAs)
wxEND_EVENT_TABLE()
// clang-format on

bool CTvDoc::OnNewDocument() { return wxDocument::OnNewDocument(); }

// The document holds nothing to save, and saving must never empty or replace a
// file that the user chose: these commands are left without effect.
void CTvDoc::OnFileClose(wxCommandEvent&) {}
void CTvDoc::OnFileSave(wxCommandEvent&) {}
void CTvDoc::OnFileSaveAs(wxCommandEvent&) {}
