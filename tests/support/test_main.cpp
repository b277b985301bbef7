// The main of every test executable: a QApplication (offscreen unless the test
// environment names another platform) so fonts, pictures, widgets and event
// loops work. Like Quorbel's own, it marks the input event it delivers.
#include "platform/desktop/current_input_event.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quorbel::InputMarking<QApplication> app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
