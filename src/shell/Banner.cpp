#include "Banner.h"

#include <QLinearGradient>
#include <QPainter>

namespace morv {

namespace {
const QString bannerTitle = QStringLiteral("Morvelan 2 Orb");
const QString bannerSubtitle = QStringLiteral("MorvToOrb");
} // namespace

Banner::Banner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Banner::setNotice(const QString& notice)
{
    notice_ = notice;
    update();
}

void Banner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // The name band on top; below it a pale ground, so the labels over it stay readable.
    const qreal band = area.height() * 0.36;

    QLinearGradient top(area.topLeft(), QPointF(area.left(), band));
    top.setColorAt(0.0, QColor(0x2e, 0x4a, 0x6b));
    top.setColorAt(1.0, QColor(0x4f, 0x74, 0x9a));
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), band), top);

    QLinearGradient ground(QPointF(area.left(), band), area.bottomLeft());
    ground.setColorAt(0.0, QColor(0xe4, 0xec, 0xf4));
    ground.setColorAt(1.0, QColor(0xf7, 0xf9, 0xfb));
    painter.fillRect(QRectF(area.left(), band, area.width(), area.height() - band), ground);

    painter.setPen(QPen(QColor(0x9c, 0xb4, 0xcc), 1.0));
    painter.drawLine(QPointF(area.left(), band), QPointF(area.right(), band));

    QFont title = font();
    title.setBold(true);
    title.setPixelSize(qRound(band * 0.38));
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QRectF titleArea(area.left() + band * 0.25, area.top(), area.width(), band * 0.7);
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignBottom, bannerTitle);

    QFont subtitle = font();
    subtitle.setPixelSize(qRound(band * 0.16));
    painter.setFont(subtitle);
    painter.setPen(QColor(0xc8, 0xd8, 0xe8));
    const QRectF subtitleArea(area.left() + band * 0.27, area.top() + band * 0.7, area.width(),
                              band * 0.26);
    painter.drawText(subtitleArea, Qt::AlignLeft | Qt::AlignTop, bannerSubtitle);

    if (!notice_.isEmpty()) {
        QFont noticeFont = subtitle;
        noticeFont.setBold(true);
        painter.setFont(noticeFont);
        painter.setPen(QColor(0xff, 0xd1, 0x66));
        const QRectF noticeArea(area.left(), subtitleArea.top(), area.width() - band * 0.25,
                                subtitleArea.height());
        painter.drawText(noticeArea, Qt::AlignRight | Qt::AlignTop, notice_);
    }
}

} // namespace morv
