#include "CutTextTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QToolTip>

namespace morv {

CutTextTips::CutTextTips(QAbstractItemView* view) : QObject(view), view_(view) {}

void CutTextTips::install(QAbstractItemView* view)
{
    view->viewport()->installEventFilter(new CutTextTips(view));
}

int CutTextTips::cellWidth(const QAbstractItemView* view, const QString& text)
{
    // The item delegate's margin on either side of the text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

void CutTextTips::updateLabel(QLabel* label)
{
    const bool cut =
        label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width();
    label->setToolTip(cut ? label->text() : QString());
}

bool CutTextTips::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the viewport has events of its own while the view is taken apart.
    if (event->type() != QEvent::ToolTip || watched != view_->viewport())
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    // What the view shows of the cell: a cell wider than the view is cut at its edge.
    const QRect shown = view_->visualRect(index) & view_->viewport()->rect();
    if (index.isValid() && cellWidth(view_, text) > shown.width())
        QToolTip::showText(help->globalPos(), text, view_->viewport(), shown);
    else
        QToolTip::hideText();
    return true;
}

TextWidthEstimate::TextWidthEstimate(const QFont& font) : metrics_(font)
{
    latin1_.fill(-1);
}

int TextWidthEstimate::advance(char16_t c)
{
    if (c < latin1_.size()) {
        int& known = latin1_[c];
        if (known < 0)
            known = metrics_.horizontalAdvance(QChar(c));
        return known;
    }
    const auto known = others_.constFind(c);
    if (known != others_.cend())
        return *known;
    return *others_.insert(c, metrics_.horizontalAdvance(QChar(c)));
}

int TextWidthEstimate::width(const QString& text)
{
    int sum = 0;
    for (const QChar c : text)
        sum += advance(c.unicode());
    return sum;
}

} // namespace morv
