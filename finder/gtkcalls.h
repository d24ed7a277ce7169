// The few services of the toolkit's own widget library (GTK, GDK, ATK, GLib)
// that wxWidgets does not offer, in one place: the font resolution and the
// pointer of the display, what screen readers read (names, roles,
// descriptions, the items of a list the program draws itself), the letters of
// menu items, the X window of a top-level window, the desktop's launcher, the
// back end chosen at start and the text view's buffer.
//
// The windows go below wxWidgets only here, and only because wxWidgets has no
// call for these: everything else goes through wxWidgets. The header names
// none of the library's own headers, so the rest of the windows build against
// wxWidgets alone; the library's calls are typed by its own headers in
// gtkcalls.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTextBuffer GtkTextBuffer;

namespace gtkcalls {

/// Before the toolkit starts: the display back ends it may use, in order
/// ("x11,*": X11 where an X server is at hand, else any other).
void AllowBackends(const char* backends);

/// True when the default display offers a pointer (an input seat with one):
/// the toolkit's modal dialogs let go of it as they open.
bool DisplayHasPointer();

/// The resolution the toolkit draws fonts at on the default screen, in dots
/// per inch; -1 when none is set or there is no screen.
double FontResolution();

/// Gives the accessibility object of `widget` the name a screen reader speaks.
void SetAccessibleName(GtkWidget* widget, const char* utf8);

/// What a screen reader announces a window or control as.
enum class Role {
    kAlert,     ///< a message box: read out as it opens
    kDialog,    ///< a dialog window
    kComboBox,  ///< a field with a drop-down list
};
/// Gives the accessibility object of `widget` the role `role`.
void SetAccessibleRole(GtkWidget* widget, Role role);
/// The role of the accessibility object of `widget` as AT-SPI names it
/// ("alert", "dialog", "combo box", ...; "" for none).
std::string AccessibleRoleName(GtkWidget* widget);

/// The items of a list the program draws itself, as a screen reader reads
/// them.
class ItemSource {
public:
    virtual ~ItemSource() = default;
    virtual int Count() const = 0;
    /// Item `index` (0 first) as UTF-8.
    virtual std::string Text(int index) const = 0;
    /// The selected item, -1 for none.
    virtual int Selected() const = 0;
    /// True while the list is on the screen.
    virtual bool Showing() const = 0;
};
/// A widget that shows nothing and whose accessibility object is a list
/// named `name` with the items of `source` (read when asked, so they follow
/// the list as it changes). The widget keeps `source` while it lives, and
/// comes with a floating reference (its container takes it).
GtkWidget* NewItemListWidget(std::unique_ptr<ItemSource> source, const char* name);
/// Tells a screen reader what changed in the list of `widget` (made by
/// NewItemListWidget) since it was last told: items added, removed or
/// renamed, the selection, and whether the list is on the screen.
void ItemListChanged(GtkWidget* widget);

/// Sets the tooltip of `widget` and the description of its accessibility
/// object, which a screen reader speaks after the name.
void SetTooltipAndDescription(GtkWidget* widget, const char* utf8);

/// The description of the accessibility object of `widget` ("" for none).
std::string AccessibleDescription(GtkWidget* widget);

/// The key (a lower-case letter's code for a letter) that picks the menu item
/// `item` while its menu is open, and whether its label underlines that
/// letter; 0 when it has none.
unsigned MenuItemMnemonic(GtkWidget* item);

/// Makes the items of the open menu `menu` (a GtkMenu) answer their underlined
/// letters and show the underlines, as the menu bar's titles do: also when
/// the menu was opened from the keyboard and no item is selected yet (F10,
/// Right), where the toolkit would offer the letter to the menu bar alone.
void AnswerMnemonics(GtkWidget* menu);

/// The X window of a realised top-level widget; 0 when it has none or does
/// not stand on an X server.
unsigned long X11WindowOf(GtkWidget* widget);

/// True when `widget` has the keyboard focus of its window.
bool HasFocus(GtkWidget* widget);

/// Called from the event loop when a program a launch started ends with a
/// failure within kEndedAtOnceSeconds of its start, so it never came up (a
/// terminal that cannot open, a program that cannot run); `why` tells how it
/// ended.
using EndedAtOnce = std::function<void(const std::string& why)>;
inline constexpr int kEndedAtOnceSeconds = 10;

/// Opens `uri` with the desktop's default application for its type, with the
/// toolkit's launch context (display and start-up notice). False, with the
/// launcher library's reason in `error`, when no program was started; when one
/// was, `endedAtOnce` hears of it if it fails at once.
bool LaunchDefaultForUri(const std::string& uri, std::string& error, EndedAtOnce endedAtOnce);

/// The text buffer of a multi-line text view, none for any other widget.
GtkTextBuffer* TextBufferOf(GtkWidget* widget);
/// Holds (or lets run again) every handler of the buffer's signals that was
/// connected with `data`.
void BlockHandlers(GtkTextBuffer* buffer, void* data);
void UnblockHandlers(GtkTextBuffer* buffer, void* data);
/// Inserts `size` bytes of UTF-8 at the buffer's cursor.
void InsertAtCursor(GtkTextBuffer* buffer, const char* utf8, int size);

}  // namespace gtkcalls
