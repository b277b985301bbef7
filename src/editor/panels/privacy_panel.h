#pragma once
// The Privacy section: hiding sensitive text and faces found on the screen,
// the kinds and the user's own phrases that count, the list of what was
// found (each can be left visible or visited), the scans, and how covers look.

#include "editor/panels/found_lists.h"
#include "editor/panels/panel.h"

#include <QAbstractButton>

class QLineEdit;

namespace quorbel {

class StyledButton;

// One thing found: where it first shows (a click goes there) and the eye
// that leaves it visible or covers it again.
class FoundRow : public QWidget {
    Q_OBJECT
public:
    FoundRow(EditorModel& model, const EditorModel::FoundItem& item, bool face, QWidget* parent = nullptr);
    QAbstractButton* goButton() const { return go_; }
    QAbstractButton* eyeButton() const { return eye_; }
    bool isShownItem() const { return shown_; }

private:
    QAbstractButton* go_;
    QAbstractButton* eye_;
    bool shown_;
};

class PrivacyPanel : public Panel {
    Q_OBJECT
public:
    PrivacyPanel(EditorModel& model, QWidget* parent = nullptr);

    QLineEdit* phraseField() const { return phrase_; }
    StyledButton* addButton() const { return add_; }
    QWidget* phraseList() const { return phrases_; }
    QWidget* foundList() const { return found_; }
    QWidget* faceList() const { return faces_; }

private:
    void addPhrase();
    void showPhrases();
    void showFound();

    QLineEdit* phrase_ = nullptr;
    StyledButton* add_ = nullptr;
    QWidget* phrases_ = nullptr;
    QWidget* found_ = nullptr;
    QWidget* faces_ = nullptr;
    FoundLists lists_;
    // What the lists show, to build their rows again only when it changes.
    std::vector<std::string> shownPhrases_;
    QString shownFound_;
};

} // namespace quorbel
