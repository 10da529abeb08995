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
    // The chosen file, or nothing when the user cancelled. current: the path in the box the
    // file is chosen for. May throw a Failure.
    virtual std::optional<QString> chooseFile(const QString& title, const QString& current) = 0;
};

// One dialog for both buttons, without a filter. It opens in the folder of the path in the box,
// that file chosen where it is there; with an empty box, with the file chosen last.
// Where such a dialog starts for the path in a box, after last was chosen: that path made
// absolute where it names a folder, or a file in a folder, that is there; else last.
QString startFile(const QString& current, const QString& last);

class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent);
    ~DialogFileChooser() override;
    std::optional<QString> chooseFile(const QString& title, const QString& current) override;

private:
    QWidget* parent_;
    QPointer<QFileDialog> dialog_;
    QString lastFile_;
};

} // namespace morv
