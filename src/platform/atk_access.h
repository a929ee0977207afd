#pragma once
// Internal to the platform layer: the ATK side of the accessibility adapter. A window made by the
// loop is a GtkWindow subtype whose accessible lists the adapter's nodes as its children once an
// adapter is attached; each node is an AtkObject of its own, kept by node id.

#include "platform/accessibility.h"

#include <atk/atk.h>
#include <cstdint>
#include <gtk/gtk.h>
#include <map>
#include <vector>

namespace platform::gtk {

// A new top-level GtkWindow of the type whose accessible can carry an adapter's nodes.
GtkWidget* new_accessible_toplevel();

class AtkAdapter;

// What a node object knows; owned by the object. The adapter is null once the node is defunct.
struct AtkNodeState {
    AccessNode node;
    AtkAdapter* adapter = nullptr;
    bool focused = false;
};

// A node object of the node's kind (nodes with a value implement AtkValue), with its parent set.
AtkObject* new_node_object(const AccessNode& node, AtkAdapter* adapter, AtkObject* parent);
AtkNodeState* node_state(AtkObject* object);
// Marks the node removed: it answers nothing any more, and readers are told it is defunct.
void make_node_defunct(AtkObject* object);

class AtkAdapter final : public AccessibilityAdapter {
  public:
    AtkAdapter(GtkWidget* widget, AccessHandlers handlers);
    ~AtkAdapter() override;

    bool update_if_active(const std::function<AccessTree()>& build) override;
    bool active() const override { return m_active; }

    // The window accessible's children. The first request asks the program for the tree, at once.
    int children_requested();
    // A new reference to the child, or null.
    AtkObject* ref_child(int index);
    int index_of(const AtkObject* object) const;

    // Where a node's logical rectangle lies, in device pixels of the screen or of the window.
    AtkRectangle extents_of(const AccessNode& node, AtkCoordType coords) const;
    // Hands a reader's request to the program; returns at once.
    void request(const AccessRequest& request);

    static AtkAdapter* of_widget(GtkWidget* widget);

  private:
    void apply(AccessTree tree, bool notify);
    void update_node(AtkObject* object, const AccessNode& node, bool notify);

    GtkWidget* m_widget = nullptr;
    AtkObject* m_root = nullptr;
    AccessHandlers m_handlers;
    bool m_requested = false;
    bool m_active = false;
    bool m_building = false;
    double m_scale = 1;
    std::uint64_t m_focus = 0;
    std::map<std::uint64_t, AtkObject*> m_nodes; // one reference each
    std::vector<AtkObject*> m_order;             // the children in order
};

} // namespace platform::gtk
