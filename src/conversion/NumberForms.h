#pragma once

#include <QString>

namespace morv {

// The three ways the program writes a number as text.

// A blank for zero or a positive number, a minus sign for a negative one, then the digits:
// 4711 gives " 4711", -5 gives "-5". Log texts and the numeric lookups use it.
QString withSignPosition(qint64 value);

// Number format "0": digits, a minus sign when negative, no blank, no grouping, no leading
// zeros. Every import marker and the marker lookups use it.
QString formatZero(qint64 value);

// Digits with a minus sign when negative: the company id in the staff query and counters.
QString plainDecimal(qint64 value);

// A counter box's text plus one, as the shortest decimal text ("1", "2", …). Throws a
// Failure when the text is not a number.
QString incrementedCounter(const QString& text);
// The same with any change, for taking back lines that were counted but not stored.
QString adjustedCounter(const QString& text, qint64 delta);

} // namespace morv
