/*
 * If the window exists, marks it visible, shows and focuses it.
 */
#include "app/main_window.h"

namespace app {

void show_main_window(App& app, bool /*from_tray*/) {
    if (!app.main_window)
        return;
    app.model.visible = true;
    app.main_window->show();
    app.main_window->focus();
}

} // namespace app
