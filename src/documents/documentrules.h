#pragma once

#include "core/services/documentseries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One line during a reorder of a document's lines: its key and its position.
struct TRowInfo
{
    QVariant key;
    double position = 0;
};

namespace qv::data {
class DataSet;
}

namespace qv::documents {

// The position of a new line: one past the greatest, 1 in a document without lines.
double nextPosition(const QList<double> &positions);

// The positions after the line `dragged` is dropped on the line `target`: the lines between
// them shift by one towards the dragged line's old place and the dragged line takes the
// target's position. Lines are matched by key; unknown keys change nothing.
QList<TRowInfo> dropLine(QList<TRowInfo> rows, const QVariant &dragged, const QVariant &target);

// Whether a document may only be viewed: issued sales invoices and tickets (key not a draft
// code), transferred quotes, orders and delivery notes. `pagadoBloquea` is the configuration's
// column (invalid when the column is absent): a non-null value replaces the lock, except for a
// document that has a tax-register record, which stays locked whatever it says.
bool documentLocked(const QString &table, const QString &key, bool traspasado, const QVariant &pagadoBloquea,
                    bool registered);
// Why a document that documentLocked keeps may not be deleted either, in the user's words.
QString lockedDeletionRefusal(const QString &table, const QString &key, bool registered);

// A document states at most three distinct VAT rates, one per base of its header (0 % is a rate
// like any other; a document without VAT has only that one); lines of other amounts (with a
// class) take none. Given the rates of the lines that count: empty when they fit, else the
// message that refuses the document.
QString vatRatesRefusal(const QList<double> &rates);

// Whether a document line holds nothing of its own: no product, no description, no amount and
// nothing else typed; only what every new line starts with (the keys `headerKey` and
// `headerKey` + "_DATOS", its position, the quantity 1 and the default VAT rate). Blank texts,
// an RTF without text, zeros and false count as nothing.
bool isEmptyLine(const QStringList &fields, const QVariantList &values, const QString &headerKey);
// Deletes the empty lines (isEmptyLine) of a document's lines dataset, which "Crear" or Enter
// started and the user left: they are neither saved, issued nor printed. The number deleted.
int dropEmptyLines(qv::data::DataSet &lines, const QString &headerKey);

} // namespace qv::documents
