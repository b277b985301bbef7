#include "platform/desktop/file_panels.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace quorbel::desktop {

namespace {

std::optional<std::filesystem::path> chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

QString filter(const QString& typeName, const QStringList& patterns)
{
    return typeName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

std::optional<QString> nameWithSuffix(const QString& typed, const QString& suffix)
{
    // Extensions a person may type from habit; any other dotted part
    // belongs to the name.
    static const QStringList fileTypes {"mp4", "m4v", "mov", "qt", "gif", "avi", "mkv", "webm", "wmv", "flv", "mpg",
                                        "mpeg", "ts", "apng", "png", "jpg", "jpeg", "webp", "heic", "srt", "vtt", "txt",
                                        "m4a", "mp3", "wav", "aac"};
    if (typed.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const qsizetype dot = typed.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : typed.mid(dot + 1);
    if (extension.compare(suffix, Qt::CaseInsensitive) == 0)
        return typed;
    const QString name = fileTypes.contains(extension, Qt::CaseInsensitive) ? typed.left(dot) : typed;
    return name + QLatin1Char('.') + suffix;
}

std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter(panel.typeName, {QStringLiteral("*.") + panel.suffix}));
    // The replace question is asked of the final name, below.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(panel.directory);
    dialog.selectFile(panel.name);
    for (;;) {
        const auto chosen = chosenFile(dialog);
        if (!chosen)
            return std::nullopt;
        const QFileInfo typed(QString::fromStdString(chosen->string()));
        const auto name = nameWithSuffix(typed.fileName(), panel.suffix);
        if (!name) {
            QMessageBox::warning(&dialog, QStringLiteral("Quorbel"),
                                 QStringLiteral("A name that begins with a dot is hidden. Choose another name."));
            continue;
        }
        const QFileInfo file(typed.dir(), *name);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
        if (file.exists()) {
            QMessageBox question(QMessageBox::Warning, QStringLiteral("Quorbel"),
                                 QStringLiteral("\u201C%1\u201D already exists. Do you want to replace it?")
                                     .arg(file.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, &dialog);
            question.setTextFormat(Qt::PlainText);
            question.setDefaultButton(QMessageBox::No);
            if (question.exec() != QMessageBox::Yes)
                continue;
        }
        return std::filesystem::path(file.absoluteFilePath().toStdString());
    }
}

std::optional<std::filesystem::path> runOpenPanel(const OpenPanel& panel)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList filters {filter(panel.typeName, panel.patterns)};
    for (const auto& [name, patterns] : panel.moreTypes)
        filters.append(filter(name, patterns));
    dialog.setNameFilters(filters);
    if (!panel.prompt.isEmpty())
        dialog.setWindowTitle(panel.prompt);
    if (!panel.directory.isEmpty())
        dialog.setDirectory(panel.directory);
    return chosenFile(dialog);
}

namespace {

void setUp(QMessageBox& box, const Alert& alert)
{
    // Texts from outside (file names, error descriptions) are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    setInformativePlainText(box, alert.informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    const QIcon icon = QApplication::windowIcon();
    if (alert.warning)
        box.setIcon(QMessageBox::Warning);
    else if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
}

} // namespace

void setInformativePlainText(QMessageBox& box, const QString& text)
{
    box.setInformativeText(text);
    // The box shows its informative text in the automatic format, as markup
    // when it looks like some (its label is made with the first text), and
    // lets both labels open links.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
}

void runAlert(const Alert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    setUp(box, alert);
    box.exec();
}

bool runConfirm(const Confirm& confirm)
{
    QMessageBox box(QApplication::activeWindow());
    setUp(box, confirm.alert);
    box.setStandardButtons(QMessageBox::NoButton);
    QPushButton* yes = box.addButton(confirm.confirmTitle, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(confirm.cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

int runChoice(const Choice& choice)
{
    QMessageBox box(QApplication::activeWindow());
    setUp(box, choice.alert);
    box.setStandardButtons(QMessageBox::NoButton);
    std::vector<QPushButton*> buttons;
    for (const QString& title : choice.buttons)
        buttons.push_back(box.addButton(title, QMessageBox::ActionRole));
    if (buttons.empty())
        buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(buttons.front());
    const int escape = std::clamp(choice.escapeIndex.value_or(int(buttons.size()) - 1), 0, int(buttons.size()) - 1);
    box.setEscapeButton(buttons[size_t(escape)]);
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? escape : int(chosen - buttons.begin());
}

QMessageBox* openAlert(const Alert& alert, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    setUp(*box, alert);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

} // namespace quorbel::desktop
