#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace morv {

DialogFileChooser::DialogFileChooser(QWidget* parent) : parent_(parent) {}

DialogFileChooser::~DialogFileChooser()
{
    delete dialog_.data();
}

std::optional<QString> DialogFileChooser::chooseFile(const QString& title)
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent_);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFile);
    }
    dialog_->setWindowTitle(title);
    if (!lastFile_.isEmpty())
        dialog_->selectFile(lastFile_);
    if (dialog_->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog_->selectedFiles();
    lastFile_ = files.isEmpty() ? QString() : files.first();
    // The path box shows it as a Windows user writes it, with backslashes there.
    return QDir::toNativeSeparators(lastFile_);
}

} // namespace morv
