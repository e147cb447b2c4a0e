// The commands every list offers besides editing: printing and sending the focused record,
// exporting the grid, a chat with the record's mobile number, a reminder, and picking a row.
#include "forms/base/tqdbformlist.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/services/texthelpers.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/ini/deploysettings.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTableView>
#include <QUrl>

using qv::forms::dm;

namespace {

// These three tables hold records that carry their own address: for them ActionEnviarExecute
// writes a plain mail to the Email column instead of attaching a report. The match ignores case,
// so sTabla may be written either way.
bool isParty(const QString &table)
{
    return table.compare(QLatin1String("CLIENTES"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("PROVEEDORES"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("COMERCIALES"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Each character outside the allowed set becomes one underscore, so the key "A/12 B" gives
// "A_12_B.pdf" and no separator can lead out of the folder. Accented letters are replaced too.
QString TQDBFormList::exportFileName(const QString &key) const
{
    // The key is data: it names a file only through its plain characters, inside the data folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString name = key;
    name.replace(unsafe, QStringLiteral("_"));
    // Only an empty key gets here, as when no row is focused; a key made only of odd characters is
    // already a row of underscores.
    if (name.isEmpty())
        name = QStringLiteral("documento");
    return QDir(dm().sPath).filePath(name + QStringLiteral(".pdf"));
}

QString TQDBFormList::reportFileName() const
{
    return QDir(dm().sPath).filePath(QStringLiteral("INFORMES/") + sInformeBase);
}

// Puts the focused row's full record into QMaster, which printing and sending then hand to the
// report. A failed read throws DatabaseError, so callers run it inside their try block.
void TQDBFormList::openFocusedRecordQuery()
{
    // A list with a single key has no column for sClave2, and qGetCurrentValue then passes an
    // invalid value as the second key.
    prepareRecordQuery(qGetCurrentValue(sClave), qGetCurrentValue(sClave2));
    QMaster->open();
}

void TQDBFormList::ActionImprimirExecute()
{
    try {
        // The record is read before the report starts, so a failed read ends in a message and
        // nothing is printed.
        openFocusedRecordQuery();
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    // The setting is a negative one: the preview is shown unless NoVistaPrevia is true.
    const bool preview = !dm().ConfigValue(QStringLiteral("NoVistaPrevia")).toBool();
    dm().qPreview(reportFileName(), false, QString(), QString(), preview, {dm().QueryConfiguracion, QMaster});
}

// Sends the focused record in one of two ways: party tables get a mail with the texts filled from
// their record, other tables get the record's report as an attached PDF.
void TQDBFormList::ActionEnviarExecute()
{
    const QString key = qGetCurrentValue(sClave).toString();
    const QString subject = dm().ConfigValue(QStringLiteral("EmailAsunto")).toString();
    const QString body = dm().ConfigValue(QStringLiteral("EmailCuerpo")).toString();
    try {
        if (isParty(sTabla)) {
            // Table and column names cannot be bound as parameters, so they pass through
            // checkedIdentifier before joining the SQL; the key itself is bound.
            qv::data::Query party(dm().Connection);
            party.setSQL(QStringLiteral("SELECT * FROM ") + qv::data::Dialect::checkedIdentifier(sTabla)
                         + QStringLiteral(" WHERE ") + qv::data::Dialect::checkedIdentifier(sClave)
                         + QStringLiteral(" = :clave"));
            party.setParam(QStringLiteral("clave"), key);
            party.open();
            // A record deleted meanwhile by someone else leaves the query empty, and the mail then
            // starts without a recipient.
            const QString to = party.isEmpty() ? QString() : party.value(QStringLiteral("Email")).toString();
            // Where FillVars gives no result, the configured text is used as it stands.
            dm().SendEmail(to, dm().FillVars(party, subject).value_or(subject), dm().FillVars(party, body).value_or(body),
                           QString(), true);
            return;
        }
        openFocusedRecordQuery();
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    const QString pdf = exportFileName(key);
    // No mail is started when qPreview reports failure, since the attachment would not be there.
    if (!dm().qPreview(reportFileName(), true, QStringLiteral("PDF"), pdf, false, {dm().QueryConfiguracion, QMaster}))
        return;
    // The address is any text of the record that looks like one; none gives no recipient.
    QString to;
    for (int i = 0; i < QMaster->fieldCount(); ++i) {
        const QString text = QMaster->field(i)->asString();
        if (text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.')))
            to = text;
    }
    dm().SendEmail(to, subject, body, pdf, true);
}

void TQDBFormList::ActionExcelExecute()
{
    // With NoExportar set, the command ends silently, without a message.
    if (!dm().ConfigValue(QStringLiteral("NoExportar")).toBool())
        dm().ExportGrid(cxGrid1ServerModeTableView1);
}

QString TQDBFormList::chatNumber() const
{
    // A missing column or no focused row gives invalid values, which reach ChatPhoneNumber as
    // empty strings.
    return ChatPhoneNumber(qGetCurrentValue(QStringLiteral("Movil")).toString(),
                           qGetCurrentValue(QStringLiteral("Pais")).toString());
}

void TQDBFormList::ActionWhatsappExecute()
{
    // The number is appended directly to this base, so a configured ChatUrl has to end where the
    // number begins, as the default does with its slash.
    const QString base = qv::ini::DeploySettings::value(QStringLiteral("Services"), QStringLiteral("ChatUrl"),
                                                        QStringLiteral("https://wa.me/"));
    dm().OpenUrl(QUrl(base + QString::fromLatin1(QUrl::toPercentEncoding(chatNumber()))));
}

void TQDBFormList::ActionReminderExecute()
{
    QString subject = qGetCurrentValue(sClave).toString();
    // The separator is added only with a second key: keys "15" and "A" give "15: A", while a
    // single key gives just "15".
    if (!sClave2.isEmpty())
        subject += QStringLiteral(": ") + qGetCurrentValue(sClave2).toString();
    dm().CrearAlarma(QString(), QString(), QString(), QDate::currentDate(), subject, QString(), QString());
}

QVariant TQDBFormList::Pick(const QString &sClassName, const QString &sFieldName, QWidget *parent)
{
    const WindowClass *windowClass = dm().FindAnyClass(sClassName);
    if (!windowClass)
        return {};
    QWidget *window = windowClass->create(parent);
    auto *list = qobject_cast<TQDBFormList *>(window);
    // The class is known only by name, so whether it is a list shows only once it is created; any
    // other window is deleted unseen.
    if (!list) {
        delete window;
        return {};
    }
    // A widget created with a parent would be drawn inside it; the Window flag makes the list a
    // window of its own. Flag and modality are set before show() so that they take effect.
    list->setWindowFlag(Qt::Window);
    list->setWindowModality(Qt::ApplicationModal);
    list->setPicker(true);
    QEventLoop loop;
    // Connected before the list is shown, so that a close cannot be missed and leave the loop
    // running.
    connect(list, &TQDBFormList::closed, &loop, &QEventLoop::quit);
    list->show();
    loop.exec();
    // The list must still exist after closing: both its result and the focused row are read from
    // it, and only then is it deleted here.
    const QVariant value = list->modalResult() == mrOk ? list->qGetCurrentValue(sFieldName) : QVariant();
    delete list;
    return value;
}

QAction *TQDBFormList::addPickerButton(QComboBox *combo, const QString &sClassName, const QString &sFieldName,
                                       std::function<void()> reread, std::function<void(const QVariant &)> take)
{
    // The combo has to be editable, because QComboBox::lineEdit() is null otherwise.
    QAction *pick = combo->lineEdit()->addAction(combo->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                                 QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("ButtonPicker"));
    pick->setText(sClassName);
    pick->setToolTip(sFieldName);
    // With the combo as context, the connection ends with it and the stored callbacks go too.
    connect(pick, &QAction::triggered, combo, [combo, sClassName, sFieldName, reread = std::move(reread), take = std::move(take)] {
        const QVariant picked = Pick(sClassName, sFieldName, combo->window());
        if (!picked.isValid())
            return;
        // A failed reread is only reported: the picked value still goes to take, though the
        // look-up may not yet offer its name.
        try {
            reread();
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(e.message());
        }
        take(picked);
    });
    return pick;
}
