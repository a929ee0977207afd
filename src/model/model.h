// The program's live data: the Model, the stored settings and settings.json.
#pragma once

namespace model {

// The program's live data, owned by the App on the UI thread.
struct Model {
    // Flags shared by input, drawing and the window.
    bool wide = false;
    bool pinned = false;
    bool lit = false;
    bool visible = false;
    bool animating = false;
};

} // namespace model
