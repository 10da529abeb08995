#include "WidgetInteraction.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace morv {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void WidgetInteraction::showMessage(const QString& title, const QString& text, MessageIcon icon)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

int WidgetInteraction::choose(const QString& title, const QString& text, MessageIcon icon,
                              const QStringList& buttons, int safeChoice)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        // The first button answers the box; a safe one after it declines; any other is an
        // action of its own beside them.
        const QMessageBox::ButtonRole role = i == 0            ? QMessageBox::AcceptRole
                                             : i == safeChoice ? QMessageBox::RejectRole
                                                               : QMessageBox::ActionRole;
        added.append(box.addButton(buttons.at(i), role));
    }
    if (safeChoice >= 0 && safeChoice < added.size()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.at(safeChoice)));
        box.setEscapeButton(added.at(safeChoice));
    }
    box.exec();
    const qsizetype chosen = added.indexOf(box.clickedButton());
    return chosen < 0 ? safeChoice : int(chosen);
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
