#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QObject>
#include <array>

class QAbstractItemView;
class QLabel;
class QString;

namespace morv {

// The fixed layout cuts texts wider than their place: a log line, a company's name in the
// drop-down, the connection line. Such a text shows whole as its tool tip.
class CutTextTips : public QObject {
    Q_OBJECT

public:
    // Every cell of the view whose text the view cuts shows it whole as its tool tip.
    static void install(QAbstractItemView* view);
    // The width a cell of the view needs to show the text whole, its margins included.
    static int cellWidth(const QAbstractItemView* view, const QString& text);
    // The label's whole text as its tool tip when the label cuts it, else no tool tip.
    static void updateLabel(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CutTextTips(QAbstractItemView* view);

    QAbstractItemView* view_;
};

// A text's width in a font from the advances of its characters, without shaping: close to
// the width drawn, and cheap enough for every line of a long log.
class TextWidthEstimate {
public:
    explicit TextWidthEstimate(const QFont& font);
    int width(const QString& text);

private:
    int advance(char16_t c);

    QFontMetrics metrics_;
    std::array<int, 256> latin1_;
    QHash<char16_t, int> others_;
};

} // namespace morv
