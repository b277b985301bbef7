#include "platform/desktop/file_panels.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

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

std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter(panel.typeName, {QStringLiteral("*.") + panel.suffix}));
    dialog.setDefaultSuffix(panel.suffix);
    dialog.setDirectory(panel.directory);
    dialog.selectFile(panel.name);
    return chosenFile(dialog);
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
    box.setInformativeText(alert.informativeText);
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

void runAlert(const Alert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    setUp(box, alert);
    box.exec();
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
