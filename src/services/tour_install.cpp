#include "services/tour_install.h"

#include "app/shell_hooks.h"
#include "editor/model/editor_services.h"
#include "editor/window/editor_view_parts.h"
#include "recording/tour_link.h"
#include "services/tour.h"
#include "services/tour_views.h"

namespace quorbel {

void installTour(ShellHooks& hooks, std::function<QWidget*()> rootView)
{
    Tour& tour = Tour::shared();
    // The overlay is laid over the root view as soon as a tour is about to show there.
    auto attach = [&tour, rootView] {
        if (QWidget* root = rootView ? rootView() : nullptr)
            attachTourOverlay(tour, root);
    };
    // Installed again (as tests do), the earlier root view is forgotten.
    static QMetaObject::Connection attaching;
    QObject::disconnect(attaching);
    attaching = QObject::connect(&tour, &Tour::changed, &tour, attach);

    hooks.services.replayTour = [&tour, attach](bool inEditor) {
        attach();
        tour.replay(inEditor);
    };
    hooks.services.startHomeTourIfNeeded = [&tour, attach] {
        attach();
        tour.startIfNeeded(Tour::Kind::home);
    };
    editorServices().tourActive = [&tour] { return tour.active().has_value(); };
    editorViewParts().shownLoaded = [&tour, attach] {
        attach();
        tour.startIfNeeded(Tour::Kind::editor);
    };
    TourLink& link = tourLink();
    link.setupBegan = [&tour](std::function<QWidget*()> toolbar) {
        tour.setToolbarWindow(std::move(toolbar));
        tour.startIfNeeded(Tour::Kind::setup);
    };
    link.setupEnded = [&tour] {
        if (tour.active() == Tour::Kind::setup)
            tour.finish();
    };
    link.toolbarMoved = [&tour] {
        if (tour.active() == Tour::Kind::setup)
            tour.placeCardPanel();
    };
}

} // namespace quorbel
