/*
 * Registers with the script engine the classes, functions and objects that stored scripts may use.
 * Each function is a declaration in script syntax with a handler that takes its arguments by
 * position, converts them, and calls a helper or the host. A handler answers with a value, with an
 * object, or with an empty QVariant for no value, and reports wrong use by throwing ScriptError.
 * The handlers keep a reference to the host, so it has to outlive the unit they are registered in.
 */
#include "core/script/scriptlibrary.h"

#include "core/script/debugquerywindow.h"
#include "core/script/externalprograms.h"
#include "core/script/imagecanvas.h"
#include "core/script/restaccess.h"
#include "core/script/scripthost.h"
#include "core/script/urlreads.h"
#include "core/services/bankhelpers.h"
#include "core/services/money.h"
#include "core/services/texthelpers.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/memtable.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/richtext/rtfreader.h"
#include "platform/script/globalunit.h"
#include "platform/script/scripterror.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>

namespace qv::script {

namespace {

using Args = QVariantList;

// A value that holds no object gives null; the helpers below turn that into an error or into an
// absent argument. The index itself must be within the list.
QObject *objectAt(const Args &a, int i)
{
    return qvariant_cast<QObject *>(a.at(i));
}

// A null pointer still makes a valid QVariant, one that holds no object, which differs from the
// empty QVariant that stands for no value.
QVariant object(QObject *o)
{
    return QVariant::fromValue(o);
}

// The index counts from 0 but the message from 1, so i = 0 is reported as argument 1. T decides
// what is accepted; className is just the name shown to the script's author and has to be kept in
// step with it by hand.
template<typename T>
T &required(const Args &a, int i, const char *function, const char *className)
{
    auto *o = qobject_cast<T *>(objectAt(a, i));
    if (!o)
        throw ScriptError(qv::i18n::tr("%1: el argumento %2 debe ser un %3.")
                              .arg(QLatin1String(function), QString::number(i + 1), QLatin1String(className)));
    return *o;
}

// An object of another class gives null just as a missing one does, without an error.
const qv::data::DataSet *optionalDataSet(const Args &a, int i)
{
    return qobject_cast<qv::data::DataSet *>(objectAt(a, i));
}

// Components "owned" by an object: its descendants, depth first, as a form owns its controls.
QObjectList components(QObject *owner)
{
    // The list is built anew at each call and its order gives qGetComponent's index its meaning,
    // so an index can point to another object once children have been added or removed.
    return owner->findChildren<QObject *>();
}

QObject *requiredOwner(const Args &a, const char *function)
{
    QObject *o = objectAt(a, 0);
    if (!o)
        throw ScriptError(qv::i18n::tr("%1: falta el objeto.").arg(QLatin1String(function)));
    return o;
}

// Months keep the day where they can and otherwise take the last day of the month: 31 January plus
// one "m" is 28 or 29 February. A year counts as 12 months, so 29 February 2024 plus one "y" is 28
// February 2025. Negative counts go back. The letters are compared exactly, and any other
// interval, "D" included, gives no value.
QVariant incDate(const Args &a)
{
    const QDateTime d = a[0].toDateTime();
    const QString interval = a[1].toString();
    const int n = a[2].toInt();
    // The date arithmetic of a wall clock: a day is 24 hours whatever the time zone does.
    QDate date = d.date();
    if (interval == u"d")
        date = date.addDays(n);
    else if (interval == u"m")
        date = date.addMonths(n);
    else if (interval == u"y")
        date = date.addMonths(12 * n);
    else
        return {};
    return QDateTime(date, d.time());
}

// The type picks the form. 0 asks a question and gives 6 for Yes and 7 for any other answer,
// whatever the buttons argument says. -1 with buttons -1 raises an alert without waiting and gives
// no value; -1 with other buttons shows a message and gives 0. For any other type nothing is shown
// and there is no value.
QVariant message(ScriptHost &host, const Args &a)
{
    const QString text = a[0].toString();
    const int type = a[1].toInt();
    const int buttons = a[2].toInt();
    if (type == 0) {
        const auto answer = qv::ui::Dialogs::question(nullptr, host.productName(), text);
        return answer == QMessageBox::Yes ? 6 : 7;
    }
    if (type == -1 && buttons == -1) {
        host.alert(host.productName(), text, 3);
        // The script goes on at once after an alert, so pending events are handled here to let it
        // appear. Other handlers of the program can run during this call.
        QCoreApplication::processEvents();
        return {};
    }
    if (type == -1) {
        host.showMessage(text);
        return 0;
    }
    return {};
}

// RTF is tested first, then HTML, and what is neither comes back unchanged. mightBeRichText is a
// heuristic, so plain text that looks like it contains tags is read as HTML and loses them.
QVariant plainText(const QString &text)
{
    if (qv::richtext::isRtf(text))
        return qv::richtext::plainTextFromRtf(text);
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The window is asked by method name, so it needs an invokable qGetCurrentValue that takes a
// QString and returns a QVariant. Renaming it or changing its signature in a window still
// compiles, but the call then ends in the error below.
QVariant currentValue(const Args &a)
{
    QObject *form = requiredOwner(a, "qGetCurrentValue");
    QVariant value;
    // The list windows answer it themselves; a window without that answer cannot give one.
    if (!QMetaObject::invokeMethod(form, "qGetCurrentValue", Qt::DirectConnection, Q_RETURN_ARG(QVariant, value),
                                   Q_ARG(QString, a[1].toString())))
        throw ScriptError(qv::i18n::tr("qGetCurrentValue no está disponible para %1.").arg(form->objectName()));
    // No such column or no focused row: the empty text the declaration promises, not undefined.
    return value.isValid() ? QVariant(value.toString()) : QVariant(QString());
}

// The declaration accepts any TDataSet, but only a client data set gets past the check. The text
// is loaded into it first, and the answer is read back from the data set rather than being the
// argument itself.
QVariant xmlData(const Args &a)
{
    auto &ds = required<qv::data::ClientDataSet>(a, 0, "qGetXMLData", "TClientDataSet");
    ds.setXmlData(a[1].toString());
    return ds.xmlData();
}

QVariant imageFromUrl(const Args &a)
{
    QObject *picture = objectAt(a, 1);
    // Checked before the download, so a call without a picture fails without touching the network.
    if (!picture)
        throw ScriptError(qv::i18n::tr("qGetImageFromURL: falta el objeto de imagen."));
    const auto bytes = UrlReads::read(a[0].toString(), true);
    // 0 tells the script that nothing was read; 1 says the bytes arrived and were handed to the
    // picture.
    if (!bytes)
        return 0;
    UrlReads::showPicture(picture, *bytes);
    return 1;
}

// Works in two ways. With a picture the bytes are shown in it, the buffer is freed on return and
// the script gets a null object, even when the download gave nothing. Without a picture the script
// gets the stream itself, or a null object if there is none.
QVariant blobStream(ScriptHost &host, const Args &a)
{
    std::unique_ptr<QBuffer> stream = host.downloadBlobStream(a[0].toString());
    if (QObject *picture = objectAt(a, 1)) {
        if (stream)
            UrlReads::showPicture(picture, stream->data());
        return object(nullptr);
    }
    if (!stream)
        return object(nullptr);
    // The script holds the stream as long as the program runs, as the data module owns it.
    stream->setParent(host.owner());
    // The host's owner is already the parent, so ownership can leave the unique_ptr; keeping it
    // there would free the buffer under the script.
    return object(stream.release());
}

// Each entry gives a script class name, the name of its parent and, where a C++ type can decide
// it, a check on the object. Several names may share one C++ type, as TADConnection and
// TADCustomConnection do. Parents are registered ahead of the classes that name them; TComponent
// and TFDParams name themselves.
void registerClasses(GlobalUnit &unit)
{
    // Builds such a check from a typed null pointer. Only the pointer's type is used; the pointer
    // is never followed.
    const auto is = [](auto *probe) {
        using T = std::remove_pointer_t<decltype(probe)>;
        return [](const QObject *o) { return qobject_cast<const T *>(o) != nullptr; };
    };
    // What the engine itself knows and the declarations name.
    unit.registerClass(QStringLiteral("TComponent"), QStringLiteral("TComponent"), [](const QObject *) { return true; });
    unit.registerClass(QStringLiteral("TDataSet"), QStringLiteral("TComponent"), is((qv::data::DataSet *)nullptr));
    unit.registerClass(QStringLiteral("TFDQuery"), QStringLiteral("TDataSet"), is((qv::data::Query *)nullptr));
    unit.registerClass(QStringLiteral("TADConnection"), QStringLiteral("TComponent"), is((qv::data::Connection *)nullptr));
    unit.registerClass(QStringLiteral("TADCustomConnection"), QStringLiteral("TComponent"), is((qv::data::Connection *)nullptr));
    // isWidgetType has to come first, as it makes the static_cast valid. isWindow then leaves out
    // widgets embedded in another one.
    unit.registerClass(QStringLiteral("TForm"), QStringLiteral("TComponent"),
                       [](const QObject *o) { return o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow(); });
    // The program's own registrations.
    unit.registerClass(QStringLiteral("TCustomClientDataSet"), QStringLiteral("TDataSet"), is((qv::data::ClientDataSet *)nullptr));
    unit.registerClass(QStringLiteral("TClientDataSet"), QStringLiteral("TCustomClientDataSet"), {}, {QStringLiteral("XMLData")});
    unit.registerClass(QStringLiteral("TFDCustomMemTable"), QStringLiteral("TDataSet"), is((qv::data::MemTable *)nullptr));
    unit.registerClass(QStringLiteral("TFDMemTable"), QStringLiteral("TFDCustomMemTable"));
    unit.registerClass(QStringLiteral("TFDCustomConnection"), QStringLiteral("TADConnection"));
    unit.registerClass(QStringLiteral("TFDConnection"), QStringLiteral("TADCustomConnection"));
    unit.registerClass(QStringLiteral("TBasicAction"), QStringLiteral("TComponent"), is((QAction *)nullptr));
    unit.registerClass(QStringLiteral("TContainedAction"), QStringLiteral("TBasicAction"));
    unit.registerClass(QStringLiteral("TCustomAction"), QStringLiteral("TContainedAction"));
    unit.registerClass(QStringLiteral("TAction"), QStringLiteral("TCustomAction"));
    unit.registerClass(QStringLiteral("TFDParams"), QStringLiteral("TFDParams"));
    unit.registerClass(QStringLiteral("TADQuery"), QStringLiteral("TFDQuery"));
    // The picture control is a QLabel, so any label passes as a TImage, also one that shows text.
    unit.registerClass(QStringLiteral("TImage"), QStringLiteral("TComponent"), is((QLabel *)nullptr));
    unit.registerClass(QStringLiteral("TCanvas"), QStringLiteral("TComponent"), is((ImageCanvas *)nullptr));
}

void registerTextFunctions(ScriptHost &host, GlobalUnit &unit)
{
    unit.registerFunction(QStringLiteral("function qGetLocalPath(): string"), [](const Args &) {
        return QVariant(QCoreApplication::applicationDirPath() + u'/');
    });
    unit.registerFunction(QStringLiteral("function qIncDate(dValue: TDateTime; sInterval: string; nUnits: integer): TDateTime"), incDate);
    // The decimals are asked for at each call, so a changed setting works without registering
    // again.
    registerMoneyFunctions(unit, [&host] { return host.totalDecimals(); });
    unit.registerFunction(QStringLiteral("function qReplace(s, t, r: string): string"), [](const Args &a) {
        return QVariant(ReplaceAll(a[0].toString(), a[1].toString(), a[2].toString()));
    });
    unit.registerFunction(QStringLiteral("function qLocalize(sValue: string; sLang: string = ''): string"), [&host](const Args &a) {
        return QVariant(host.localize(a[0].toString(), a[1].toString()));
    });
    unit.registerFunction(QStringLiteral("function qMsg(sValue: string; nType, nButtons: integer): integer"),
                          [&host](const Args &a) { return message(host, a); });
    // The declaration promises a string, so the answer is an empty text; it says nothing about the
    // alert.
    unit.registerFunction(QStringLiteral("function qAlert(c, t: string; nImg: integer = 0): string"), [&host](const Args &a) {
        host.alert(a[0].toString(), a[1].toString(), a[2].toInt());
        return QVariant(QString());
    });
    unit.registerFunction(QStringLiteral("function qGetNextDataBaseId(sTable, sField, sContains: string): string"),
                          [&host](const Args &a) {
                              return QVariant(host.nextDataBaseId(a[0].toString(), a[1].toString(), a[2].toString()));
                          });
}

void registerObjectFunctions(ScriptHost &host, GlobalUnit &unit)
{
    // The search ignores case and takes the first match among the descendants, at any depth. The
    // object itself is not searched, and an unknown name gives a null object, while a missing
    // owner throws.
    unit.registerFunction(QStringLiteral("function qFindComponent(sObject: TComponent; sComponent: string): TComponent"),
                          [](const Args &a) {
                              for (QObject *c : components(requiredOwner(a, "qFindComponent"))) {
                                  if (c->objectName().compare(a[1].toString(), Qt::CaseInsensitive) == 0)
                                      return object(c);
                              }
                              return object(nullptr);
                          });
    unit.registerFunction(QStringLiteral("function qGetComponent(sObject: TComponent; i: integer): TComponent"), [](const Args &a) {
        const QObjectList list = components(requiredOwner(a, "qGetComponent"));
        const int i = a[1].toInt();
        // A negative index is an error, but one past the end gives a null object, so a script can
        // count up from 0 until it gets none.
        if (i < 0)
            throw ScriptError(qv::i18n::tr("qGetComponent: el índice %1 no es válido.").arg(i));
        return object(i < list.size() ? list.at(i) : nullptr);
    });
    unit.registerFunction(QStringLiteral("function qFileExists(sValue: string): boolean"), [](const Args &a) {
        return QVariant(QFileInfo::exists(a[0].toString()));
    });
    unit.registerFunction(QStringLiteral("function qGetCurrentValue(sFormList: TForm; sField: string): string"), currentValue);
    unit.registerFunction(QStringLiteral("function qGetXMLData(pDS: TDataSet; sXML: string): string"), xmlData);
    // Success is an empty text, while a missing certificate and a failed signature both give no
    // value. A script must therefore test whether there is a value, not what the text says.
    unit.registerFunction(QStringLiteral("function qSignXMLFile(sFileIn, sFileOut: string): string"), [&host](const Args &a) {
        if (!host.hasSigningCertificate())
            return QVariant();
        // A file left unsigned gives no value, so that the script can tell it from a signed one.
        if (!host.xmlSignature(a[0].toString(), a[1].toString()))
            return QVariant();
        return QVariant(QString());
    });
    unit.registerFunction(QStringLiteral("function qGetPlainText(sIn: string): string"),
                          [](const Args &a) { return plainText(a[0].toString()); });
    // The host's true or false becomes 1 or 0, because the declaration returns an integer. bDialog
    // is argument 4 and is true when the script leaves it out.
    unit.registerFunction(QStringLiteral("function qSendMail(sTo, sSubject, sBody, sFiles: string; bDialog : boolean = true): integer"),
                          [&host](const Args &a) {
                              return QVariant(host.sendEmail(a[0].toString(), a[1].toString(), a[2].toString(),
                                                             a[3].toString(), a[4].toBool()) ? 1 : 0);
                          });
    unit.registerFunction(QStringLiteral("function qRemoveSpanishChars(s: string): string"), [](const Args &a) {
        return QVariant(RemoveSpanishChars(a[0].toString()));
    });
    unit.registerFunction(QStringLiteral("function qSEPAIBAN(sCCC, sPais: string): string"), [](const Args &a) {
        return QVariant(qSEPAIBAN(a[0].toString(), a[1].toString()));
    });
    unit.registerFunction(QStringLiteral("function qSEPABIC(sNIF, sPais, sSufijo: string): string"), [](const Args &a) {
        return QVariant(qSEPABIC(a[0].toString(), a[1].toString(), a[2].toString()));
    });
    // A missing library or export reaches the script as no value, which differs from any number
    // the extension can answer.
    unit.registerFunction(QStringLiteral("function qExtFunction(sFunction, sParams: string): string"), [&host](const Args &a) {
        host.showBusy();
        const auto result = ExternalPrograms::qExtFunction(a[0].toString(), a[1].toString());
        return result ? QVariant(*result) : QVariant();
    });
    // The data set is mandatory and a wrong object throws; when the host returns no text, the
    // script gets no value.
    unit.registerFunction(QStringLiteral("function qFillVars(pDS: TDataSet; sText: string): string"), [&host](const Args &a) {
        const auto text = host.fillVars(required<qv::data::DataSet>(a, 0, "qFillVars", "TDataSet"), a[1].toString());
        return text ? QVariant(*text) : QVariant();
    });
}

// The handlers that wait for the network or another program show the busy pointer first.
void registerOutsideFunctions(ScriptHost &host, GlobalUnit &unit)
{
    unit.registerFunction(QStringLiteral("function qGetInetURL(sURL, sFile, sEncoding: string): string"), [&host](const Args &a) {
        host.showBusy();
        return QVariant(UrlReads::qGetInetURL(a[0].toString(), a[1].toString(), a[2].toString()));
    });
    unit.registerFunction(QStringLiteral("function qGetImageFromURL(sURL: string; pImage: TfrxPictureView): integer"),
                          [&host](const Args &a) {
                              host.showBusy();
                              return imageFromUrl(a);
                          });
    // Declared as an integer, yet the script gets the window object itself, or a null object when
    // no window of the program is active.
    unit.registerFunction(QStringLiteral("function qGetActiveForm(): integer"), [](const Args &) {
        return object(QApplication::activeWindow());
    });
    // nShow, argument 3, is accepted but not passed on, which is why the mode is read from
    // position 4. Without a mode the script gets the start result, 33 or 2; with one it waits for
    // the program's end and gets no value.
    unit.registerFunction(QStringLiteral("function qCmdExec(sFile, sParams, sDir: string; nShow: integer; sMode: string = ''): integer"),
                          [&host](const Args &a) {
                              host.showBusy();
                              const auto result = ExternalPrograms::qCmdExec(a[0].toString(), a[1].toString(),
                                                                             a[2].toString(), a[4].toString());
                              return result ? QVariant(*result) : QVariant();
                          });
    // The canvas belongs to the label, so asking again for the same label gives the same canvas,
    // with its tools as the script left them.
    unit.registerFunction(QStringLiteral("function qGetImageCanvas(pIMG: TImage): TCanvas"), [](const Args &a) {
        return object(ImageCanvas::of(&required<QLabel>(a, 0, "qGetImageCanvas", "TImage")));
    });
    unit.registerFunction(QStringLiteral("function qRemoveTag(sText, sToken, sNewValue: string):string"), [](const Args &a) {
        return QVariant(RemoveTag(a[0].toString(), a[1].toString(), a[2].toString()));
    });
    unit.registerFunction(QStringLiteral("function qGetTag(sText, sToken: string):string"), [](const Args &a) {
        return QVariant(GetTag(a[0].toString(), a[1].toString()));
    });
    // A cancelled dialog gives an empty text, so the script cannot tell it from an empty entry
    // that was accepted.
    unit.registerFunction(QStringLiteral("function qInputBox(sTitle, sDefault: string):string"), [](const Args &a) {
        const auto text = qv::ui::Dialogs::instance().inputText(nullptr, QStringLiteral("Información"), a[0].toString(),
                                                                a[1].toString(), QLineEdit::Normal);
        return QVariant(text.value_or(QString()));
    });
    unit.registerFunction(QStringLiteral("function qDownloadBlob(sBlobId, sFileName: string):string"), [&host](const Args &a) {
        return QVariant(host.downloadBlob(a[0].toString(), a[1].toString()));
    });
    unit.registerFunction(QStringLiteral("function qDownloadBlobStream(sBlobId: string; pImage: TfrxPictureView): TMemoryStream"),
                          [&host](const Args &a) { return blobStream(host, a); });
}

// Scripts compare the result of a request with 0 to see whether it worked, so a missing table
// becomes the number 0 and not a null object. Any other result is the table itself, although the
// declarations say integer.
QVariant tableOrZero(QObject *table)
{
    return table ? object(table) : QVariant(0);
}

void registerRestAndLogFunctions(ScriptHost &host, GlobalUnit &unit)
{
    unit.registerFunction(QStringLiteral("function qREST(sURI, sDefName, sMethod, sParams: string): integer"), [&host](const Args &a) {
        return tableOrZero(RestAccess::qREST(host.owner(), a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString()));
    });
    unit.registerFunction(QStringLiteral("function qRESTGet(sURI, sDefName: string): integer"), [&host](const Args &a) {
        return tableOrZero(RestAccess::qRESTGet(host.owner(), a[0].toString(), a[1].toString()));
    });
    // Always 0, also for a name that was never used.
    unit.registerFunction(QStringLiteral("function qRESTFree(sDefName: string): integer"), [&host](const Args &a) {
        RestAccess::qRESTFree(host.owner(), a[0].toString());
        return QVariant(0);
    });
    unit.registerFunction(QStringLiteral("function qRESTGetRoot(sNode, sDefName: string): integer"), [&host](const Args &a) {
        // No tableOrZero is needed: qRESTGetRoot makes a new table at each call, which is left
        // empty when there is no answer to read.
        return object(RestAccess::qRESTGetRoot(host.owner(), a[0].toString(), a[1].toString()));
    });
    // show does not wait, so the script runs on while the window is open and may change the data
    // set in the meantime.
    unit.registerFunction(QStringLiteral("function qDebugQuery(pDS: TDataSet): integer"), [&host](const Args &a) {
        auto *window = new DebugQueryWindow(required<qv::data::DataSet>(a, 0, "qDebugQuery", "TDataSet"), host.mainWindow());
        window->show();
        return QVariant(0);
    });
    // The three data sets may be left empty. An argument that is not a data set is passed on as
    // null as well, without an error.
    unit.registerFunction(QStringLiteral("function qSaveLog(sOper, sText: string; pDSM, pDSD1, pDSD2: TDataSet):boolean"),
                          [&host](const Args &a) {
                              return QVariant(host.saveLog(a[0].toString(), a[1].toString(), optionalDataSet(a, 2),
                                                           optionalDataSet(a, 3), optionalDataSet(a, 4)));
                          });
    // Only the data set is checked here. The remaining arguments have defaults in the declaration,
    // so a script may pass the data set alone, and whatever the host throws reaches the script as
    // the error.
    unit.registerFunction(QStringLiteral("function qGenerarRF(pDataSet: TDataSet; bTicket: boolean = false; sSubsano: string = ''; "
                                         "sRechazo: string = ''; nErrorId: integer = 0):boolean"),
                          [&host](const Args &a) {
                              return QVariant(host.generarRegistro(required<qv::data::DataSet>(a, 0, "qGenerarRF", "TDataSet"),
                                                                   a[1].toBool(), a[2].toString(), a[3].toString(), a[4].toInt()));
                          });
}

} // namespace

// Needs no ScriptHost, just a source for the default number of decimals, so these functions can be
// registered on their own. The callback is copied into the handlers, and whatever it refers to
// must live as long as they do.
void registerMoneyFunctions(GlobalUnit &unit, std::function<int()> totalDecimals)
{
    // Amounts are exact: a document's arithmetic goes through these, never through sums of doubles.
    const auto digits = [totalDecimals](const QVariant &v) {
        // -1, the declared default, stands for the decimals of totals: with totals at 2,
        // qImporte(3, 9.99, 0) is rounded with 2 digits, while an explicit 0 stays 0.
        const int n = v.toInt();
        return n == -1 ? totalDecimals() : n;
    };
    // Unlike the two functions below, this hands over both the digits as written and the decimals
    // of totals, and leaves the choice for -1 to the called qRound. The callback therefore runs
    // even when digits are given.
    unit.registerFunction(QStringLiteral("function qRound(dValue: double; nDigits: integer = -1): double"),
                          [totalDecimals](const Args &a) { return QVariant(qRound(a[0].toDouble(), a[1].toInt(), totalDecimals())); });
    unit.registerFunction(QStringLiteral("function qImporte(dCantidad, dPrecio, dDescuento: double; nDigits: integer = -1): double"),
                          [digits](const Args &a) {
                              return QVariant(qv::money::lineAmount(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), digits(a[3])));
                          });
    unit.registerFunction(QStringLiteral("function qPorcentaje(dBase, dPorcentaje: double; nDigits: integer = -1): double"),
                          [digits](const Args &a) {
                              return QVariant(qv::money::percentOf(a[0].toDouble(), a[1].toDouble(), digits(a[2])));
                          });
    // Takes no digits, since the rounding of a sum is not left to the script.
    unit.registerFunction(QStringLiteral("function qSumar(dA, dB: double): double"),
                          [](const Args &a) { return QVariant(qv::money::add(a[0].toDouble(), a[1].toDouble())); });
}

// The fixed classes go first because the list windows name TForm as their parent. The named
// objects come last, in the order the host gives them.
void registerScriptLibrary(ScriptHost &host, GlobalUnit &unit)
{
    registerClasses(unit);
    registerTextFunctions(host, unit);
    registerObjectFunctions(host, unit);
    registerOutsideFunctions(host, unit);
    registerRestAndLogFunctions(host, unit);
    for (const QString &name : host.listWindowClasses()) {
        // The handler keeps its own copy of the bytes, since the text is needed each time a check
        // runs, long after this loop. inherits compares class names along the object's ancestry,
        // so derived windows match too and no window's header is needed here.
        const QByteArray className = name.toLatin1();
        unit.registerClass(name, QStringLiteral("TForm"), [className](const QObject *o) { return o->inherits(className.constData()); });
    }
    for (const auto &[name, object] : host.namedObjects())
        unit.registerObject(name, object);
}

// Fills the one shared unit of the program; the form with two arguments does the same for a unit
// of the caller's choice.
void registerScriptLibrary(ScriptHost &host)
{
    registerScriptLibrary(host, GlobalUnit::instance());
}

} // namespace qv::script
