// The ATK side of the accessibility adapter on a real window: nothing is built until a reader asks,
// the first request for the children builds the tree at once, nodes keep their objects across
// changes and go defunct when removed, and every request is handed over without being carried out.

#include "platform/accessibility.h"
#include "platform/atk_access.h"
#include "platform/event_loop.h"
#include "platform/gtk_window.h"
#include "platform/window.h"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <vector>

namespace {

using platform::AccessAction;
using platform::AccessNode;
using platform::AccessRequest;
using platform::AccessRole;
using platform::AccessTree;

// Holds a real window with its adapter and plays the program's part: it answers requests for the
// tree from `current` and only records the actions a reader asks for. The counters show how often
// a tree was requested and built.
struct Adapter : ::testing::Test {
    // Without a display this records a failure and returns early, leaving `adapter` null. That is
    // why each test begins by asserting the adapter.
    Adapter() {
        auto created = platform::EventLoop::create();
        if (!created) {
            ADD_FAILURE() << "no display: " << created.error();
            return;
        }
        loop = std::move(*created);
        platform::WindowAttributes attributes;
        attributes.title = "Quillon";
        attributes.width = 328;
        attributes.height = 684;
        window = std::move(*loop->create_window(attributes));
        platform::AccessHandlers handlers;
        // Answers from within the request itself, so the tree is in place before the reader's
        // question returns. It uses `adapter`, which is assigned only below, and so must not run
        // during creation.
        handlers.tree_requested = [this] {
            ++tree_requests;
            adapter->update_if_active([this] { return tree(); });
        };
        handlers.action_requested = [this](const AccessRequest& r) { requests.push_back(r); };
        adapter = platform::create_accessibility_adapter(*window, std::move(handlers));
        // GTK keeps ownership of this object, so it is not released here, unlike the children
        // fetched by the tests.
        root = gtk_widget_get_accessible(static_cast<platform::gtk::GtkWindowImpl*>(window.get())->widget());
    }

    // Passed as a callback and not as a finished tree, so an adapter without a reader can skip the
    // work; `builds` shows whether it did.
    AccessTree tree() {
        ++builds;
        return current;
    }
    static AccessNode button(std::uint64_t id, const char* name, double x0, double y0) {
        return {id, AccessRole::Button, name, x0, y0, x0 + 28, y0 + 28, std::nullopt, std::nullopt, false};
    }
    std::vector<std::string> child_names() {
        std::vector<std::string> names;
        for (int i = 0; i < atk_object_get_n_accessible_children(root); ++i) {
            // Returns a new reference, which has to be released after the name is copied.
            AtkObject* child = atk_object_ref_accessible_child(root, i);
            names.emplace_back(atk_object_get_name(child));
            g_object_unref(child);
        }
        return names;
    }

    // Members are destroyed in reverse order: the adapter goes before its window, and the window
    // before the loop.
    std::unique_ptr<platform::EventLoop> loop;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::AccessibilityAdapter> adapter;
    AtkObject* root = nullptr;
    // Record has id 3 and Pin id 11. Tests edit this tree in place; after the first question a
    // change reaches readers only through update_if_active.
    AccessTree current{1, "Quillon", 2.0, {button(3, "Record", 12, 644), button(11, "Pin", 288, 644)}, 1};
    int builds = 0;
    int tree_requests = 0;
    std::vector<AccessRequest> requests;
};

TEST_F(Adapter, NothingIsBuiltUntilAReaderAsksThenAtOnce) {
    ASSERT_TRUE(adapter);
    // Five updates with no reader present: each returns false and leaves the callback uncalled.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(adapter->update_if_active([this] { return tree(); }));
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(adapter->active());
    // The reader's first question is answered with the whole tree, not with an empty window.
    EXPECT_EQ(atk_object_get_n_accessible_children(root), 2);
    // Asking for the number of children was enough to cause one request and one build.
    EXPECT_EQ(tree_requests, 1);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(adapter->active());
    EXPECT_EQ(child_names(), (std::vector<std::string>{"Record", "Pin"}));
    // Reading the names asks for children again, but an active adapter does not request the tree a
    // second time.
    EXPECT_EQ(tree_requests, 1);
}

TEST_F(Adapter, NodesKeepTheirObjectsAndRemovedOnesGoDefunctButStayAlive) {
    ASSERT_TRUE(adapter);
    // Besides checking the count, this question activates the adapter; the updates below would
    // otherwise return false.
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 2);
    // Both references belong to the test and keep the objects alive after the tree drops them.
    AtkObject* record = atk_object_ref_accessible_child(root, 0);
    AtkObject* pin = atk_object_ref_accessible_child(root, 1);
    EXPECT_EQ(atk_object_get_role(record), ATK_ROLE_PUSH_BUTTON);

    current.children[0].name = "Cancel";
    current.children[1].toggled = true;
    ASSERT_TRUE(adapter->update_if_active([this] { return tree(); }));
    AtkObject* same = atk_object_ref_accessible_child(root, 0);
    // The same pointer, although the name changed: the node is matched by its id 3, not by its
    // text.
    EXPECT_EQ(same, record);
    EXPECT_STREQ(atk_object_get_name(record), "Cancel");
    // The state set is fetched after the update; a toggled node reports itself as checked.
    AtkStateSet* pin_states = atk_object_ref_state_set(pin);
    EXPECT_TRUE(atk_state_set_contains_state(pin_states, ATK_STATE_CHECKED));
    g_object_unref(pin_states);
    g_object_unref(same);

    current.children.erase(current.children.begin());
    ASSERT_TRUE(adapter->update_if_active([this] { return tree(); }));
    EXPECT_EQ(child_names(), (std::vector<std::string>{"Pin"}));
    // The reader still holds the removed node: it answers as defunct and does nothing.
    AtkStateSet* states = atk_object_ref_state_set(record);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(record), 0));
    // With Record gone, Pin has moved from index 1 to 0.
    EXPECT_EQ(atk_object_get_index_in_parent(pin), 0);
    g_object_unref(record);

    // The adapter goes first; the node the reader holds outlives it.
    adapter.reset();
    AtkStateSet* after = atk_object_ref_state_set(pin);
    EXPECT_TRUE(atk_state_set_contains_state(after, ATK_STATE_DEFUNCT));
    g_object_unref(after);
    g_object_unref(pin);
    // The action tried on the removed node was refused and did not reach the program either.
    EXPECT_TRUE(requests.empty());
}

TEST_F(Adapter, ReadersRequestsAreHandedOverWithTheirTargets) {
    ASSERT_TRUE(adapter);
    // Added before the first question, so it is part of the first tree and needs no update.
    current.children.push_back({10, AccessRole::Slider, "Volume", 254, 644, 282, 672, std::nullopt,
                                platform::AccessValue{70, 0, 100, 10}, true});
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 3);
    AtkObject* record = atk_object_ref_accessible_child(root, 0);
    AtkObject* volume = atk_object_ref_accessible_child(root, 2);
    EXPECT_EQ(atk_object_get_role(volume), ATK_ROLE_SLIDER);
    // The value interface is offered only where the node has a value; button() leaves that empty.
    EXPECT_FALSE(ATK_IS_VALUE(record));
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(record)), 1);
    // A button has a single action, while the slider has three, with increment at index 1 and
    // decrement at index 2.
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(volume)), 3);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(volume), 1), "increment");

    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(record), 0));
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(record)));
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(volume), 2));
    // This call returns nothing, so its effect is checked through the fourth request below.
    atk_value_set_value(ATK_VALUE(volume), 40);
    double value = 0;
    atk_value_get_value_and_text(ATK_VALUE(volume), &value, nullptr);
    EXPECT_EQ(value, 70); // the program answers with the next tree
    // The two actions, the focus and the new value arrive as one request each, in the order of the
    // calls.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].action, AccessAction::Click);
    EXPECT_EQ(requests[0].target, 3u);
    EXPECT_EQ(requests[1].action, AccessAction::Focus);
    EXPECT_EQ(requests[2].action, AccessAction::Decrement);
    EXPECT_EQ(requests[2].target, 10u);
    EXPECT_EQ(requests[3].action, AccessAction::SetValue);
    EXPECT_EQ(requests[3].value, 40);

    // Extents: the logical rectangle times the tree's scale, within the window.
    gint x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents(ATK_COMPONENT(volume), &x, &y, &w, &h, ATK_XY_WINDOW);
    // At scale 2.0, x is 254 * 2 = 508, y is 644 * 2 = 1288, and each side is 28 * 2 = 56.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({508, 1288, 56, 56}));
    g_object_unref(record);
    g_object_unref(volume);
}

// One signal as received. The name is copied during the signal, so the record does not depend on
// the child living on.
struct ChildChange {
    std::string detail;
    int index;
    std::string name;
};

void on_children_changed(AtkObject*, guint index, gpointer child, gpointer data) {
    auto* changes = static_cast<std::vector<ChildChange>*>(data);
    // An object may have no name, and a std::string must not be built from null.
    const char* name = atk_object_get_name(ATK_OBJECT(child));
    changes->push_back({"", int(index), name ? name : ""});
}
// The handler's arguments do not say whether a child came or went, so a separate callback for each
// detail fills that into the entry just pushed.
void on_added(AtkObject* root, guint index, gpointer child, gpointer data) {
    on_children_changed(root, index, child, data);
    static_cast<std::vector<ChildChange>*>(data)->back().detail = "add";
}
void on_removed(AtkObject* root, guint index, gpointer child, gpointer data) {
    on_children_changed(root, index, child, data);
    static_cast<std::vector<ChildChange>*>(data)->back().detail = "remove";
}

TEST_F(Adapter, ReadersAreToldOfChildrenThatCameAndWentButNotOfTheFirstTree) {
    ASSERT_TRUE(adapter);
    std::vector<ChildChange> changes;
    // Connected before the first question, so signals for the first tree would be caught if there
    // were any.
    g_signal_connect(root, "children-changed::add", G_CALLBACK(on_added), &changes);
    g_signal_connect(root, "children-changed::remove", G_CALLBACK(on_removed), &changes);
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 2);
    EXPECT_TRUE(changes.empty());
    // Record goes, Play comes between the two.
    current.children = {button(5, "Play the take", 46, 644), button(11, "Pin", 288, 644)};
    adapter->update_if_active([this] { return tree(); });
    // Pin stays and is not announced. Record leaves index 0 first, then Play enters at index 0 in
    // front of Pin, so both changes carry index 0.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].detail, "remove");
    EXPECT_EQ(changes[0].index, 0);
    EXPECT_EQ(changes[0].name, "Record");
    EXPECT_EQ(changes[1].detail, "add");
    EXPECT_EQ(changes[1].index, 0);
    EXPECT_EQ(changes[1].name, "Play the take");
    // The same nodes in another order: every child is announced again in its new place.
    changes.clear();
    std::swap(current.children[0], current.children[1]);
    adapter->update_if_active([this] { return tree(); });
    // Two nodes, each removed and added again, make four signals.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(child_names(), (std::vector<std::string>{"Pin", "Play the take"}));
    // `changes` ends with this test body while the window lives on until the fixture is destroyed,
    // so a later signal would write to a dead vector.
    g_signal_handlers_disconnect_by_data(root, &changes);
}

TEST_F(Adapter, TheFocusFollowsTheTree) {
    ASSERT_TRUE(adapter);
    // Set before the first question, so the first tree already carries the focus.
    current.focus = 11;
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 2);
    AtkObject* pin = atk_object_ref_accessible_child(root, 1);
    AtkStateSet* states = atk_object_ref_state_set(pin);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
    g_object_unref(states);
    // Neither child has the id 1, so Pin loses the focus.
    current.focus = 1;
    adapter->update_if_active([this] { return tree(); });
    // Asked for anew, since the set fetched earlier describes the state before the update.
    states = atk_object_ref_state_set(pin);
    EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
    g_object_unref(states);
    g_object_unref(pin);
}

} // namespace
