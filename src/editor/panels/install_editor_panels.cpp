#include "editor/panels/install_editor_panels.h"

#include "editor/panels/audio_panel.h"
#include "editor/panels/background_panel.h"
#include "editor/panels/blur_panel.h"
#include "editor/panels/camera_panel.h"
#include "editor/panels/captions_panel.h"
#include "editor/panels/cursor_panel.h"
#include "editor/panels/cuts_panel.h"
#include "editor/panels/editor_sidebar.h"
#include "editor/panels/music_panel.h"
#include "editor/panels/privacy_panel.h"
#include "editor/panels/script_panel.h"
#include "editor/panels/text_panel.h"
#include "editor/panels/zoom_panel.h"
#include "editor/window/editor_view_parts.h"

namespace quorbel {

namespace {

template <typename P>
PanelFactory make()
{
    return [](EditorModel& model, QWidget* parent) -> QWidget* { return new P(model, parent); };
}

} // namespace

void installEditorPanels()
{
    editorViewParts().sidebar = [](EditorModel& model, const EditorViewActions& actions, QWidget* parent) -> QWidget* {
        return new EditorSidebar(model, actions, parent);
    };
    SidebarPanels& panels = sidebarPanels();
    panels.insert(QStringLiteral("background"), make<BackgroundPanel>());
    panels.insert(QStringLiteral("camera"), make<CameraPanel>());
    panels.insert(QStringLiteral("zoom"), make<ZoomPanel>());
    panels.insert(QStringLiteral("cursor"), make<CursorPanel>());
    panels.insert(QStringLiteral("text"), make<TextPanel>());
    panels.insert(QStringLiteral("audio"), make<AudioPanel>());
    panels.insert(QStringLiteral("music"), make<MusicPanel>());
    panels.insert(QStringLiteral("cuts"), make<CutsPanel>());
    panels.insert(QStringLiteral("blur"), make<BlurPanel>());
    panels.insert(QStringLiteral("captions"), make<CaptionsPanel>());
    panels.insert(QStringLiteral("privacy"), make<PrivacyPanel>());
    editorViewParts().scriptPanel = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new ScriptPanel(model, parent);
    };
    editorViewParts().blurDrawingLayer = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new BlurDrawingLayer(model, parent);
    };
}

} // namespace quorbel
