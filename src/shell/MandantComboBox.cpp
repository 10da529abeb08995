#include "MandantComboBox.h"

#include "CutTextTips.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace morv {

namespace {
const QString idHeader = QStringLiteral("ID");
const QString descriptionHeader = QStringLiteral("Bezeichung");
constexpr int idColumn = 0;
// What the edit field shows of the chosen row, its number and name; the list does not show it.
constexpr int shownColumn = 2;
const QString shownSeparator = QStringLiteral(" – ");
} // namespace

MandantComboBox::MandantComboBox(QWidget* parent)
    : QComboBox(parent), model_(new QStandardItemModel(0, 3, this))
{
    model_->setHorizontalHeaderLabels({idHeader, descriptionHeader});
    auto* view = new QTreeView(this);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setAllColumnsShowFocus(true);
    view->setUniformRowHeights(true);
    view->header()->setStretchLastSection(true);
    view->header()->setSectionsMovable(false);
    setModel(model_);
    setView(view);
    view->setColumnHidden(shownColumn, true);
    // A long company name is cut by the fixed width of the list.
    CutTextTips::install(view);
    setModelColumn(shownColumn);
    // Editable only so that a value without a row can show; the value is chosen, not typed.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
}

bool MandantComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the edit field opens the list, as with a list that cannot be typed into.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void MandantComboBox::addRow(const QString& text)
{
    const qsizetype at = separator_.isEmpty() ? -1 : text.indexOf(separator_);
    const QString id = at < 0 ? text : text.left(at);
    const QString description = at < 0 ? QString() : text.mid(at + separator_.size());
    QList<QStandardItem*> row{
        new QStandardItem(id), new QStandardItem(description),
        new QStandardItem(description.isEmpty() ? id : id + shownSeparator + description)};
    for (QStandardItem* item : row)
        item->setEditable(false);
    // Keep what the edit field shows: adding a row must not change the value.
    const QString shown = value();
    const int current = currentIndex();
    model_->appendRow(row);
    if (current < 0) {
        setCurrentIndex(-1);
        setEditText(shown);
    }
}

int MandantComboBox::rowCount() const
{
    return model_->rowCount();
}

QString MandantComboBox::cellText(int row, int column) const
{
    const QStandardItem* item = model_->item(row, column);
    return item ? item->text() : QString();
}

QString MandantComboBox::value() const
{
    // The input check reads the number, whatever the field shows beside it.
    const int row = currentIndex();
    return row < 0 ? currentText() : model_->item(row, idColumn)->text();
}

void MandantComboBox::setValue(const QString& value)
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->item(row, idColumn)->text() == value) {
            setCurrentIndex(row);
            return;
        }
    }
    setCurrentIndex(-1);
    setEditText(value);
}

} // namespace morv
