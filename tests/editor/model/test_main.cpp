// The main of the editor model tests: an application object that marks the
// input event being delivered, as Quorbel's own does, so that the undo
// history sees the QTest events as the user's input.
#include "platform/desktop/current_input_event.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class MarkingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const quorbel::CurrentInputEvent::Delivery delivery(event);
        return QApplication::notify(receiver, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MarkingApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
