#include "tools/tethering/tformtethering.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "platform/i18n/translate.h"
#include "platform/script/globalunit.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

QString disconnected()
{
    return qv::i18n::tr("Desconectado");
}

// The window whose script is running: qSendString is a function of the global unit, and the
// window is modal, so one is current at a time.
QPointer<TFormTethering> g_current;

// The script host calls a function without argument when the argument is empty, which a
// ResourceReceived(s) refuses; an empty resource goes through this helper added to the script.
const QString kEmptyResource = QStringLiteral("qvResourceReceivedEmpty");

qv::tethering::TetheringSettings defaultSettings()
{
    auto settings = qv::tethering::TetheringSettings::fromDeploySettings();
    settings.text = QStringLiteral("Tethering Torlane");
    settings.group = QStringLiteral("MORVANE");
    return settings;
}

void registerSendFunction()
{
    qv::script::GlobalUnit::instance().registerFunction(
        QStringLiteral("function qSendString(sDescription: string; sValue: string): string"),
        [](const QVariantList &a) -> QVariant {
            return g_current ? g_current->qSendString(a.value(0).toString(), a.value(1).toString()) : QString();
        });
}

} // namespace

TFormTethering::TFormTethering(QWidget *parent) : TFormTethering(defaultSettings(), parent) {}

TFormTethering::TFormTethering(qv::tethering::TetheringSettings settings, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormTethering"));
    setWindowTitle(disconnected());
    Tethering = new qv::tethering::TetheringManager(std::move(settings), this);
    Tethering->setObjectName(QStringLiteral("Tethering"));
    connect(Tethering, &qv::tethering::TetheringManager::paired, this, [this](const QString &remote) { setWindowTitle(remote); });
    connect(Tethering, &qv::tethering::TetheringManager::unpaired, this, [this] {
        setWindowTitle(Tethering->remoteProfiles().value(0, disconnected()));
    });
    connect(Tethering, &qv::tethering::TetheringManager::stringReceived, this,
            [this](const QString &, const QString &value) { ResourceReceived(value); });
    connect(Tethering, &qv::tethering::TetheringManager::streamReceived, this,
            [this](const QString &, const QByteArray &bytes) { ResourceReceived(QString::fromUtf8(bytes)); });
    g_current = this;
    registerSendFunction();
    m_script = std::make_unique<TQScript>();
    m_script->AddObject(objectName(), this);
}

TFormTethering::~TFormTethering()
{
    m_script.reset();
    Tethering->stop();
}

bool TFormTethering::BuildForm(const QString &sScript)
{
    QString path = sScript;
    if (QDir::isRelativePath(path))
        if (TDataModuleMain *dm = TDataModuleMain::instance())
            path = dm->sPath + QLatin1Char('/') + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qv::ui::Dialogs::warning(this, windowTitle(), qv::i18n::tr("No se puede leer el guion %1.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QString helper = QStringLiteral("\nfunction %1() { return ResourceReceived(''); }\n").arg(kEmptyResource);
    if (!m_script->CompileScript(sScript, QString::fromUtf8(file.readAll()) + helper))
        return false;
    try {
        m_script->ExecScript(QString(), QString());
    } catch (const qv::script::ScriptError &e) {
        qv::ui::Dialogs::warning(this, windowTitle(), e.message());
        return false;
    }
    return true;
}

QString TFormTethering::qSendString(const QString &sDescription, const QString &sValue)
{
    Tethering->sendString(sDescription, sValue);
    return {};
}

void TFormTethering::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (!Tethering->start())
        qv::ui::Dialogs::warning(this, windowTitle(), Tethering->errorString());
}

void TFormTethering::ResourceReceived(const QString &value)
{
    if (!m_script->isCompiled() || !m_script->hasFunction(QStringLiteral("ResourceReceived")))
        return;
    try {
        if (value.isEmpty())
            m_script->ExecScript(kEmptyResource, QString());
        else
            m_script->ExecScript(QStringLiteral("ResourceReceived"), value);
    } catch (const qv::script::ScriptError &e) {
        qv::ui::Dialogs::warning(this, windowTitle(), e.message());
    }
}

namespace qv::tethering {

void registerWindowClasses()
{
    ClassRegistry::registerClass<TFormTethering>();
}

void installEntryPoint()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!dm)
        return;
    dm->tetheringHandler = [](const QString &sScriptFile) {
        TFormTethering window;
        window.BuildForm(sScriptFile);
        qv::ui::Dialogs::instance().exec(&window);
    };
}

} // namespace qv::tethering
