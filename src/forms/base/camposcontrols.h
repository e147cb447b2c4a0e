#pragma once

#include "platform/barcode/barcode.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QWidget;
class TQDBFormList;

#include "platform/data/query.h"

namespace qv::data {
class Connection;
class DataSource;
} // namespace qv::data
namespace qv::ui {
class LayoutControl;
}

namespace qv::forms {

// One row of CAMPOS as the controls read it.
struct CampoDef
{
    QString tabla;
    QString campo;
    QString tipo;
    QString etiqueta;
    QString valores;
    QString propiedades;
    bool deshabilitado = false;

    // Table and field run together: the name of the field's control.
    QString name() const { return tabla + campo; }
    // A name of the properties (one name=value per line, read as one comma-separated list).
    QString property(const QString &propertyName) const;
};

// The rows of CAMPOS, in the order they were made: read once per connection (MetadataCache) and
// again after the program writes them; throws DatabaseError.
QList<CampoDef> allCampos(qv::data::Connection &db);
// Those of one table.
QList<CampoDef> readCampos(qv::data::Connection &db, const QString &tabla);
// Whether any row's table begins with `prefix` (a list whose table has none keeps its columns).
bool hasCamposFor(qv::data::Connection &db, const QString &prefix);

enum class CampoControlKind {
    None,        // a kind the program does not know: no control
    Text,
    FixedCombo,  // Texto with a list of lines
    SqlLookup,   // Texto with a SELECT
    XmlLookup,   // Texto with a SELECT ... AS XML
    Toggle,
    CheckBox,
    Date,
    DateTime,
    Number,
    RichText,
    XmlGrid,     // Memo holding a data-packet template
    Memo,
    Picture,
    Barcode,
    Mail,
    Link,
    Signature,
    Color,
};

struct CampoControl
{
    CampoControlKind kind = CampoControlKind::None;
    QString item;    // the editor item it uses ("qMoney", "qText", ...); empty for none
    qv::barcode::BarcodeKind barcode = qv::barcode::BarcodeKind::Qr;
};

// The control a field of kind `tipo` with these values gets.
CampoControl campoControlFor(const QString &tipo, const QString &valores);

// "SELECT " and " FROM " in the values: a statement, not a list of choices.
bool isSelectSql(const QString &valores);
// ... also " AS XML": its first column holds a data packet.
bool isXmlSelectSql(const QString &valores);
// The list class that picks values for a statement: "TQDBFormList" + the table after FROM
// without its underscores ("FORMAS_PAGO" gives "TQDBFormListFORMASPAGO"); empty when none.
QString pickerClassFor(const QString &sql);

// A statement held in the database, opened as one read-only SELECT every time its master
// record changes: its parameters named like the master's fields take that record's values.
// A failure is shown to the user and leaves the query closed.
class HeldSelect : public QObject
{
    Q_OBJECT
public:
    HeldSelect(qv::data::Query *query, qv::data::DataSource *master, QObject *parent);
    qv::data::Query *query() const { return m_query; }
    // Opens it now; throws DatabaseError (a write refused, a syntax error, a missing table).
    void open();

signals:
    void reopened();

private:
    QPointer<qv::data::Query> m_query;
    QPointer<qv::data::DataSource> m_master;
};

// Where the controls of user-defined fields hang: the owner of their look-up queries and
// datasets, the record whose fields the look-ups' parameters take, and the list whose stored
// script sees edits in their grids (null: none).
struct CampoControlsHost
{
    QObject *owner = nullptr;
    qv::data::DataSource *master = nullptr;
    TQDBFormList *list = nullptr;
};

// One control per row, in row order, bound to pDS and placed in pLayout (a designed item
// "Layout" + control name keeps its own editor; otherwise a new group under the root). A row
// whose statement fails gets no control and its message is shown.
void createCampoControls(const QList<CampoDef> &rows, qv::data::DataSource *pDS, qv::ui::LayoutControl *pLayout,
                         const CampoControlsHost &host);

// Runs a statement held in the database once, read-only, in `query` (the data module's shared
// query); throws DatabaseError.
void runHeldSelect(qv::data::Query &query, const QString &sql);

} // namespace qv::forms
