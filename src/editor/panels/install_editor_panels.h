#pragma once
// Puts the sidebar and its panels into the editor window's slots; called once
// where the application is put together (and by the tests).

namespace quorbel {

void installEditorPanels();

} // namespace quorbel
