// The save panel's final names and the alert's texts, driven as a person
// would: names typed into the dialog, the replace question answered.
#include "platform/desktop/file_panels.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

// Answers the modal dialogs as they come up, one step each, in order.
class Answers {
public:
    explicit Answers(std::deque<std::function<bool(QWidget*)>> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !steps_.empty() && modal != last_ && steps_.front()(modal)) {
                last_ = modal;
                steps_.pop_front();
            } else if (modal != last_) {
                last_ = nullptr;
            }
        });
        timer_.start(50);
    }
    bool done() const { return steps_.empty(); }

private:
    std::deque<std::function<bool(QWidget*)>> steps_;
    QTimer timer_;
    QWidget* last_ = nullptr;
};

// Types `name` into the save panel and presses Save.
std::function<bool(QWidget*)> type(const QString& name)
{
    return [name](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return false;
        edit->setText(name);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };
}

// Answers a question box with `button`, after checking its text holds `part`.
std::function<bool(QWidget*)> answer(QMessageBox::StandardButton button, QString part, QString* seen)
{
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        *seen += box->text() + QLatin1Char('\n');
        QAbstractButton* b = box->button(button);
        if (!b)
            b = box->buttons().value(0);
        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        return box->text().contains(part);
    };
}

} // namespace

TEST(SavePanel, TheFinalNameCarriesTheFormatsExtension)
{
    struct Case {
        const char* typed;
        std::optional<QString> mp4, gif;
    };
    const Case cases[] = {
        {"clip", "clip.mp4", "clip.gif"},
        {"clip.mp4", "clip.mp4", "clip.gif"},
        {"clip.gif", "clip.mp4", "clip.gif"},
        {"clip.mov", "clip.mp4", "clip.gif"},
        {"clip.v2", "clip.v2.mp4", "clip.v2.gif"},
        {"Clip.MP4", "Clip.MP4", "Clip.gif"},
        {".mp4", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop::nameWithSuffix(c.typed, "mp4"), c.mp4) << c.typed;
        EXPECT_EQ(desktop::nameWithSuffix(c.typed, "gif"), c.gif) << c.typed;
    }
}

TEST(SavePanel, TheReplaceQuestionIsAskedOfTheFinalName)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "clip.mp4") << "an earlier export";
    const desktop::SavePanel panel {dir.path(), "Take 1.mp4", "MPEG-4 movie", "mp4"};
    QString asked;
    // "clip.mov" is clip.mp4, which exists: not replaced, the panel again;
    // a hidden name is refused; a new name is taken.
    Answers answers({type("clip.mov"), answer(QMessageBox::No, "\u201Cclip.mp4\u201D already exists", &asked),
                     type(".mp4"), answer(QMessageBox::Ok, "begins with a dot", &asked), type("new take")});
    EXPECT_EQ(desktop::runSavePanel(panel), folder / "new take.mp4");
    EXPECT_TRUE(answers.done()) << asked.toStdString();
    // "clip" is clip.mp4 too, replaced this time.
    Answers again({type("clip"), answer(QMessageBox::Yes, "clip.mp4", &asked)});
    EXPECT_EQ(desktop::runSavePanel(panel), folder / "clip.mp4");
    EXPECT_TRUE(again.done()) << asked.toStdString();
    EXPECT_EQ(asked.count("already exists"), 2) << asked.toStdString();
}

TEST(Alert, TextsFromOutsideAreShownAsTyped)
{
    const QString message = QStringLiteral("Couldn't write \"/tmp/<b>x</b>/clip.mp4\": <a href=\"file:///etc\">y</a>");
    QWidget parent;
    QMessageBox* box = desktop::openAlert({QStringLiteral("Something went wrong <i>now</i>"), message}, &parent);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->pixmap().cacheKey() != 0)
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->text(), message);
    EXPECT_TRUE(informative->text().contains("<b>"));
    // Changed later (the editor's alert follows its message), still as typed.
    desktop::setInformativePlainText(*box, QStringLiteral("<b>again</b>"));
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    box->close();
}
