#include "WidgetInteraction.h"

#include <QApplication>
#include <QMessageBox>

namespace morv {

void WidgetInteraction::showMessage(const QString& title, const QString& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void WidgetInteraction::beep()
{
    QApplication::beep();
}

void WidgetInteraction::setBusyCursor(bool busy)
{
    // One wait cursor at most: the override cursors of Qt stack, the pointer of old did not.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetInteraction::processPendingEvents()
{
    // Once per imported record would repaint the window thousands of times a second; a
    // person sees no difference at this rate, and a close request still answers at once.
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < eventIntervalMs)
        return;
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

} // namespace morv
