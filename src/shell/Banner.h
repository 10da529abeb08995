#pragma once

#include <QWidget>

namespace morv {

// The program's name banner behind the upper controls of the main window.
class Banner : public QWidget {
    Q_OBJECT

public:
    explicit Banner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morv
