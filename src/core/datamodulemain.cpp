#include "core/datamodulemain.h"

#include "core/classregistry.h"
#include "core/credentials.h"
#include "core/expenseconcepts.h"
#include "core/standardtexttranslator.h"
#include "core/widgetconfigurator.h"
#include "platform/ui/alertwindow.h"

#include <QApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

namespace {
TDataModuleMain *g_dataModule = nullptr;

// Components other windows find by name whose own Parts have not filled them yet.
const char *const kPlaceholders[] = {
    "QueryCalendario", "DataSourceCalendario", "QueryUsuario", "QueryCombo", "FDQueryLog",
    "FDMemTableVersion", "DataSourceGastos", "AzureConnectionInfo", "SaveDialog", "dxSpellChecker1", "dxSkin",
    "cxLocalizer1", "cxStyleRepository1", "cxStyleSelection", "dxLayoutLookAndFeelList",
    "dxLayoutSkinLookAndFeel", "cxEditRepository1", "cxImageListAlert16", "cxImageListAlert48",
    "cxImageListAlert64", "cxImageListcxGridPopup", "cxImageListcxButtonsSmall", "cxImageListNavLarge",
    "cxImageListMainLarge", "cxImageListMainSmall", "cxImageListGridSmall", "dxAlertWindowManager",
    "dxAlertWindowManagerVersion", "dxAlertWindowVeriFactu", "FDPhysMSSQLDriverLink1", "FDGUIxWaitCursor1",
    "FDStanStorageJSONLink1", "FDStanStorageXMLLink1",
};
} // namespace

TDataModuleMain::TDataModuleMain(QObject *parent)
    : QObject(parent)
    , m_standardTexts(std::make_unique<qv::core::StandardTextTranslator>())
{
    setObjectName(QStringLiteral("DataModuleMain"));
    g_dataModule = this;
    createInventory();
}

TDataModuleMain::~TDataModuleMain()
{
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_standardTexts.get());
    if (g_dataModule == this)
        g_dataModule = nullptr;
}

TDataModuleMain *TDataModuleMain::instance()
{
    return g_dataModule;
}

void TDataModuleMain::createInventory()
{
    m_alerts = new qv::ui::AlertManager(this);
    m_alerts->setObjectName(QStringLiteral("dxAlertWindowManagerGenerar"));
    QFont caption(QStringLiteral("Segoe UI"));
    caption.setPixelSize(13);
    caption.setBold(true);
    QFont text(QStringLiteral("Segoe UI"));
    text.setPixelSize(12);
    m_alerts->options().captionFont = caption;
    m_alerts->options().textFont = text;
    m_alerts->options().width = 350;
    m_alerts->options().displayTimeMs = 0;

    for (const char *name : {"TimerComboEdit", "TimerLookupCombo"}) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(750);
        timer->setSingleShot(true);
    }
    for (const char *name : kPlaceholders) {
        auto *placeholder = new QObject(this);
        placeholder->setObjectName(QString::fromLatin1(name));
    }
    createExpenseConcepts();
}

void TDataModuleMain::createExpenseConcepts()
{
    m_gastos = new QStandardItemModel(0, 2, this);
    m_gastos->setObjectName(QStringLiteral("FDMemTableGastos"));
    m_gastos->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("texto")});
    for (const QString &texto : qv::core::expenseConceptTexts())
        m_gastos->appendRow({new QStandardItem(texto.left(3)), new QStandardItem(texto)});
}

QString TDataModuleMain::qLocalize(const QString &sText, const QString &sForceLang) const
{
    const QString language = sForceLang.isEmpty() ? sLang : sForceLang;
    return qv::core::localize(m_translations, sText, language);
}

void TDataModuleMain::SetLocalize(const QString &sLanguage)
{
    const qv::core::LanguageInfo info = qv::core::LanguageInfo::of(sLanguage);
    sLang = info.name;
    QHash<QString, QString> texts;
    for (const auto &[spanish, platformTexts] : qv::core::StandardTextTranslator::sources())
        for (const QString &platform : platformTexts)
            texts.insert(platform, qLocalize(spanish));
    m_standardTexts->setTexts(std::move(texts));
    if (QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(m_standardTexts.get());
        QCoreApplication::installTranslator(m_standardTexts.get());
    }
    if (!info.code.isEmpty())
        sID_IDIOMAS = info.code;
}

qv::core::TaxLabels TDataModuleMain::ConfigLabels() const
{
    return {ConfigValue(QStringLiteral("EtiquetaIVA")).toString(), ConfigValue(QStringLiteral("EtiquetaNIF")).toString(),
            ConfigValue(QStringLiteral("EtiquetaIRPF")).toString(), ConfigValue(QStringLiteral("EtiquetaLote")).toString()};
}

void TDataModuleMain::SetMainConfig(QObject *ParentControl, bool bAll)
{
    Q_UNUSED(bAll) // passed on by the original to nested calls and changes nothing
    const qv::core::WidgetConfigurator configurator([this](const QString &text) { return qLocalize(text); },
                                                    ConfigLabels());
    configurator.configure(ParentControl);
}

bool TDataModuleMain::OpenTranslations(QString *error)
{
    m_translations.close();
    if (!qv::core::TranslationTable::install(sPath, error))
        return false;
    return m_translations.open(qv::core::TranslationTable::fileName(sPath), error);
}

QVariant TDataModuleMain::ConfigValue(const QString &field) const
{
    Q_UNUSED(field)
    return {};
}

QByteArray TDataModuleMain::EncodeDecode(const QByteArray &text)
{
    return qv::core::CredentialScrambler(qv::core::ConnectionDeployment::load().scrambleKey).encodeDecode(text);
}

bool TDataModuleMain::qIsDebug()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

QString TDataModuleMain::NetEncode(const QString &Str)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(Str));
}

const WindowClass *TDataModuleMain::FindAnyClass(const QString &Name) const
{
    return ClassRegistry::find(Name);
}

void TDataModuleMain::qShowMessage(const QString &sText, int nImage)
{
    Q_UNUSED(nImage) // the product's messages carry no image
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("FormMain"))
            m_alerts->setAnchor(w);
    m_alerts->show(sSoftware, sText);
    QCoreApplication::processEvents();
}

void TDataModuleMain::qShowAnimate(bool bShow)
{
    if (bShow && !m_busy) {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!bShow && m_busy) {
        m_busy = false;
        QApplication::restoreOverrideCursor();
        QTimer::singleShot(0, this, [] { QCoreApplication::processEvents(); });
    }
}
