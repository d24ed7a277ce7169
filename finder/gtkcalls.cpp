#include "finder/gtkcalls.h"

#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <string>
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
    // The list as a screen reader was last told of it.
    struct Told {
        bool valid = false;
        std::vector<std::string> texts;
        int selected = -1;
        bool showing = false;
    } * told;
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
    delete list->told;
    G_OBJECT_CLASS(g_itemListAccessibleParent)->finalize(object);
}

void ItemListAccessibleInit(GTypeInstance* instance, gpointer) {
    auto* list = reinterpret_cast<ItemListAccessible*>(instance);
    list->items = new std::vector<AtkObject*>;
    list->told = new ItemListAccessible::Told;
}

// The selection as AT-SPI's selection interface reads it: the one selected
// item, which the user picks with the keys (the list itself takes no input).
int ItemListSelected(AtkObject* list) {
    const ItemSource* source = SourceOf(list);
    const int selected = source ? source->Selected() : -1;
    return source && selected >= 0 && selected < source->Count() ? selected : -1;
}

AtkObject* ItemListRefSelection(AtkSelection* selection, gint i) {
    const int selected = ItemListSelected(ATK_OBJECT(selection));
    return i == 0 && selected >= 0 ? ItemListChild(ATK_OBJECT(selection), selected) : nullptr;
}

gint ItemListSelectionCount(AtkSelection* selection) {
    return ItemListSelected(ATK_OBJECT(selection)) >= 0 ? 1 : 0;
}

gboolean ItemListIsChildSelected(AtkSelection* selection, gint i) {
    return i >= 0 && ItemListSelected(ATK_OBJECT(selection)) == i;
}

void ItemListSelectionInit(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->ref_selection = ItemListRefSelection;
    selection->get_selection_count = ItemListSelectionCount;
    selection->is_child_selected = ItemListIsChildSelected;
}

void ItemListAccessibleClassInit(gpointer klass, gpointer) {
    g_itemListAccessibleParent = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = ItemListFinalize;
    ATK_OBJECT_CLASS(klass)->get_n_children = ItemListCount;
    ATK_OBJECT_CLASS(klass)->ref_child = ItemListChild;
}

GType ItemListAccessibleType() {
    static const GType type = [] {
        const GType t = g_type_register_static_simple(
            GTK_TYPE_WIDGET_ACCESSIBLE, "TvItemListAccessible", sizeof(GtkWidgetAccessibleClass),
            ItemListAccessibleClassInit, sizeof(ItemListAccessible), ItemListAccessibleInit,
            GTypeFlags(0));
        const GInterfaceInfo selection = {ItemListSelectionInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_SELECTION, &selection);
        return t;
    }();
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

// The list as it stands now, in the form it is told in.
ItemListAccessible::Told Snapshot(const ItemSource& source) {
    ItemListAccessible::Told now;
    now.valid = true;
    for (int i = 0; i < source.Count(); ++i) now.texts.push_back(source.Text(i));
    now.selected = source.Selected();
    now.showing = source.Showing();
    return now;
}

// The item objects made so far, for a change to be told of; none is made
// for it (a screen reader asks for what it wants to know).
AtkObject* MadeItem(ItemListAccessible* list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list->items->size() ? (*list->items)[index]
                                                                          : nullptr;
}

}  // namespace

void ItemListChanged(GtkWidget* widget) {
    if (!widget || !G_TYPE_CHECK_INSTANCE_TYPE(widget, ItemListWidgetType())) return;
    const ItemSource* source = reinterpret_cast<ItemListWidget*>(widget)->source;
    AtkObject* object = gtk_widget_get_accessible(widget);
    if (!source || !object || !G_TYPE_CHECK_INSTANCE_TYPE(object, ItemListAccessibleType())) return;
    auto* list = reinterpret_cast<ItemListAccessible*>(object);
    ItemListAccessible::Told now = Snapshot(*source);
    const ItemListAccessible::Told before = *list->told;
    *list->told = now;
    if (!before.valid) return;  // nobody has been told anything yet

    // Items are told by place: an item whose place now shows another text
    // is renamed, places added or taken away are children added or removed.
    // Only what a screen reader has asked for is told of: before it has
    // looked at the items (a history of thousands loaded at start, say), it
    // holds none that could be out of date.
    const bool looked = !list->items->empty();
    const int was = static_cast<int>(before.texts.size());
    const int is = static_cast<int>(now.texts.size());
    for (int i = 0; i < std::min(was, is); ++i) {
        AtkObject* item = MadeItem(list, i);
        if (item && before.texts[i] != now.texts[i])
            g_object_notify(G_OBJECT(item), "accessible-name");
    }
    for (int i = was - 1; i >= is; --i) {
        if (AtkObject* item = MadeItem(list, i))
            g_signal_emit_by_name(object, "children-changed::remove", i, item);
    }
    for (int i = was; looked && i < is; ++i) {
        AtkObject* item = ItemListChild(object, i);
        g_signal_emit_by_name(object, "children-changed::add", i, item);
        if (item) g_object_unref(item);
    }
    if (before.showing != now.showing) {
        for (int i = 0; i < is; ++i) {
            if (AtkObject* item = MadeItem(list, i))
                atk_object_notify_state_change(item, ATK_STATE_SHOWING, now.showing);
        }
    }
    if (before.selected != now.selected) {
        if (AtkObject* item = before.selected < is ? MadeItem(list, before.selected) : nullptr)
            atk_object_notify_state_change(item, ATK_STATE_SELECTED, FALSE);
        AtkObject* selected =
            looked && now.selected >= 0 ? ItemListChild(object, now.selected) : nullptr;
        if (selected) atk_object_notify_state_change(selected, ATK_STATE_SELECTED, TRUE);
        g_signal_emit_by_name(object, "selection-changed");
        // While the list is open, the highlighted item is where the user is.
        if (selected && now.showing)
            g_signal_emit_by_name(object, "active-descendant-changed", selected);
        if (selected) g_object_unref(selected);
    }
}

GtkWidget* NewItemListWidget(std::unique_ptr<ItemSource> source, const char* name) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(ItemListWidgetType(), nullptr));
    const ItemSource* items = source.release();
    reinterpret_cast<ItemListWidget*>(widget)->source = items;
    if (AtkObject* object = gtk_widget_get_accessible(widget)) {
        atk_object_set_name(object, name);
        *reinterpret_cast<ItemListAccessible*>(object)->told = Snapshot(*items);
    }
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

namespace {

// A program a launch started, watched until it ends.
struct StartedProgram {
    std::string name;  // the application as the desktop names it
    gint64 started;    // on the monotonic clock, in microseconds
    EndedAtOnce endedAtOnce;
};

void OnProgramEnded(GPid pid, gint status, gpointer data) {
    g_spawn_close_pid(pid);
    const auto* program = static_cast<const StartedProgram*>(data);
    const bool atOnce =
        g_get_monotonic_time() - program->started < gint64{kEndedAtOnceSeconds} * G_USEC_PER_SEC;
    GError* failure = nullptr;
    if (!g_spawn_check_wait_status(status, &failure) && atOnce && program->endedAtOnce) {
        program->endedAtOnce(program->name + " ended at once: " +
                             (failure && failure->message ? failure->message : "it failed") + ".");
    }
    if (failure) g_error_free(failure);
}

void DeleteStartedProgram(gpointer data) { delete static_cast<StartedProgram*>(data); }

// Each process the launch starts is watched (which also reaps it).
void OnProgramStarted(GDesktopAppInfo* app, GPid pid, gpointer data) {
    const auto* launch = static_cast<const StartedProgram*>(data);
    auto* program = new StartedProgram{g_app_info_get_name(G_APP_INFO(app)), g_get_monotonic_time(),
                                       launch->endedAtOnce};
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, OnProgramEnded, program, DeleteStartedProgram);
}

}  // namespace

// The library finds the program for the file's type and starts it; the
// launch context tells the desktop which display and which start-up the
// program belongs to. A program that is started but fails at once (a
// terminal program's terminal emulator that cannot open, a wrapper that finds
// nothing to run) would otherwise go unnoticed: the process is watched.
bool LaunchDefaultForUri(const std::string& uri, std::string& error, EndedAtOnce endedAtOnce) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    GError* failure = nullptr;
    GAppInfo* app = g_file_query_default_handler(file, nullptr, &failure);
    g_object_unref(file);
    bool started = false;
    if (app) {
        GdkDisplay* display = gdk_display_get_default();
        GdkAppLaunchContext* context =
            display ? gdk_display_get_app_launch_context(display) : nullptr;
        GAppLaunchContext* launchContext = context ? G_APP_LAUNCH_CONTEXT(context) : nullptr;
        GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
        if (G_IS_DESKTOP_APP_INFO(app)) {
            StartedProgram launch{"", 0, std::move(endedAtOnce)};
            started = g_desktop_app_info_launch_uris_as_manager(
                G_DESKTOP_APP_INFO(app), &uris, launchContext,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                OnProgramStarted, &launch, &failure);
        } else {
            started = g_app_info_launch_uris(app, &uris, launchContext, &failure);
        }
        if (context) g_object_unref(context);
        g_object_unref(app);
    }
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
