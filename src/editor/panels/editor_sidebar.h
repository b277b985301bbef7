#pragma once
// The editor's left column: a card holding a scrolling column of the eleven
// sections, one per feature of the edit document, and below it a footer with
// the edited length and the command that deletes the take. Which sections are
// open is the model's `expanded`, so the model opens the section of whatever
// is selected; a section's panel is built when it opens and deleted when it
// closes. Each header sums its section up in one line.

#include "editor/panels/found_lists.h"
#include "editor/window/editor_view_parts.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace quorbel {

class EditorModel;
class LinkButton;

// One panel maker per section id; an id without one opens empty.
using PanelFactory = std::function<QWidget*(EditorModel&, QWidget* parent)>;
using SidebarPanels = QHash<QString, PanelFactory>;
// The one table the sidebars of this process use.
SidebarPanels& sidebarPanels();

// The header row: chevron (turned a quarter while open), title, summary.
class SectionHeader : public QAbstractButton {
    Q_OBJECT
public:
    SectionHeader(const QString& title, QWidget* parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setSummary(const QString& summary);
    const QString& summary() const { return summary_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool open_ = false;
    QString summary_;
};

class SidebarSection : public QWidget {
    Q_OBJECT
public:
    SidebarSection(EditorModel& model, const QString& id, const QString& title, QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    SectionHeader* header() const { return header_; }
    // The panel while open (none when closed or the id has no panel).
    QWidget* panel() const { return panel_; }
    // Builds the panel when the section opens and deletes it when it closes.
    void setOpen(bool open);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EditorModel& model_;
    QString id_;
    SectionHeader* header_;
    QPointer<QWidget> panel_;
};

class EditorSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSections = 11;
    struct SectionName {
        const char* id;
        const char* title;
    };
    // The sections, top to bottom.
    static const SectionName sectionNames[kSections];

    EditorSidebar(EditorModel& model, EditorViewActions actions, QWidget* parent = nullptr);

    SidebarSection* section(const QString& id) const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* footer() const { return footer_; }
    QLabel* lengthText() const { return length_; }
    LinkButton* deleteButton() const { return delete_; }

    // The summary of section `id` for the model as it is now. The privacy
    // summary counts the found items again only when what it counts changed.
    QString summary(const QString& id);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshSummaries();
    void refreshOpen();
    void deleteTake();
    int hiddenCount();

    EditorModel& model_;
    EditorViewActions actions_;
    std::vector<SidebarSection*> sections_;
    QScrollArea* scroll_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* length_ = nullptr;
    LinkButton* delete_ = nullptr;
    FoundLists found_;
};

} // namespace quorbel
