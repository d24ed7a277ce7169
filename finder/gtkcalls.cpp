#include "finder/gtkcalls.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <vector>

namespace gtkcalls {

namespace {

// The list's widget: no window, nothing drawn, and an accessibility object of
// the type below. Its instance keeps the source of the items.
struct ItemListWidget {
    GtkWidget parent;
    const ItemSource* source;
};

// The list as a screen reader sees it: a list with one child per item, made
// when first asked for and kept (a screen reader holds on to what it was given).
struct ItemListAccessible {
    GtkWidgetAccessible parent;
    std::vector<AtkObject*>* items;
};

// One item: its place in the list; its text and state are read when asked.
struct ItemAccessible {
    AtkObject parent;
    int index;
};

GType ItemListAccessibleType();
GType ItemAccessibleType();

const ItemSource* SourceOf(AtkObject* list) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(list));
    return widget ? reinterpret_cast<ItemListWidget*>(widget)->source : nullptr;
}

gpointer g_itemListAccessibleParent = nullptr;

gint ItemListCount(AtkObject* list) {
    const ItemSource* source = SourceOf(list);
    return source ? source->Count() : 0;
}

AtkObject* ItemListChild(AtkObject* list, gint index) {
    if (index < 0 || index >= ItemListCount(list)) return nullptr;
    auto& items = *reinterpret_cast<ItemListAccessible*>(list)->items;
    if (items.size() <= static_cast<size_t>(index)) items.resize(index + 1, nullptr);
    if (!items[index]) {
        AtkObject* item = ATK_OBJECT(g_object_new(ItemAccessibleType(), nullptr));
        reinterpret_cast<ItemAccessible*>(item)->index = index;
        atk_object_set_role(item, ATK_ROLE_LIST_ITEM);
        atk_object_set_parent(item, list);
        items[index] = item;
    }
    return ATK_OBJECT(g_object_ref(items[index]));
}

void ItemListFinalize(GObject* object) {
    auto* list = reinterpret_cast<ItemListAccessible*>(object);
    for (AtkObject* item : *list->items) {
        if (item) g_object_unref(item);
    }
    delete list->items;
    G_OBJECT_CLASS(g_itemListAccessibleParent)->finalize(object);
}

void ItemListAccessibleInit(GTypeInstance* instance, gpointer) {
    reinterpret_cast<ItemListAccessible*>(instance)->items = new std::vector<AtkObject*>;
}

void ItemListAccessibleClassInit(gpointer klass, gpointer) {
    g_itemListAccessibleParent = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ItemListFinalize;
    ATK_OBJECT_CLASS(klass)->get_n_children = ItemListCount;
    ATK_OBJECT_CLASS(klass)->ref_child = ItemListChild;
}

GType ItemListAccessibleType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET_ACCESSIBLE, "TvItemListAccessible", sizeof(GtkWidgetAccessibleClass),
        ItemListAccessibleClassInit, sizeof(ItemListAccessible), ItemListAccessibleInit,
        GTypeFlags(0));
    return type;
}

const ItemSource* ItemSourceOf(AtkObject* item) {
    AtkObject* list = atk_object_get_parent(item);
    return list ? SourceOf(list) : nullptr;
}

const gchar* ItemName(AtkObject* item) {
    const ItemSource* source = ItemSourceOf(item);
    const int index = reinterpret_cast<ItemAccessible*>(item)->index;
    if (!source || index >= source->Count()) return "";
    // The name lives as long as the item, as the toolkit's names do.
    std::string text = source->Text(index);
    g_object_set_data_full(G_OBJECT(item), "tv-item-text", g_strdup(text.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(item), "tv-item-text"));
}

gint ItemIndex(AtkObject* item) { return reinterpret_cast<ItemAccessible*>(item)->index; }

AtkStateSet* ItemStates(AtkObject* item) {
    AtkStateSet* states = atk_state_set_new();
    const ItemSource* source = ItemSourceOf(item);
    const int index = reinterpret_cast<ItemAccessible*>(item)->index;
    if (!source || index >= source->Count()) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SELECTABLE, ATK_STATE_VISIBLE}) {
        atk_state_set_add_state(states, state);
    }
    if (source->Showing()) atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (source->Selected() == index) atk_state_set_add_state(states, ATK_STATE_SELECTED);
    return states;
}

void ItemAccessibleClassInit(gpointer klass, gpointer) {
    ATK_OBJECT_CLASS(klass)->get_name = ItemName;
    ATK_OBJECT_CLASS(klass)->get_index_in_parent = ItemIndex;
    ATK_OBJECT_CLASS(klass)->ref_state_set = ItemStates;
}

GType ItemAccessibleType() {
    static const GType type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "TvItemAccessible", sizeof(AtkObjectClass), ItemAccessibleClassInit,
        sizeof(ItemAccessible), nullptr, GTypeFlags(0));
    return type;
}

gpointer g_itemListWidgetParent = nullptr;

void ItemListWidgetFinalize(GObject* object) {
    delete reinterpret_cast<ItemListWidget*>(object)->source;
    G_OBJECT_CLASS(g_itemListWidgetParent)->finalize(object);
}

void ItemListWidgetInit(GTypeInstance* instance, gpointer) {
    gtk_widget_set_has_window(GTK_WIDGET(instance), FALSE);
    gtk_widget_set_can_focus(GTK_WIDGET(instance), FALSE);
}

void ItemListWidgetClassInit(gpointer klass, gpointer) {
    g_itemListWidgetParent = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ItemListWidgetFinalize;
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), ItemListAccessibleType());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_LIST);
}

GType ItemListWidgetType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET, "TvItemList", sizeof(GtkWidgetClass), ItemListWidgetClassInit,
        sizeof(ItemListWidget), ItemListWidgetInit, GTypeFlags(0));
    return type;
}

}  // namespace

GtkWidget* NewItemListWidget(std::unique_ptr<ItemSource> source, const char* name) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(ItemListWidgetType(), nullptr));
    reinterpret_cast<ItemListWidget*>(widget)->source = source.release();
    if (AtkObject* object = gtk_widget_get_accessible(widget)) atk_object_set_name(object, name);
    return widget;
}

void AllowBackends(const char* backends) { gdk_set_allowed_backends(backends); }

bool DisplayHasPointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat && gdk_seat_get_pointer(seat);
}

double FontResolution() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen ? gdk_screen_get_resolution(screen) : -1;
}

void SetAccessibleName(GtkWidget* widget, const char* utf8) {
    if (!widget) return;
    if (AtkObject* object = gtk_widget_get_accessible(widget)) atk_object_set_name(object, utf8);
}

void SetAccessibleRole(GtkWidget* widget, Role role) {
    AtkObject* object = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (!object) return;
    switch (role) {
        case Role::kAlert:
            atk_object_set_role(object, ATK_ROLE_ALERT);
            break;
        case Role::kDialog:
            atk_object_set_role(object, ATK_ROLE_DIALOG);
            break;
        case Role::kComboBox:
            atk_object_set_role(object, ATK_ROLE_COMBO_BOX);
            break;
    }
}

std::string AccessibleRoleName(GtkWidget* widget) {
    AtkObject* object = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* name = object ? atk_role_get_name(atk_object_get_role(object)) : nullptr;
    return name ? name : "";
}

void SetTooltipAndDescription(GtkWidget* widget, const char* utf8) {
    if (!widget) return;
    gtk_widget_set_tooltip_text(widget, utf8);
    if (AtkObject* object = gtk_widget_get_accessible(widget))
        atk_object_set_description(object, utf8);
}

std::string AccessibleDescription(GtkWidget* widget) {
    AtkObject* object = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* text = object ? atk_object_get_description(object) : nullptr;
    return text ? text : "";
}

unsigned MenuItemMnemonic(GtkWidget* item) {
    GtkWidget* label = item && GTK_IS_BIN(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
    if (!label || !GTK_IS_LABEL(label) || !gtk_label_get_use_underline(GTK_LABEL(label))) return 0;
    const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(label));
    return key == GDK_KEY_VoidSymbol ? 0 : gdk_keyval_to_unicode(gdk_keyval_to_lower(key));
}

namespace {

// A letter typed without Ctrl or Alt in an open menu picks the item that
// underlines it, whether or not an item is selected.
gboolean OnMenuKey(GtkWidget* menu, GdkEventKey* event, gpointer) {
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
    const guint typed = gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval));
    if (typed == 0) return FALSE;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* picked = nullptr;
    for (GList* child = children; child && !picked; child = child->next) {
        auto* item = static_cast<GtkWidget*>(child->data);
        if (GTK_IS_MENU_ITEM(item) && gtk_widget_is_sensitive(item) &&
            gtk_widget_get_visible(item) && MenuItemMnemonic(item) == typed) {
            picked = item;
        }
    }
    g_list_free(children);
    if (!picked) return FALSE;
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), picked, TRUE);
    return TRUE;
}

// The underlines show while the menu is open.
void OnMenuMap(GtkWidget* menu, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(menu);
    if (GTK_IS_WINDOW(toplevel)) gtk_window_set_mnemonics_visible(GTK_WINDOW(toplevel), TRUE);
}

}  // namespace

void AnswerMnemonics(GtkWidget* menu) {
    if (!menu || !GTK_IS_MENU(menu)) return;
    g_signal_connect(menu, "key-press-event", G_CALLBACK(OnMenuKey), nullptr);
    g_signal_connect(menu, "map", G_CALLBACK(OnMenuMap), nullptr);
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
