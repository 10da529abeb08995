#pragma once

#include <QWidget>

namespace morv {

// The program's name banner behind the upper controls of the main window.
class Banner : public QWidget {
    Q_OBJECT

public:
    explicit Banner(QWidget* parent = nullptr);

    // A line on the name band that says what kind of run goes on (a trial that saves nothing);
    // empty for none.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString notice_;
};

} // namespace morv
