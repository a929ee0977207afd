#pragma once
// Internal to the accessibility folder: the label's parts without building a label.

#include "model/model.h"
#include "platform/accessibility.h"
#include "ui/items.h"

#include <string>

namespace a11y {

// Appends the control's name; false (and nothing appended) for the edge handle.
bool append_a11y_name(const ui::UiItemKind& kind, const model::Model& model, std::string& out);
platform::AccessRole a11y_role(ui::ItemTag tag);

} // namespace a11y
