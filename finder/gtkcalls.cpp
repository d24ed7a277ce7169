#include "finder/gtkcalls.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace gtkcalls {

void AllowBackends(const char* backends) { gdk_set_allowed_backends(backends); }

double FontResolution() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen ? gdk_screen_get_resolution(screen) : -1;
}

void SetAccessibleName(GtkWidget* widget, const char* utf8) {
    if (!widget) return;
    if (AtkObject* object = gtk_widget_get_accessible(widget)) atk_object_set_name(object, utf8);
}

unsigned long X11WindowOf(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_window_get_xid(window);
#else
    (void)widget;
#endif
    return 0;
}

bool HasFocus(GtkWidget* widget) { return widget && gtk_widget_has_focus(widget); }

// The library finds the program for the file's type and starts it; the
// launch context tells the desktop which display and which start-up the
// program belongs to. What the program does once started is its own affair.
bool LaunchDefaultForUri(const std::string& uri, std::string& error) {
    GdkDisplay* display = gdk_display_get_default();
    GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
    GError* failure = nullptr;
    const bool started = g_app_info_launch_default_for_uri(
        uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, &failure);
    if (context) g_object_unref(context);
    if (started) return true;
    error = failure && failure->message ? failure->message : "The launch failed.";
    if (failure) g_error_free(failure);
    return false;
}

GtkTextBuffer* TextBufferOf(GtkWidget* widget) {
    return widget && GTK_IS_TEXT_VIEW(widget) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget))
                                              : nullptr;
}

void BlockHandlers(GtkTextBuffer* buffer, void* data) {
    g_signal_handlers_block_matched(buffer, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
}

void UnblockHandlers(GtkTextBuffer* buffer, void* data) {
    g_signal_handlers_unblock_matched(buffer, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
}

void InsertAtCursor(GtkTextBuffer* buffer, const char* utf8, int size) {
    gtk_text_buffer_insert_at_cursor(buffer, utf8, size);
}

}  // namespace gtkcalls
