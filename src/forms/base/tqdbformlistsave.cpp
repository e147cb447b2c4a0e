// The edit protocol of the list window: opening the editor on a record and saving the edit.
#include "forms/base/tqdbformlist.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/data/copydatasetrecords.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

using qv::data::ClientDataSet;
using qv::data::DataSet;
using qv::data::Field;

using qv::forms::dm;

namespace {

// Bound controls stay quiet while the save works on the dataset, and hear again whatever happens.
class QuietControls
{
public:
    // Held in a narrow scope: the destructor calls enableControls also when an exception leaves
    // the block, so each disableControls is paired. It keeps a reference, so the dataset must
    // outlive it.
    explicit QuietControls(DataSet &set) : m_set(set) { m_set.disableControls(); }
    ~QuietControls() { m_set.enableControls(); }
    QuietControls(const QuietControls &) = delete;
    QuietControls &operator=(const QuietControls &) = delete;

private:
    DataSet &m_set;
};

// A tag other than 1 or 2 reads as a delete. A copy carries tag 1, so its editor is titled like a
// new record.
QString verbCaption(int tag)
{
    switch (tag) {
    case 1: return QStringLiteral("Crear");
    case 2: return QStringLiteral("Modificar");
    default: return QStringLiteral("Eliminar");
    }
}

// Data controls of an editor, whose enabled state a delete records and restores.
bool isDataControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w);
}

// Fields named in excluded are left as they are, neither locked nor unlocked. Nested datasets are
// handled before the exclusion test, so a line of this table's prefix plus * frees only its own
// fields; the nested tables are judged by their own prefix.
void setFieldsReadOnly(DataSet &set, bool readOnly, const QStringList &excluded)
{
    const QString prefix = qv::forms::tablePrefix(set);
    for (int i = 0; i < set.fieldCount(); ++i)
        if (DataSet *nested = set.field(i)->nestedDataSet())
            setFieldsReadOnly(*nested, readOnly, excluded);
    if (qv::forms::hasLine(excluded, prefix + QLatin1Char('*')))
        return;
    QuietControls quiet(set);
    for (int i = 0; i < set.fieldCount(); ++i) {
        Field *f = set.field(i);
        if (!qv::forms::hasLine(excluded, prefix + f->fieldName()))
            f->readOnly = readOnly;
    }
}

} // namespace

// Both columns are needed, not TOTAL alone. Callers test this before totalText, which reads TOTAL
// without checking that it is there.
bool TQDBFormList::hasTotal() const
{
    return ClientDataSetMaster->findField(QStringLiteral("Fecha")) && ClientDataSetMaster->findField(QStringLiteral("TOTAL"));
}

QString TQDBFormList::totalText() const
{
    return qv::forms::euroText(ClientDataSetMaster->fieldByName(QStringLiteral("TOTAL")).asFloat());
}

// Reads the current row of the dataset, so the answer changes once a save renumbers the record. It
// is empty when the dataset has no sClave column.
QString TQDBFormList::recordKey() const
{
    const Field *key = ClientDataSetMaster->findField(sClave);
    return key ? key->asString() : QString();
}

// With sClave2 set, both parts must match, as in "A = :clave AND B = :clave2"; without it key2 is
// ignored. An insert passes an empty key, and since no row equals null the query then gives the
// columns without a record.
void TQDBFormList::prepareRecordQuery(const QVariant &key, const QVariant &key2)
{
    // The record query is the list's SELECT cut to one record by its key, bound.
    qv::forms::ListSql record;
    record.setBase(sSQLEdit);
    QString condition = sClave + QStringLiteral(" = :clave");
    QVariantMap values{{QStringLiteral("clave"), key}};
    if (!sClave2.isEmpty()) {
        condition += QStringLiteral(" AND ") + sClave2 + QStringLiteral(" = :clave2");
        values.insert(QStringLiteral("clave2"), key2);
    }
    record.setSearchCondition({condition, values});
    QMaster->close();
    QMaster->setSQL(record.sqlWithoutOrder());
    const QVariantMap bound = record.values();
    for (auto it = bound.cbegin(); it != bound.cend(); ++it)
        QMaster->setParam(it.key(), it.value());
}

// The query gets its new key before the dataset is closed and opened again, so the open reads the
// record asked for. The read-only flag is cleared because this one dataset serves one edit after
// another.
void TQDBFormList::openRecord(const QVariant &key, const QVariant &key2)
{
    prepareRecordQuery(key, key2);
    ClientDataSetMaster->setReadOnly(false);
    ClientDataSetMaster->close();
    ClientDataSetMaster->open();
}

// Shows the editor and returns at once, with false on each path: the outcome is settled later by
// qApplyUpdates. Meanwhile the list and the main window are disabled, so no second edit can start
// from them. An action other than INSERT, UPDATE or DELETE is taken as a copy.
bool TQDBFormList::DataSetAction(const QString &sAction)
{
    bMrOK = false;
    const QString focusedKey = qGetCurrentValue(sClave).toString();
    const bool inserting = sAction == QLatin1String("INSERT");
    // For an insert sOldKeyValue is the word NULL, while sOldKey keeps the focused key whatever
    // the action. registerInvoice compares sOldKey with the new key when an existing record is
    // saved.
    sOldKeyValue = inserting ? QStringLiteral("NULL") : focusedKey;
    sOldKey = focusedKey;
    sOldTotal.clear();
    ensureEditor();
    try {
        openRecord(inserting ? QVariant() : QVariant(focusedKey), qGetCurrentValue(sClave2));
        // Waits until openRecord has opened the dataset, and runs once: m_editorBuilt stops a
        // second edit from adding the controls again.
        if (m_genericEditor && !m_editorBuilt) {
            pFormEdit->AddFieldControls(pFormEdit->dataSourceMaster());
            m_editorBuilt = true;
        }
        // Taken before the user can change anything, because the log text of an update names both
        // the old and the new total.
        if (hasTotal() && !ClientDataSetMaster->isEmpty())
            sOldTotal = totalText();
        // An empty result is normal for an insert. For the other actions it means the focused row
        // is still in the list but no longer in the database, so the edit ends before the editor
        // is shown.
        if (!inserting && ClientDataSetMaster->isEmpty()) {
            dm().qShowMessage(dm().qLocalize(QStringLiteral("El registro ha sido eliminado.")));
            ClientDataSetMaster->close();
            setTag(0);
            return false;
        }
        pFormEdit->sOldKeyValue = focusedKey;
        pFormEdit->sTabla = sTabla;
        pFormEdit->sClave = sClave;
        pSLControlList.reset();
        if (inserting)
            beginInsert();
        else if (sAction == QLatin1String("UPDATE"))
            beginUpdate();
        else if (sAction == QLatin1String("DELETE"))
            beginDelete();
        else
            beginCopy();
    } catch (const qv::data::DatabaseError &e) {
        // The begin methods set the tags before they finish, so a failure there must put them back
        // to 0, the value for no edit under way.
        dm().qShowMessage(e.message());
        setTag(0);
        ClientDataSetMaster->setTag(0);
        return false;
    }
    // beginCopy leaves the editor's own tag alone, so it is taken from the dataset here, before
    // the title is made from it.
    pFormEdit->setTag(ClientDataSetMaster->tag());
    pFormEdit->setWindowTitle(windowTitle() + QStringLiteral(" » ") + dm().qLocalize(verbCaption(pFormEdit->Tag())));
    // The owner as loaded, which runSave writes back on an update so that an edit does not change
    // it. It stays empty when nobody is logged in, and the save then leaves IdUsuario alone.
    const Field *owner = ClientDataSetMaster->findField(QStringLiteral("IdUsuario"));
    sValueUser = loggedIn() && owner ? owner->asString() : QString();
    if (QWidget *main = qv::forms::mainWindow())
        main->setEnabled(false);
    pFormEdit->show();
    pFormEdit->raise();
    setEnabled(false);
    return false;
}

// The row is posted with its key at once and then reopened, so the user edits a row that already
// has a key. The record itself is written by applyUpdates in the save, where the key may still be
// replaced if it has been taken meanwhile.
void TQDBFormList::beginInsert()
{
    setTag(1);
    ClientDataSetMaster->setTag(1);
    pFormEdit->setTag(1);
    ClientDataSetMaster->insert();
    QString key = dm().qGetNextDataBaseId(sTabla, sClave);
    if (key.isEmpty())
        key = sFirstID;
    ClientDataSetMaster->fieldByName(sClave).setValue(key);
    ClientDataSetMaster->post();
    ClientDataSetMaster->edit();
}

void TQDBFormList::beginUpdate()
{
    setTag(2);
    ClientDataSetMaster->setTag(2);
    pFormEdit->setTag(2);
    ClientDataSetMaster->edit();
    // With bLock, only the fields listed in sEditables stay open to change. The list is kept in
    // pSLFieldList, whose presence tells endEdit that there is a lock to lift.
    if (bLock) {
        pSLFieldList = qv::forms::fieldListLines(sEditables);
        qSetReadOnly(true, *pSLFieldList);
    }
}

// Deletes nothing yet: the record is shown with its controls disabled, and runSave deletes it once
// the editor is accepted. pSLControlList must be a fresh list, as qSetEnable appends the former
// states to it.
void TQDBFormList::beginDelete()
{
    setTag(3);
    ClientDataSetMaster->setTag(3);
    pFormEdit->setTag(3);
    pSLControlList = QStringList();
    qSetEnable(pFormEdit, *pSLControlList, false);
}

// The rows are held in a local dataset because the master is emptied before they are put back
// under the new key. Tag 1 makes the save treat the result as a new record, with owner stamping
// and key retry.
void TQDBFormList::beginCopy()
{
    ClientDataSet copy;
    copy.copyFrom(*ClientDataSetMaster);
    ClientDataSetMaster->emptyDataSet();
    QString key = dm().qGetNextDataBaseId(sTabla, sClave);
    if (key.isEmpty())
        key = QStringLiteral("0");
    qv::data::copyDataSetRecords(&copy, ClientDataSetMaster, sClave, key);
    ClientDataSetMaster->first();
    ClientDataSetMaster->edit();
    setTag(1);
    ClientDataSetMaster->setTag(1);
}

// Three outcomes: a cancelled editor ends the edit and gives false; a refused or failed save gives
// false but keeps the tags and locks, so the same edit can be tried again; only a committed save
// gives true. Logging, sending and refreshing come after the commit, so they never act on a save
// that was undone.
bool TQDBFormList::qApplyUpdates()
{
    setToolTip(windowTitle());
    if (!pFormEdit || pFormEdit->modalResult() != mrOk) {
        endEdit();
        return false;
    }
    const bool deleting = Tag() == 3;
    // beforeSave can refuse a new or changed record, which leaves the edit open. A delete is not
    // put to it.
    if (!deleting && !beforeSave())
        return false;
    // Must be set before runSave, because registerInvoice does nothing while it is false.
    bMrOK = true;
    ClientDataSet audit;
    QString oper;
    QString text;
    bool registered = false;
    try {
        // The record and its invoice registration share this transaction. An exception from either
        // skips the commit.
        qv::data::Transaction transaction(connection());
        runSave(audit, oper, text, registered);
        transaction.commit();
    } catch (const std::exception &e) {
        QString reason = QString::fromUtf8(e.what());
        if (const auto *db = dynamic_cast<const qv::data::DatabaseError *>(&e))
            reason = db->message();
        else if (const auto *tax = dynamic_cast<const TaxRegisterError *>(&e))
            reason = tax->message();
        // The record comes back as the user left it, for another try or a cancel.
        if (deleting)
            ClientDataSetMaster->cancelUpdates();
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error aplicando cambios: ")) + reason);
        return false;
    }
    // Read after the save, since the key may have been changed by a retry. After a delete it is
    // not used for the refresh.
    const QString savedKey = recordKey();
    dm().SaveLog(oper, text, &audit);
    if (registered)
        dm().qVeriFactuEnviar(false);
    if (pDataSetToUpdate) {
        pDataSetToUpdate->close();
        pDataSetToUpdate->open();
    }
    afterSaveRefresh(savedKey, deleting);
    endEdit();
    return true;
}

// Runs inside the caller's transaction and reports by exception. It fills the log texts and the
// audit copy but logs nothing itself, and registered tells the caller whether there is an invoice
// record to send after the commit.
void TQDBFormList::runSave(ClientDataSet &audit, QString &oper, QString &text, bool &registered)
{
    const QString caption = windowTitle();
    // Settles the edit that the begin methods left open, before the save works on the row.
    ClientDataSetMaster->checkBrowseMode();
    switch (Tag()) {
    case 1: {
        {
            QuietControls quiet(*ClientDataSetMaster);
            // The order matters: the owner goes into the same write as the record, and the invoice
            // is registered last, when the key is final.
            stampOwner();
            applyWithKeyRetry();
            registered = registerInvoice();
        }
        text = QStringLiteral("Registro nuevo ") + recordKey();
        if (hasTotal())
            text += QStringLiteral(". Total ") + totalText();
        oper = QStringLiteral("Crear ") + caption;
        audit.copyFrom(*ClientDataSetMaster);
        break;
    }
    case 2: {
        {
            QuietControls quiet(*ClientDataSetMaster);
            const Field *owner = ClientDataSetMaster->findField(QStringLiteral("IdUsuario"));
            // Writes the loaded owner back over whatever the editor left in the field.
            if (!ClientDataSetMaster->readOnly() && !sValueUser.isEmpty() && owner) {
                ClientDataSetMaster->edit();
                ClientDataSetMaster->fieldByName(QStringLiteral("IdUsuario")).setValue(sValueUser);
                ClientDataSetMaster->post();
            }
            // A read-only dataset is not written, yet registerInvoice still runs after it.
            if (!ClientDataSetMaster->readOnly())
                applyWithKeyRetry();
            registered = registerInvoice();
        }
        const QString key = recordKey();
        text = QStringLiteral("Registro afectado ") + sOldKeyValue;
        // A change of key from A1 to A2 is logged as "Registro afectado A1 con nuevo valor A2",
        // and the audit copy carries A1 as OldKeyValue, since its rows hold only the new key.
        if (key != sOldKeyValue)
            text += QStringLiteral(" con nuevo valor ") + key;
        if (hasTotal())
            text += QStringLiteral(". Total anterior ") + sOldTotal + QStringLiteral(", nuevo total ") + totalText();
        oper = QStringLiteral("Modificar ") + caption;
        audit.copyFrom(*ClientDataSetMaster);
        if (key != sOldKeyValue)
            audit.setPacketParam(QStringLiteral("OldKeyValue"), sOldKeyValue);
        break;
    }
    case 3: {
        // Text, total and audit copy are all taken before deleteRecord, while the record is still
        // the current row.
        text = QStringLiteral("Registro eliminado ") + recordKey();
        if (hasTotal())
            text += QStringLiteral(". Total ") + totalText();
        oper = QStringLiteral("Eliminar ") + caption;
        audit.copyFrom(*ClientDataSetMaster);
        QuietControls quiet(*ClientDataSetMaster);
        ClientDataSetMaster->deleteRecord();
        ClientDataSetMaster->applyUpdates();
        break;
    }
    default:
        throw qv::data::DatabaseError(dm().qLocalize(QStringLiteral("No hay ninguna edición en curso.")));
    }
}

void TQDBFormList::stampOwner()
{
    // Records created by the administrators' group have no owner.
    if (!loggedIn() || !ClientDataSetMaster->findField(QStringLiteral("IdUsuario")))
        return;
    ClientDataSetMaster->edit();
    const QString group = userGroup();
    ClientDataSetMaster->fieldByName(QStringLiteral("IdUsuario"))
        .setValue(group == QLatin1String("01") ? QVariant() : QVariant(userId()));
    ClientDataSetMaster->post();
}

// Table and column names cannot be bound as parameters, so they pass through checkedIdentifier;
// the key itself is bound. It uses the list's connection, the same one the save's transaction is
// on.
bool TQDBFormList::keyTaken(const QString &key)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + qv::data::Dialect::checkedIdentifier(sTabla)
                        + QStringLiteral(" WHERE ") + qv::data::Dialect::checkedIdentifier(sClave)
                        + QStringLiteral(" = :clave");
    return connection().selectValue(sql, {{QStringLiteral("clave"), key}}).toInt() > 0;
}

void TQDBFormList::applyWithKeyRetry()
{
    // Another installation may take the key between the look-up and the write: the write then
    // fails on the key and the next free key is tried, a few times.
    for (int attempt = 1;; ++attempt) {
        // When takeNumberInSave gives no number, AvoidKeyViolation looks for a free key instead.
        // Both run again on each attempt, so a retry does not repeat the key that failed.
        const bool numbered = takeNumberInSave(attempt);
        if (!numbered)
            AvoidKeyViolation();
        try {
            ClientDataSetMaster->applyUpdates();
            return;
        } catch (const qv::data::DatabaseError &) {
            // Only a collision on the key is worth another try. Any other database error finds the
            // key free and goes on to the caller, as does a collision on an existing record that
            // takes no number here.
            if ((!numbered && Tag() != 1) || !keyTaken(recordKey()))
                throw;
            // The database's own words on a taken key mean nothing to the user.
            if (attempt >= nMaxTry)
                throw qv::data::DatabaseError(dm().qLocalize(
                    QStringLiteral("No se ha podido dar un número libre al registro: otros puestos están guardando a la "
                                   "vez. Vuelva a intentarlo.")));
        }
    }
}

// Acts on new records only; changing the key of an existing one is the user's decision. A free key
// is left as it is.
void TQDBFormList::AvoidKeyViolation()
{
    if (Tag() != 1)
        return;
    const QString key = recordKey();
    if (!keyTaken(key))
        return;
    QString prefix;
    // Looks leftwards for the nearest character that is not a digit, starting before the last one,
    // so the next key comes from the same series. A24-0017 gives the prefix A24-%, while 0017, or
    // a key of one character, gives an empty prefix. The index must be signed, as it starts below
    // zero for short keys.
    for (qsizetype i = key.size() - 2; i >= 0; --i)
        if (!key.at(i).isDigit()) {
            prefix = key.left(i + 1) + QLatin1Char('%');
            break;
        }
    const QString next = dm().qGetNextDataBaseId(sTabla, sClave, prefix);
    ClientDataSetMaster->edit();
    ClientDataSetMaster->fieldByName(sClave).setValue(next);
    ClientDataSetMaster->post();
}

// True only when a record was generated. False means that none was due and lets the save go on,
// whereas a failed generation throws.
bool TQDBFormList::registerInvoice()
{
    if (!bMrOK || (sTabla != QLatin1String("INGRESOS") && sTabla != QLatin1String("TPV")))
        return false;
    const QString draft = QStringLiteral("Borr");
    const QString key = recordKey();
    // An invoice is registered once, when it first gets a real number. A new F100 counts and a new
    // Borr7 does not; an update from Borr7 to F100 counts, one that keeps F100 does not.
    const bool firstNumber = Tag() == 1 ? !key.startsWith(draft) : sOldKey.startsWith(draft) && !key.startsWith(draft);
    TQVeriFactu *register_ = dm().qVeriFactu.get();
    if (!firstNumber || !register_ || !register_->VeriFactuActivado())
        return false;
    // An issued invoice never exists without its record: a record that could not be made
    // undoes the save.
    if (!register_->GenerarRegistro(verifactu::DataSetDocumento(*ClientDataSetMaster), sTabla == QLatin1String("TPV"),
                                    QString(), QString(), 0))
        throw TaxRegisterError(dm().qLocalize(QStringLiteral("no se ha generado el registro de facturación de ")) + key);
    return true;
}

// Runs after the commit, so it catches its own database errors: a list that cannot be refreshed is
// reported, but the save still counts as done.
void TQDBFormList::afterSaveRefresh(const QString &savedKey, bool deleted)
{
    try {
        if (deleted) {
            dxServerModeFireDACDataSource1->refresh();
            updateActions();
            return;
        }
        // A saved record stays in view even when the current search would hide it.
        if (m_listSql.sql().contains(QLatin1String(" WHERE "), Qt::CaseInsensitive))
            m_listSql.addShownRecord({sClave + QStringLiteral(" = :clave"), {{QStringLiteral("clave"), savedKey}}});
        reopen();
        // With a second key column, savedKey alone does not identify the row, so no row is
        // selected. A negative row means the record was not found in the list, and the selection
        // is left alone.
        if (sClave2.isEmpty())
            if (const int row = dxServerModeFireDACDataSource1->locateKey({savedKey}); row >= 0)
                cxGrid1ServerModeTableView1->setCurrentIndex(dxServerModeFireDACDataSource1->index(row, 0));
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

// Undoes what the begin methods set up. Each list exists only if its lock was applied, and is
// dropped afterwards so that a second call changes nothing more.
void TQDBFormList::endEdit()
{
    setTag(0);
    ClientDataSetMaster->setTag(0);
    if (pSLControlList) {
        qSetEnable(pFormEdit, *pSLControlList, true);
        pSLControlList.reset();
    }
    if (pSLFieldList) {
        qSetReadOnly(false, *pSLFieldList);
        pSLFieldList.reset();
    }
}

// Despite its name, bEnabled true makes the fields read-only. Only open datasets directly under
// the list are visited; nested ones are reached by setFieldsReadOnly.
void TQDBFormList::qSetReadOnly(bool bEnabled, const QStringList &pFieldListExcluded)
{
    for (ClientDataSet *set : findChildren<ClientDataSet *>(Qt::FindDirectChildrenOnly))
        if (set->isActive())
            setFieldsReadOnly(*set, bEnabled, pFieldListExcluded);
}

// Called in pairs with the same list: false records each named data control as name=1 or name=0
// and disables it, true puts that state back. A control that was already disabled before the
// delete thus stays disabled after it.
void TQDBFormList::qSetEnable(QWidget *FormRef, QStringList &pControlListRef, bool bEnabled)
{
    if (!FormRef)
        return;
    for (QWidget *w : FormRef->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // Buttons are not recorded but simply follow bEnabled. The two that accept or cancel are
        // left out, since the user needs them to answer a delete.
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)) {
            if (name != QLatin1String("ButtonAceptar") && name != QLatin1String("ButtonCancelar"))
                w->setEnabled(bEnabled);
            continue;
        }
        // States are stored by object name, so a control without one could not be restored and is
        // passed over.
        if (name.isEmpty() || !isDataControl(w))
            continue;
        if (!bEnabled) {
            pControlListRef << name + (w->isEnabled() ? QStringLiteral("=1") : QStringLiteral("=0"));
            w->setEnabled(false);
        } else if (pControlListRef.contains(name + QStringLiteral("=1")) || pControlListRef.contains(name + QStringLiteral("=0"))) {
            w->setEnabled(pControlListRef.contains(name + QStringLiteral("=1")));
        }
    }
}
