#pragma once

namespace sollerin::ui {

// When a screen reader works a check box or a segment, Qt only changes its state, which is how code sets it, and no
// action runs. After this call it counts as a click.
void makeTogglesAccessible();

} // namespace sollerin::ui
