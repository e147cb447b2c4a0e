/*
 * Turns the rows of CAMPOS, which describe configurable fields, into definitions, and decides
 * which kind of control shows a field from its type and its Valores text. Readers go through
 * allCampos, which holds the rows in the connection's metadata cache, and filter their own copy.
 * For fields whose values come from a SELECT, pickerClassFor derives a list window's class name.
 * HeldSelect runs such a statement with parameters taken from the master record and reopens it
 * when that record changes as a whole.
 */
#include "forms/base/camposcontrols.h"

#include "core/datamodulemain.h"
#include "forms/base/editoritems.h"
#include "forms/base/formhelpers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/metadatacache.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

#include <QRegularExpression>

namespace qv::forms {

namespace {

bool same(const QString &a, const char *b)
{
    // The literals are read as UTF-8 so that accented types such as "Número" compare correctly.
    return a.trimmed().compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

CampoDef campoFrom(const qv::data::Query &q)
{
    CampoDef def;
    def.tabla = q.value(QStringLiteral("Tabla")).toString();
    def.campo = q.value(QStringLiteral("Campo")).toString();
    def.tipo = q.value(QStringLiteral("Tipo")).toString();
    def.etiqueta = q.value(QStringLiteral("Etiqueta")).toString();
    def.valores = q.value(QStringLiteral("Valores")).toString();
    def.propiedades = q.value(QStringLiteral("Propiedades")).toString();
    def.deshabilitado = q.fieldByName(QStringLiteral("Deshabilitado")).asBoolean();
    return def;
}

} // namespace

// Lines "A=1" and "B=2" are read as the list "A=1,B=2". Blank lines are dropped first, as they
// would become empty items.
QString CampoDef::property(const QString &propertyName) const
{
    // The lines are joined with commas and read as one list, so a value with a comma must be quoted.
    const QStringList lines = propiedades.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    return commaTextValue(commaTextValues(lines.join(QLatin1Char(','))), propertyName);
}

QList<CampoDef> allCampos(qv::data::Connection &db)
{
    // Another installation may have added or changed a field since the last opening.
    return qv::data::MetadataCache::of(db).valueWhileUnchanged<QList<CampoDef>>(QStringLiteral("CAMPOS"), [&db] {
        qv::data::Query q(&db);
        // The order by key is the order in which readCampos returns a table's fields.
        q.setSQL(QStringLiteral("SELECT * FROM CAMPOS ORDER BY ID_CAMPOS"));
        q.open();
        QList<CampoDef> rows;
        for (q.first(); !q.eof(); q.next())
            rows << campoFrom(q);
        return rows;
    });
}

QList<CampoDef> readCampos(qv::data::Connection &db, const QString &tabla)
{
    // allCampos returns by value, so removing rows here leaves the cached list intact.
    QList<CampoDef> rows = allCampos(db);
    // As the database compares the names: exactly.
    rows.removeIf([&tabla](const CampoDef &def) { return def.tabla != tabla; });
    return rows;
}

// Unlike readCampos this ignores case, so a true result does not promise that readCampos finds
// rows for the same spelling. An empty prefix matches any row.
bool hasCamposFor(qv::data::Connection &db, const QString &prefix)
{
    const QList<CampoDef> rows = allCampos(db);
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&prefix](const CampoDef &def) { return def.tabla.startsWith(prefix, Qt::CaseInsensitive); });
}

bool isSelectSql(const QString &valores)
{
    // Only capitals with plain spaces around the keywords count: "select a from b" is not taken as
    // SQL, and campoControlFor would treat it as a fixed list for a "Texto" field.
    return valores.contains(QLatin1String("SELECT ")) && valores.contains(QLatin1String(" FROM "));
}

bool isXmlSelectSql(const QString &valores)
{
    return isSelectSql(valores) && valores.contains(QLatin1String(" AS XML"));
}

// The type picks the family and Valores the variant. For types with two variants, a Valores that
// is not recognised gives the plain one: "Fecha" with anything but "qDateTime" is a date without
// time.
CampoControl campoControlFor(const QString &tipo, const QString &valores)
{
    using K = CampoControlKind;
    const QString v = valores.trimmed();
    if (same(tipo, "Texto")) {
        if (v.isEmpty())
            return {K::Text, QStringLiteral("qText")};
        // Tested before the plain SELECT, which an XML one also satisfies and would otherwise
        // claim.
        if (isXmlSelectSql(v))
            return {K::XmlLookup, QStringLiteral("qLookupComboBox")};
        if (isSelectSql(v))
            return {K::SqlLookup, QStringLiteral("qLookupComboBox")};
        return {K::FixedCombo, QStringLiteral("qComboBox")};
    }
    if (same(tipo, "Sí/No"))
        return same(v, "qToggle") ? CampoControl{K::Toggle, QStringLiteral("qToggle")}
                                  : CampoControl{K::CheckBox, QStringLiteral("qCheckBox")};
    if (same(tipo, "Fecha"))
        return same(v, "qDateTime") ? CampoControl{K::DateTime, QStringLiteral("qDateTime")}
                                    : CampoControl{K::Date, QStringLiteral("qDate")};
    if (same(tipo, "Número"))
        return {K::Number, isNumberItem(v) ? findEditorItem(v)->name : QStringLiteral("qFloat")};
    if (same(tipo, "Memo")) {
        if (same(v, "qRTF"))
            return {K::RichText, QStringLiteral("qRTF")};
        // Looks for the XML declaration anywhere in the text, so XML stored without it gives a
        // plain memo.
        if (v.contains(QLatin1String("<?xml")))
            return {K::XmlGrid, QString()};
        return {K::Memo, QStringLiteral("qMemo")};
    }
    if (same(tipo, "Imagen"))
        return {K::Picture, QStringLiteral("qLink")};
    if (same(tipo, "Código"))
        return {K::Barcode, QStringLiteral("qText"), qv::barcode::kindFromText(v)};
    if (same(tipo, "Enlace"))
        return same(v, "qMail") ? CampoControl{K::Mail, QStringLiteral("qMail")}
                                : CampoControl{K::Link, QStringLiteral("qLink")};
    if (same(tipo, "Firma"))
        return {K::Signature, QStringLiteral("qImage")};
    if (same(tipo, "Color"))
        return {K::Color, QString()};
    // An unknown type gives a default CampoControl and no error.
    return {};
}

QString pickerClassFor(const QString &sql)
{
    // Finds the first FROM followed by a plain name, so "FROM (SELECT" is passed over and the
    // inner table may be found.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql);
    if (!m.hasMatch())
        return {};
    // Underscores go but the case stays: "FROM INGRESOS_PROGRAMADOS" gives
    // "TQDBFormListINGRESOSPROGRAMADOS".
    return QStringLiteral("TQDBFormList") + m.captured(1).remove(QLatin1Char('_'));
}

// Binds no parameters, unlike HeldSelect::open, which takes them from the master record.
void runHeldSelect(qv::data::Query &query, const QString &sql)
{
    query.close();
    query.setSQL(sql);
    qv::data::openReadOnly(query);
}

HeldSelect::HeldSelect(qv::data::Query *query, qv::data::DataSource *master, QObject *parent)
    : QObject(parent)
    , m_query(query)
    , m_master(master)
{
    // Without a master nothing triggers a reopening, but open can still be called and binds nulls.
    if (!master)
        return;
    // Parameters follow the edited record; the statement is opened read-only each time, never
    // through the query's own master link.
    connect(master, &qv::data::DataSource::dataChange, this, [this](qv::data::Field *field) {
        // A field is passed when just that one changed; only a change of the whole record,
        // signalled with none, runs the statement again.
        if (field || !m_query)
            return;
        // Qt does not support exceptions leaving a slot, so a database error ends here as a
        // message and reopened is not emitted. Direct callers of open get the exception
        // themselves.
        try {
            open();
            emit reopened();
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(e.message());
        }
    });
}

void HeldSelect::open()
{
    m_query->close();
    const qv::data::DataSet *record = m_master ? m_master->dataSet() : nullptr;
    // Parameters are matched to the record's fields by name and all are set again at each opening.
    // One with no such field, or with the record closed, becomes null, so no value of the previous
    // record lingers.
    for (const QString &name : m_query->paramNames()) {
        const qv::data::Field *f = record && record->isActive() ? record->findField(name) : nullptr;
        m_query->setParam(name, f ? f->value() : QVariant());
    }
    qv::data::openReadOnly(*m_query);
}

} // namespace qv::forms
