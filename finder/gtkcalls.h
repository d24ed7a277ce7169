// The few services of the toolkit's own widget library (GTK, GDK, ATK, GLib)
// that wxWidgets does not offer, in one place: the font resolution, the names
// screen readers speak, the X window of a top-level window, the desktop's
// launcher, the back end chosen at start and the text view's buffer.
//
// The windows go below wxWidgets only here, and only because wxWidgets has no
// call for these: everything else goes through wxWidgets. The header names
// none of the library's own headers, so the rest of the windows build against
// wxWidgets alone; the library's calls are typed by its own headers in
// gtkcalls.cpp.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTextBuffer GtkTextBuffer;

namespace gtkcalls {

/// Before the toolkit starts: the display back ends it may use, in order
/// ("x11,*": X11 where an X server is at hand, else any other).
void AllowBackends(const char* backends);

/// The resolution the toolkit draws fonts at on the default screen, in dots
/// per inch; -1 when none is set or there is no screen.
double FontResolution();

/// Gives the accessibility object of `widget` the name a screen reader speaks.
void SetAccessibleName(GtkWidget* widget, const char* utf8);

/// The X window of a realised top-level widget; 0 when it has none or does
/// not stand on an X server.
unsigned long X11WindowOf(GtkWidget* widget);

/// True when `widget` has the keyboard focus of its window.
bool HasFocus(GtkWidget* widget);

/// Opens `uri` with the desktop's default application for its type, with the
/// toolkit's launch context (display and start-up notice). False, with the
/// launcher library's reason in `error`, when no program was started.
bool LaunchDefaultForUri(const std::string& uri, std::string& error);

/// The text buffer of a multi-line text view, none for any other widget.
GtkTextBuffer* TextBufferOf(GtkWidget* widget);
/// Holds (or lets run again) every handler of the buffer's signals that was
/// connected with `data`.
void BlockHandlers(GtkTextBuffer* buffer, void* data);
void UnblockHandlers(GtkTextBuffer* buffer, void* data);
/// Inserts `size` bytes of UTF-8 at the buffer's cursor.
void InsertAtCursor(GtkTextBuffer* buffer, const char* utf8, int size);

}  // namespace gtkcalls
