// tv_icons OUTDIR SIZE...: writes the program icon as OUTDIR/NxN/apps/tv.png for
// each size, from the 32 x 32 picture in the resources. Size 32 is that
// picture itself; whole multiples of it keep its pixels sharp, other sizes are
// resampled.
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tv.xpm"

namespace {

constexpr int kOriginal = 32;

wxImage IconOfSize(const wxImage& original, int size) {
    if (size == kOriginal) return original;
    const bool wholeMultiple = size % kOriginal == 0;
    return original.Scale(size, size,
                          wholeMultiple ? wxIMAGE_QUALITY_NEAREST : wxIMAGE_QUALITY_HIGH);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tv_icons OUTDIR SIZE...\n");
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk()) {
        std::fprintf(stderr, "tv_icons: cannot start the toolkit's base library\n");
        return 1;
    }
    wxImage::AddHandler(new wxPNGHandler);

    wxImage original(tv_xpm);
    if (!original.IsOk() || original.GetWidth() != kOriginal) {
        std::fprintf(stderr, "tv_icons: the icon picture cannot be read\n");
        return 1;
    }
    // The transparent colour becomes an alpha channel, so resampling blends
    // edges with transparency; transparent pixels are black like the outline.
    original.InitAlpha();
    unsigned char* rgb = original.GetData();
    const unsigned char* alpha = original.GetAlpha();
    for (int i = 0; i < kOriginal * kOriginal; ++i) {
        if (alpha[i] == 0) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 0;
    }

    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "tv_icons: no icon of size %s\n", argv[i]);
            return 2;
        }
        const wxString dir = wxString::Format("%s/%dx%d/apps", argv[1], size, size);
        if (!wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) ||
            !IconOfSize(original, size).SaveFile(dir + "/tv.png", wxBITMAP_TYPE_PNG)) {
            std::fprintf(stderr, "tv_icons: cannot write %s/tv.png\n", dir.utf8_str().data());
            return 1;
        }
    }
    return 0;
}
