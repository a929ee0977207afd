// ATK objects of the accessibility nodes: a push button or slider with its name, state and
// extents, the actions "click" (and "increment", "decrement" for stepping nodes), the focus, and for
// nodes with a value AtkValue. Every request is handed to the adapter, which posts it and returns.

#include "platform/atk_access.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gtk {
namespace {

// Registers two GObject types that present an accessibility node to ATK: a base type with the
// component and action interfaces, and a derived one that adds AtkValue. new_node_object picks the
// type, creates the object and fills its AtkNodeState. From then on the interface callbacks find
// that state through state_of, answer reads from it and turn changes into adapter requests. The
// adapter pointer doubles as the sign of life. Once make_node_defunct clears it, no more requests
// are sent, while stored values and action names can still be read.
struct QuillonNode {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent, and state_of casts back the same way.
    AtkObject parent;
    // Owned by the object, from quillon_node_init to quillon_node_finalize. It is a pointer
    // because GObject allocates the instance as raw memory and runs no C++ constructors or
    // destructors on it.
    AtkNodeState* state;
};
struct QuillonNodeClass {
    AtkObjectClass parent_class;
};

GType quillon_node_get_type();
GType quillon_value_node_get_type();

AtkNodeState* state_of(gpointer object) {
    return reinterpret_cast<QuillonNode*>(object)->state;
}

// Both arrays are indexed by the ATK action number, so their order must match. Click must stay
// first, because a node without steps offers index 0 only.
const char* const ACTION_NAMES[] = {"click", "increment", "decrement"};
const AccessAction ACTIONS[] = {AccessAction::Click, AccessAction::Increment, AccessAction::Decrement};

// AtkObject

AtkStateSet* node_ref_state_set(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    AtkNodeState* s = state_of(object);
    // A detached node reports DEFUNCT and nothing else, so a reader never sees it as enabled or
    // showing.
    if (!s->adapter) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const AtkStateType always[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                                   ATK_STATE_SHOWING, ATK_STATE_FOCUSABLE};
    for (AtkStateType type : always)
        atk_state_set_add_state(set, type);
    if (s->focused)
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    // An empty optional means the node cannot be checked at all. A value of false gives CHECKABLE
    // alone, and true gives CHECKABLE and CHECKED.
    if (s->node.toggled) {
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        if (*s->node.toggled)
            atk_state_set_add_state(set, ATK_STATE_CHECKED);
    }
    if (s->node.role == AccessRole::Slider)
        atk_state_set_add_state(set, ATK_STATE_HORIZONTAL);
    return set;
}

gint node_index_in_parent(AtkObject* object) {
    AtkNodeState* s = state_of(object);
    return s->adapter ? s->adapter->index_of(object) : -1;
}

// AtkComponent

void node_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                      AtkCoordType coords) {
    AtkNodeState* s = state_of(component);
    AtkRectangle r{0, 0, 0, 0};
    if (s->adapter)
        r = s->adapter->extents_of(s->node, coords);
    *x = r.x;
    *y = r.y;
    *width = r.width;
    *height = r.height;
}

gboolean node_grab_focus(AtkComponent* component) {
    AtkNodeState* s = state_of(component);
    if (!s->adapter)
        return FALSE;
    // TRUE below means that the request was handed over, not that the focus has moved; the focused
    // flag is not touched here.
    s->adapter->request({AccessAction::Focus, s->node.id, std::nullopt});
    return TRUE;
}

void component_init(gpointer g_iface, gpointer) {
    auto* iface = static_cast<AtkComponentIface*>(g_iface);
    iface->get_extents = node_get_extents;
    iface->grab_focus = node_grab_focus;
}

// AtkAction

gint node_n_actions(AtkAction* action) {
    AtkNodeState* s = state_of(action);
    return s->node.steps ? 3 : 1;
}

gboolean node_do_action(AtkAction* action, gint i) {
    AtkNodeState* s = state_of(action);
    // The bound depends on the node: index 1 is refused where the count is 1, but requests
    // Increment on a stepping node, where the count is 3.
    if (!s->adapter || i < 0 || i >= node_n_actions(action))
        return FALSE;
    s->adapter->request({ACTIONS[i], s->node.id, std::nullopt});
    return TRUE;
}

const gchar* node_action_name(AtkAction* action, gint i) {
    return i >= 0 && i < node_n_actions(action) ? ACTION_NAMES[i] : nullptr;
}

void action_init(gpointer g_iface, gpointer) {
    auto* iface = static_cast<AtkActionIface*>(g_iface);
    iface->get_n_actions = node_n_actions;
    iface->do_action = node_do_action;
    iface->get_name = node_action_name;
    // The same function serves both slots, so the localized name is the untranslated one.
    iface->get_localized_name = node_action_name;
}

// AtkValue, current and deprecated forms alike: readers use either.

AccessValue value_of(gpointer object) {
    AtkNodeState* s = state_of(object);
    // The fallback keeps the getters from reading an empty optional; they then report the fields
    // of a default AccessValue.
    return s->node.value.value_or(AccessValue{});
}

void set_double(GValue* out, double v) {
    // g_value_init expects an unset GValue, so the getters must be given a zeroed one that holds
    // no type yet.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, v);
}

void value_get_current(AtkValue* v, GValue* out) {
    set_double(out, value_of(v).value);
}
void value_get_maximum(AtkValue* v, GValue* out) {
    set_double(out, value_of(v).maximum);
}
void value_get_minimum(AtkValue* v, GValue* out) {
    set_double(out, value_of(v).minimum);
}
void value_get_minimum_increment(AtkValue* v, GValue* out) {
    set_double(out, value_of(v).step);
}

void value_request(AtkValue* v, double value) {
    AtkNodeState* s = state_of(v);
    // The value is passed on as given, without clamping it to the node's minimum and maximum.
    if (s->adapter)
        s->adapter->request({AccessAction::SetValue, s->node.id, value});
}

gboolean value_set_current(AtkValue* v, const GValue* in) {
    // The type is checked before the transform, so an integer 5 is accepted and becomes 5.0, while
    // a type with no conversion to double is refused without sending a request.
    if (!G_VALUE_HOLDS(in, G_TYPE_DOUBLE) && !g_value_type_transformable(G_VALUE_TYPE(in), G_TYPE_DOUBLE))
        return FALSE;
    GValue d = G_VALUE_INIT;
    g_value_init(&d, G_TYPE_DOUBLE);
    g_value_transform(in, &d);
    value_request(v, g_value_get_double(&d));
    g_value_unset(&d);
    // A detached node yields FALSE, since value_request then sent nothing.
    return state_of(v)->adapter != nullptr;
}

void value_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
    if (value)
        *value = value_of(v).value;
    // A null text tells the reader that the value has no description of its own.
    if (text)
        *text = nullptr;
}
AtkRange* value_get_range(AtkValue* v) {
    AccessValue a = value_of(v);
    // The range is newly allocated and passes to the caller, who frees it.
    return atk_range_new(a.minimum, a.maximum, nullptr);
}
gdouble value_get_increment(AtkValue* v) {
    return value_of(v).step;
}
void value_set_value(AtkValue* v, gdouble value) {
    value_request(v, value);
}

void value_init(gpointer g_iface, gpointer) {
    auto* iface = static_cast<AtkValueIface*>(g_iface);
    iface->get_current_value = value_get_current;
    iface->get_maximum_value = value_get_maximum;
    iface->get_minimum_value = value_get_minimum;
    iface->get_minimum_increment = value_get_minimum_increment;
    iface->set_current_value = value_set_current;
    iface->get_value_and_text = value_get_value_and_text;
    iface->get_range = value_get_range;
    iface->get_increment = value_get_increment;
    iface->set_value = value_set_value;
}

// The types

void quillon_node_init(GTypeInstance* instance, gpointer) {
    // This also runs for value nodes, because GObject initialises the parent part of a derived
    // instance; the derived type must not allocate a second state.
    reinterpret_cast<QuillonNode*>(instance)->state = new AtkNodeState;
}

GObjectClass* g_node_parent_class = nullptr;

void quillon_node_finalize(GObject* object) {
    // The state goes first, while the instance memory still exists. Chaining up afterwards lets
    // the parent classes release what they hold, such as the name.
    delete state_of(object);
    g_node_parent_class->finalize(object);
}

void quillon_node_class_init(gpointer klass, gpointer) {
    g_node_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = quillon_node_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->ref_state_set = node_ref_state_set;
    atk->get_index_in_parent = node_index_in_parent;
}

GType quillon_node_get_type() {
    // The static local makes registration happen once, even with several threads; GObject refuses
    // a second type of the same name.
    static GType type = [] {
        GType t = g_type_register_static_simple(ATK_TYPE_OBJECT, "QuillonAccessNode",
                                                sizeof(QuillonNodeClass), quillon_node_class_init,
                                                sizeof(QuillonNode), quillon_node_init, GTypeFlags(0));
        const GInterfaceInfo component{component_init, nullptr, nullptr};
        const GInterfaceInfo action{action_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

GType quillon_value_node_get_type() {
    static GType type = [] {
        // The null initialisers and equal sizes mean that everything is inherited from the base
        // node. A separate type is needed because GObject attaches interfaces to types, not to
        // single objects.
        GType t = g_type_register_static_simple(quillon_node_get_type(), "QuillonAccessValueNode",
                                                sizeof(QuillonNodeClass), nullptr, sizeof(QuillonNode),
                                                nullptr, GTypeFlags(0));
        const GInterfaceInfo value{value_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
        return t;
    }();
    return type;
}

AtkRole atk_role(AccessRole role) {
    switch (role) {
    case AccessRole::Slider:
        return ATK_ROLE_SLIDER;
    case AccessRole::Window:
        return ATK_ROLE_FRAME;
    case AccessRole::Button:
        break;
    }
    // Button, and a role outside the cases above, ends up as a push button.
    return ATK_ROLE_PUSH_BUTTON;
}

} // namespace

AtkObject* new_node_object(const AccessNode& node, AtkAdapter* adapter, AtkObject* parent) {
    // The choice is final: a node created without a value does not gain AtkValue if its state
    // receives one later.
    GType type = node.value ? quillon_value_node_get_type() : quillon_node_get_type();
    auto* object = ATK_OBJECT(g_object_new(type, nullptr));
    AtkNodeState* s = state_of(object);
    s->node = node;
    s->adapter = adapter;
    atk_object_set_role(object, atk_role(node.role));
    atk_object_set_name(object, node.name.c_str());
    atk_object_set_parent(object, parent);
    // The caller receives the object's initial reference and must release it.
    return object;
}

AtkNodeState* node_state(AtkObject* object) {
    return state_of(object);
}

void make_node_defunct(AtkObject* object) {
    AtkNodeState* s = state_of(object);
    if (!s->adapter)
        return;
    // Cleared before the signal, so a listener that asks for the states during the notification
    // already gets DEFUNCT. The early return above keeps a second call from signalling again.
    s->adapter = nullptr;
    s->focused = false;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

} // namespace platform::gtk
