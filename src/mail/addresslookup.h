#pragma once

#include <QObject>
#include <QTimer>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace qv::data {
class Connection;
}

// The address look-up of the composer's To, CC and BCC boxes: 750 ms after the last keystroke
// the address being typed (after the last ";") is looked up in CLIENTES and then PROVEEDORES by
// name or address, and the matches are offered as "address (name)"; the name is dropped again
// when the mail is sent.
class AddressLookup : public QObject
{
    Q_OBJECT
public:
    AddressLookup(QLineEdit *edit, qv::data::Connection *connection);

    // The offers for a typed text; empty when nothing matches or the tables cannot be read.
    QStringList Lookup(const QString &typed) const;
    QStringListModel *model() const { return m_model; }

private:
    void Search();
    void Choose(const QString &offer);

    QLineEdit *m_edit;
    qv::data::Connection *m_connection;
    QTimer m_timer;
    QStringListModel *m_model;
    QCompleter *m_completer;
};
