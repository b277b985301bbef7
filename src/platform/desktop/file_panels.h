#pragma once
// The desktop's modal dialogs: the save panel that places a new file, the open
// panel that picks one, the alert with a single OK button and the one that
// asks before going ahead. Each runs on the
// GUI thread and returns when the user has answered.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

class QMessageBox;
class QWidget;

namespace quorbel::desktop {

struct SavePanel {
    QString directory;    // where it opens
    QString name;         // the proposed file name, suffix included
    QString typeName;     // the only type offered, as people call it ("MPEG-4 movie")
    QString suffix;       // its suffix without the point ("mp4"), added to a name typed without one
    bool operator==(const SavePanel&) const = default;
};

struct OpenPanel {
    QString directory;    // where it opens; empty: the dialog's own choice
    QString typeName;     // "Images"
    QStringList patterns; // the names offered ("*.png", "*.jpg", …)
    QString prompt;       // what to choose, as the dialog's title; empty: the dialog's own
    // Further choices of type after the first, each a name and its patterns.
    std::vector<std::pair<QString, QStringList>> moreTypes;
    bool operator==(const OpenPanel&) const = default;
};

struct Alert {
    QString message;
    QString informativeText;
    bool warning = false; // the warning's icon in place of the application's
    bool operator==(const Alert&) const = default;
};

// An alert asking before something is done: the button that does it (the
// default) and the one that cancels (Escape).
struct Confirm {
    Alert alert;
    QString confirmTitle;
    QString cancelTitle;
    bool operator==(const Confirm&) const = default;
};

// An alert offering several answers, one button each, in the order given:
// the first is the default; Escape answers with `escapeIndex` (the last when
// none is set).
struct Choice {
    Alert alert;
    QStringList buttons;
    std::optional<int> escapeIndex;
    bool operator==(const Choice&) const = default;
};

// The chosen file, named with the panel's suffix (see nameWithSuffix); none
// when the panel was cancelled. A final name that exists asks first whether
// to replace it.
std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel);
// The file name `typed` carrying `suffix`: a file type's extension other
// than it is replaced ("clip.mov" → "clip.mp4"), a name without one gets it
// ("clip", "clip.v2" → "clip.v2.mp4"). None for a name that starts with a
// dot, which the file manager would hide.
std::optional<QString> nameWithSuffix(const QString& typed, const QString& suffix);
// Sets `box`'s informative text shown as typed, never as markup or links.
void setInformativePlainText(QMessageBox& box, const QString& text);
// One existing file of the offered types; none when cancelled.
std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel);
// Shows the alert with the application's icon and waits for OK.
void runAlert(const Alert& alert);
// True when the person chose the confirming button.
bool runConfirm(const Confirm& confirm);
// The index of the button the person chose.
int runChoice(const Choice& choice);
// The same alert, window-modal over `parent`, without waiting: it deletes
// itself when it closes (finished() tells when).
QMessageBox* openAlert(const Alert& alert, QWidget* parent);

} // namespace quorbel::desktop
