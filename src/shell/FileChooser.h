#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace morv {

// The file-open dialog of the two browse buttons.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file, or nothing when the user cancelled. May throw a Failure.
    virtual std::optional<QString> chooseFile(const QString& title) = 0;
};

// One dialog for both buttons, opening with the file chosen last; no filter, no start
// folder.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent);
    ~DialogFileChooser() override;
    std::optional<QString> chooseFile(const QString& title) override;

private:
    QWidget* parent_;
    QPointer<QFileDialog> dialog_;
    QString lastFile_;
};

} // namespace morv
