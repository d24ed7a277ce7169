/*
 * Scales 96-dpi pixel sizes by the toolkit's font resolution.
 */
#include "finder/fontdpi.h"

#include <wx/math.h>

#include <algorithm>

#include "finder/gtkcalls.h"

double FontDpi() {
    const double dpi = gtkcalls::FontResolution();
    // Without a screen the resolution is -1, hence 96.
    return dpi > 0 ? dpi : 96.0;
}

wxSize FromDpi96(const wxSize& size) {
    // 144 dpi gives 1.5.
    const double scale = std::max(1.0, FontDpi() / 96.0);
    return wxSize(wxRound(size.x * scale), wxRound(size.y * scale));
}
