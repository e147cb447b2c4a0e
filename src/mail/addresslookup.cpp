/*
 * Completes the last address of a semicolon-separated box from two database tables. An edit by the
 * user restarts a single-shot timer; when it fires, Search looks up the text after the last
 * separator, fills the model and opens the popup. Choosing an offer writes it back over that last
 * part and leaves the earlier addresses alone. The edit box owns the look-up, which in turn owns
 * the model and the completer.
 */
#include "mail/addresslookup.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace {

QString currentAddress(const QString &text)
{
    return text.section(QLatin1Char(';'), -1).trimmed();
}

} // namespace

AddressLookup::AddressLookup(QLineEdit *edit, qv::data::Connection *connection)
    : QObject(edit), m_edit(edit), m_connection(connection), m_model(new QStringListModel(this)),
      m_completer(new QCompleter(m_model, this))
{
    // Each start() restarts the wait, so fast typing ends in one database search instead of one
    // per key.
    m_timer.setSingleShot(true);
    m_timer.setInterval(750);
    // Lookup has already matched by name or address, so the completer must show the model as it
    // is; filtering by prefix would drop matches found in the middle.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // setWidget only places the popup at the box; writing the chosen text is left to Choose, which
    // keeps the other addresses.
    m_completer->setWidget(m_edit);
    connect(&m_timer, &QTimer::timeout, this, &AddressLookup::Search);
    // textEdited is emitted for the user's edits but not for setText, so Choose and code that
    // fills the box do not start a search.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_timer.start(); });
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, &AddressLookup::Choose);
}

QStringList AddressLookup::Lookup(const QString &typed) const
{
    if (!m_connection || typed.isEmpty())
        return {};
    const qv::data::Dialect &d = m_connection->dialect();
    QStringList offers;
    // The tables are read one after the other, so customers come before suppliers and the name
    // order holds within each table.
    for (const char *table : {"CLIENTES", "PROVEEDORES"}) {
        qv::data::Query query(m_connection);
        query.setSQL(QStringLiteral("SELECT ") + d.concat({QStringLiteral("Email"), QStringLiteral("' ('"),
                                                           QStringLiteral("Nombre"), QStringLiteral("')'")})
                     + QStringLiteral(" AS Direccion FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ")
                     + d.foldedText(QStringLiteral("Nombre")) + QStringLiteral(" LIKE :p OR ")
                     + d.foldedText(QStringLiteral("Email")) + QStringLiteral(" LIKE :p ORDER BY Nombre")
                     + d.limitClause(50));
        // Case and accents do not matter to the search.
        query.setParam(QStringLiteral("p"), QString(QLatin1Char('%') + qv::data::Dialect::foldText(typed) + QLatin1Char('%')));
        try {
            query.open();
        } catch (const qv::data::DatabaseError &) {
            continue; // a database without the table has nobody to offer
        }
        for (query.first(); !query.eof(); query.next())
            if (!query.value(QStringLiteral("Direccion")).toString().isEmpty())
                offers << query.value(QStringLiteral("Direccion")).toString();
    }
    return offers;
}

void AddressLookup::Search()
{
    const QStringList offers = Lookup(currentAddress(m_edit->text()));
    m_model->setStringList(offers);
    // The user may have left the box during the wait; the popup opens only if it still has the
    // focus.
    if (!offers.isEmpty() && m_edit->hasFocus())
        m_completer->complete();
}

void AddressLookup::Choose(const QString &offer)
{
    QString text = m_edit->text();
    const qsizetype separator = text.lastIndexOf(QLatin1Char(';'));
    text = separator < 0 ? offer : text.left(separator + 1) + offer;
    m_edit->setText(text);
}
