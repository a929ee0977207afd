// The accessibility adapter of a GTK window: the nodes of the program's last tree as ATK objects,
// one per node id for as long as the node exists, and the change events readers follow.

#include "platform/atk_access.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace platform::gtk {
namespace {

constexpr const char* ADAPTER_KEY = "quillon-access-adapter";

std::uint64_t id_of(AtkObject* object) {
    return node_state(object)->node.id;
}

bool same_bounds(const AccessNode& a, const AccessNode& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

AtkAdapter::AtkAdapter(GtkWidget* widget, AccessHandlers handlers)
    : m_widget(GTK_WIDGET(g_object_ref(widget))), m_handlers(std::move(handlers)) {
    g_object_set_data(G_OBJECT(m_widget), ADAPTER_KEY, this);
    m_root = gtk_widget_get_accessible(m_widget);
}

AtkAdapter::~AtkAdapter() {
    g_object_set_data(G_OBJECT(m_widget), ADAPTER_KEY, nullptr);
    // A reader may still hold a node: it stays alive for it, defunct, with no way back to us.
    for (auto& [id, object] : m_nodes) {
        make_node_defunct(object);
        g_object_unref(object);
    }
    g_object_unref(m_widget);
}

AtkAdapter* AtkAdapter::of_widget(GtkWidget* widget) {
    return static_cast<AtkAdapter*>(g_object_get_data(G_OBJECT(widget), ADAPTER_KEY));
}

int AtkAdapter::children_requested() {
    if (!m_requested) {
        // The reader is waiting for this answer: a tree given later would leave it with an empty
        // window, so the program builds it now.
        m_requested = true;
        if (m_handlers.tree_requested)
            m_handlers.tree_requested();
    }
    return int(m_order.size());
}

AtkObject* AtkAdapter::ref_child(int index) {
    if (index < 0 || std::size_t(index) >= m_order.size())
        return nullptr;
    return ATK_OBJECT(g_object_ref(m_order[std::size_t(index)]));
}

int AtkAdapter::index_of(const AtkObject* object) const {
    auto it = std::find(m_order.begin(), m_order.end(), object);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

AtkRectangle AtkAdapter::extents_of(const AccessNode& node, AtkCoordType coords) const {
    const double s = m_scale;
    const auto x0 = int(std::lround(node.x0 * s));
    const auto y0 = int(std::lround(node.y0 * s));
    const auto x1 = int(std::lround(node.x1 * s));
    const auto y1 = int(std::lround(node.y1 * s));
    int ox = 0, oy = 0;
    if (coords == ATK_XY_SCREEN) {
        if (GdkWindow* window = gtk_widget_get_window(m_widget)) {
            // GDK gives the window's place in logical pixels; the nodes are in device pixels.
            gdk_window_get_origin(window, &ox, &oy);
            const int factor = gtk_widget_get_scale_factor(m_widget);
            ox *= factor;
            oy *= factor;
        }
    }
    return {x0 + ox, y0 + oy, x1 - x0, y1 - y0};
}

void AtkAdapter::request(const AccessRequest& request) {
    if (m_handlers.action_requested)
        m_handlers.action_requested(request);
}

bool AtkAdapter::update_if_active(const std::function<AccessTree()>& build) {
    if (!m_requested)
        return false;
    apply(build(), m_active);
    m_active = true;
    return true;
}

void AtkAdapter::update_node(AtkObject* object, const AccessNode& node, bool notify) {
    AtkNodeState* s = node_state(object);
    const AccessNode old = std::exchange(s->node, node);
    if (old.name != node.name)
        atk_object_set_name(object, node.name.c_str());
    if (!notify)
        return;
    if (old.toggled != node.toggled)
        atk_object_notify_state_change(object, ATK_STATE_CHECKED, node.toggled.value_or(false));
    if (old.value != node.value)
        g_object_notify(G_OBJECT(object), "accessible-value");
    if (!same_bounds(old, node)) {
        AtkRectangle r = extents_of(node, ATK_XY_SCREEN);
        g_signal_emit_by_name(object, "bounds-changed", &r);
    }
}

void AtkAdapter::apply(AccessTree tree, bool notify) {
    m_scale = tree.scale;
    std::set<std::uint64_t> wanted;
    for (const AccessNode& node : tree.children)
        wanted.insert(node.id);

    // Nodes that went: defunct, and gone from the children.
    for (std::size_t i = m_order.size(); i-- > 0;) {
        AtkObject* object = m_order[i];
        if (wanted.contains(id_of(object)))
            continue;
        m_order.erase(m_order.begin() + std::ptrdiff_t(i));
        m_nodes.erase(id_of(object));
        make_node_defunct(object);
        if (notify)
            g_signal_emit_by_name(m_root, "children-changed::remove", gint(i), object);
        g_object_unref(object);
    }

    // Nodes that stayed but moved among the others: readers hear of every child again.
    std::vector<std::uint64_t> stayed_before, stayed_after;
    for (AtkObject* object : m_order)
        stayed_before.push_back(id_of(object));
    for (const AccessNode& node : tree.children)
        if (m_nodes.contains(node.id))
            stayed_after.push_back(node.id);
    const bool reordered = stayed_before != stayed_after;
    if (reordered && notify)
        for (std::size_t i = m_order.size(); i-- > 0;)
            g_signal_emit_by_name(m_root, "children-changed::remove", gint(i), m_order[i]);

    std::vector<AtkObject*> order;
    std::vector<bool> announce;
    for (const AccessNode& node : tree.children) {
        auto it = m_nodes.find(node.id);
        if (it == m_nodes.end()) {
            AtkObject* object = new_node_object(node, this, m_root);
            m_nodes.emplace(node.id, object);
            order.push_back(object);
            announce.push_back(true);
        } else {
            update_node(it->second, node, notify);
            order.push_back(it->second);
            announce.push_back(reordered);
        }
    }
    m_order = std::move(order);
    if (notify)
        for (std::size_t i = 0; i < m_order.size(); ++i)
            if (announce[i])
                g_signal_emit_by_name(m_root, "children-changed::add", gint(i), m_order[i]);

    // The focus moves to the tree's focused node, or to the window itself.
    if (tree.focus != m_focus) {
        if (auto old = m_nodes.find(m_focus); old != m_nodes.end()) {
            node_state(old->second)->focused = false;
            if (notify)
                atk_object_notify_state_change(old->second, ATK_STATE_FOCUSED, FALSE);
        }
        if (auto now = m_nodes.find(tree.focus); now != m_nodes.end()) {
            node_state(now->second)->focused = true;
            if (notify)
                atk_object_notify_state_change(now->second, ATK_STATE_FOCUSED, TRUE);
        }
        m_focus = tree.focus;
    }
}

} // namespace platform::gtk
