// The font's resolution, and pixel sizes that grow with it.
#pragma once

#include <wx/gdicmn.h>

/// The resolution the toolkit draws fonts at, in dots per inch: 96 unless the
/// desktop asks for larger text (Xft.dpi, GDK_DPI_SCALE).
double FontDpi();
/// A size in pixels at 96 dpi as it is at the font's resolution: it grows as
/// dialog units grow with the font, and never shrinks below the size given.
wxSize FromDpi96(const wxSize& size);
