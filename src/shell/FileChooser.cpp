#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace morv {

QString startFile(const QString& current, const QString& last)
{
    // Typed with backslashes or slashes, as a Windows user may write it.
    const QString typed = QDir::fromNativeSeparators(current.trimmed());
    if (typed.isEmpty())
        return last;
    const QFileInfo file(typed);
    if (file.isDir() || QFileInfo(file.absolutePath()).isDir())
        return file.absoluteFilePath();
    return last;
}

DialogFileChooser::DialogFileChooser(QWidget* parent) : parent_(parent) {}

DialogFileChooser::~DialogFileChooser()
{
    delete dialog_.data();
}

std::optional<QString> DialogFileChooser::chooseFile(const QString& title, const QString& current)
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent_);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFile);
    }
    dialog_->setWindowTitle(title);
    const QString start = startFile(current, lastFile_);
    if (QFileInfo(start).isDir()) {
        dialog_->setDirectory(start);
    } else if (!start.isEmpty()) {
        dialog_->setDirectory(QFileInfo(start).absolutePath());
        dialog_->selectFile(start);
    }
    if (dialog_->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog_->selectedFiles();
    lastFile_ = files.isEmpty() ? QString() : files.first();
    // The path box shows it as a Windows user writes it, with backslashes there.
    return QDir::toNativeSeparators(lastFile_);
}

} // namespace morv
