#pragma once

#include <QComboBox>

class QStandardItemModel;

namespace morv {

// A drop-down list with the columns "ID" and "Bezeichung". Rows come as one text split at
// the field separator; the value is the ID of the chosen row. The edit field shows the ID and
// the name of the chosen row ("3 – Werkstatt Nord"), or the value alone where no row has it.
class MandantComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit MandantComboBox(QWidget* parent = nullptr);

    void setFieldSeparator(const QString& separator) { separator_ = separator; }
    const QString& fieldSeparator() const { return separator_; }
    // "3|Werkstatt Nord": the ID before the first separator, the description after it.
    void addRow(const QString& text);
    int rowCount() const;
    QString cellText(int row, int column) const;

    QString value() const;
    // Chooses the row with this ID; without such a row the text alone is shown.
    void setValue(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItemModel* model_;
    QString separator_;
};

} // namespace morv
