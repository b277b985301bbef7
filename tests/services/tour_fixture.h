#pragma once
// The one tour, reset for each test: no tour running, its flags in a fresh
// file of its own, no toolbar window.

#include "app/shell_hooks.h"
#include "services/tour.h"
#include "services/tour_install.h"
#include "support/test_support.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace quorbel::test {

class TourTest : public ::testing::Test {
protected:
    TourTest()
    {
        tour.finish();
        tour.setToolbarWindow({});
        tour.setDefaults(std::make_unique<QSettings>(dir.filePath("tour.ini"), QSettings::IniFormat));
    }
    ~TourTest() override
    {
        tour.finish();
        tour.setToolbarWindow({});
        // The test's root view is gone: the tour must not reach for it.
        ShellHooks none;
        installTour(none, {});
    }

    bool flag(const QString& key) { return tour.defaults().value(key, false).toBool(); }

    QTemporaryDir dir;
    Tour& tour = Tour::shared();
};

} // namespace quorbel::test
