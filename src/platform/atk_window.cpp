// The top-level window type whose accessible lists an attached adapter's nodes as its children,
// and the creation of the adapter for a window made by the loop.

#include "platform/atk_access.h"
#include "platform/gtk_window.h"

#include <gtk/gtk-a11y.h>

namespace platform::gtk {
namespace {

// Registers a GtkWindow subclass whose only change is its accessible type, and that accessible
// overrides the child count and child lookup. Both overrides look up the adapter attached to the
// widget on each call and, without one, chain to GTK's own implementation. An adapter can
// therefore be attached after the window exists.
struct QuillonWindowAccessible {
    GtkWindowAccessible parent;
};
struct QuillonWindowAccessibleClass {
    GtkWindowAccessibleClass parent_class;
};
struct QuillonWindow {
    GtkWindow parent;
};
struct QuillonWindowClass {
    GtkWindowClass parent_class;
};

// Saved at class initialisation so that the overrides can reach the GTK versions they replace.
AtkObjectClass* g_accessible_parent_class = nullptr;

AtkAdapter* adapter_of(AtkObject* object) {
    // GTK returns null here once the widget is gone while a reader still holds the accessible; the
    // callers then fall back to the parent class.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    return widget ? AtkAdapter::of_widget(widget) : nullptr;
}

gint window_n_children(AtkObject* object) {
    if (AtkAdapter* adapter = adapter_of(object))
        return adapter->children_requested();
    return g_accessible_parent_class->get_n_children(object);
}

AtkObject* window_ref_child(AtkObject* object, gint index) {
    if (AtkAdapter* adapter = adapter_of(object)) {
        // The count is dropped on purpose: a reader may ask for a child without counting first,
        // and the adapter must hear of that request too.
        adapter->children_requested();
        return adapter->ref_child(index);
    }
    return g_accessible_parent_class->ref_child(object, index);
}

void accessible_class_init(gpointer klass, gpointer) {
    g_accessible_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = window_n_children;
    atk->ref_child = window_ref_child;
}

GType window_accessible_get_type() {
    static GType type = g_type_register_static_simple(
        GTK_TYPE_WINDOW_ACCESSIBLE, "QuillonWindowAccessible", sizeof(QuillonWindowAccessibleClass),
        accessible_class_init, sizeof(QuillonWindowAccessible), nullptr, GTypeFlags(0));
    return type;
}

void window_class_init(gpointer klass, gpointer) {
    // Set on the class, so it applies before an instance creates its accessible.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), window_accessible_get_type());
}

GType window_get_type() {
    static GType type =
        g_type_register_static_simple(GTK_TYPE_WINDOW, "QuillonWindow", sizeof(QuillonWindowClass),
                                      window_class_init, sizeof(QuillonWindow), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

GtkWidget* new_accessible_toplevel() {
    return GTK_WIDGET(g_object_new(window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

} // namespace platform::gtk

namespace platform {

std::unique_ptr<AccessibilityAdapter> create_accessibility_adapter(Window& window, AccessHandlers handlers) {
    auto* gtk_window = dynamic_cast<gtk::GtkWindowImpl*>(&window);
    // A window of another implementation has no GTK widget to attach to, so the caller gets null.
    if (!gtk_window)
        return nullptr;
    return std::make_unique<gtk::AtkAdapter>(gtk_window->widget(), std::move(handlers));
}

} // namespace platform
