#include "tools/tethering/tformtethering.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "platform/i18n/translate.h"
#include "platform/script/globalunit.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString disconnected()
{
    return qv::i18n::tr("Desconectado");
}

// The window whose script is running: qSendString is a function of the global unit, so it
// sends through the window whose script calls it (not merely the window made last).
QPointer<TFormTethering> g_current;

// Marks the window current for one run of its script: build, received text or control event.
class Running
{
public:
    explicit Running(TFormTethering *window)
        : m_previous(g_current)
    {
        g_current = window;
    }
    ~Running() { g_current = m_previous; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    QPointer<TFormTethering> m_previous;
};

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

// Gives every control class a Create(owner), as scripts write it: TButton.Create(FormTethering).
// A class the library already knows (TImage casts) keeps its cast and gains Create.
QString classCreators()
{
    QStringList names;
    for (const QString &name : qv::tethering::ScriptControl::classNames())
        names << QLatin1Char('\'') + name + QLatin1Char('\'');
    return QStringLiteral("(function (g, form, names) {\n"
                          "  names.forEach(function (n) {\n"
                          "    var c = g[n];\n"
                          "    if (typeof c !== 'function' && (typeof c !== 'object' || c === null)) { c = {}; g[n] = c; }\n"
                          "    c.Create = function (owner) { return form.CreateControl(n, '', owner === undefined ? null : owner); };\n"
                          "  });\n"
                          "})(this, %1, [%2]);\n")
        .arg(QStringLiteral("FormTethering"), names.join(QStringLiteral(", ")));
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
    // The script places its controls by position; what does not fit the screen scrolls.
    m_client = new QWidget;
    m_client->setObjectName(QStringLiteral("FormTetheringArea"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_client);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    resize(QSize(640, 480).boundedTo(room()));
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
    registerSendFunction();
    m_script = std::make_unique<TQScript>();
    m_script->AddObject(objectName(), this);
}

TFormTethering::~TFormTethering()
{
    // The controls go while the window is still whole (they call back into it), and nothing
    // they might signal on their way out runs a script.
    m_closing = true;
    delete m_scroll;
    m_scroll = nullptr;
    m_client = nullptr;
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
    const Running running(this);
    const QString helper = QStringLiteral("\nfunction %1() { return ResourceReceived(''); }\n").arg(kEmptyResource);
    if (!m_script->CompileScript(QStringLiteral("FormTethering"), classCreators())
        || !m_script->CompileScript(sScript, QString::fromUtf8(file.readAll()) + helper)) {
        // A script that fails before its end leaves the window empty, not half built.
        qDeleteAll(m_client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        controlsMoved();
        return false;
    }
    try {
        m_script->ExecScript(QString(), QString());
    } catch (const qv::script::ScriptError &e) {
        qv::ui::Dialogs::warning(this, windowTitle(), e.message());
        return false;
    }
    return true;
}

QObject *TFormTethering::CreateControl(const QString &sClassName, const QString &sName, QObject *pParent)
{
    QString error;
    qv::tethering::ScriptControl *control = qv::tethering::ScriptControl::create(sClassName.trimmed(), this, pParent, &error);
    if (!control) {
        fail(error);
        return nullptr;
    }
    if (!sName.trimmed().isEmpty()) {
        control->SetName(sName);
        // A name in use: the script has been told; the control does not stay half made.
        if (control->Name() != sName.trimmed()) {
            control->Free();
            return nullptr;
        }
    }
    return control;
}

QObject *TFormTethering::FindComponent(const QString &sName) const
{
    const QString name = sName.trimmed();
    if (name.isEmpty() || !m_client)
        return nullptr;
    for (qv::tethering::ScriptControl *control : m_client->findChildren<qv::tethering::ScriptControl *>())
        if (control->Name().compare(name, Qt::CaseInsensitive) == 0)
            return control;
    return nullptr;
}

QSize TFormTethering::room() const
{
    QSize limit(1366, 768);
    if (const QScreen *s = screen())
        limit = limit.boundedTo(s->availableGeometry().size());
    return limit;
}

void TFormTethering::SetWidth(int width)
{
    resize(std::clamp(width, 100, room().width()), height());
}

void TFormTethering::SetHeight(int height)
{
    resize(width(), std::clamp(height, 100, room().height()));
}

void TFormTethering::fail(const QString &message) const
{
    if (QJSEngine *engine = qjsEngine(this))
        engine->throwError(QJSValue::GenericError, message);
}

void TFormTethering::runHandler(qv::tethering::ScriptControl *sender, const QString &function)
{
    if (m_closing)
        return;
    const Running running(this);
    try {
        m_script->CallFunction(function, {QVariant::fromValue<QObject *>(sender)});
    } catch (const qv::script::ScriptError &e) {
        qv::ui::Dialogs::warning(this, windowTitle(), e.message());
    }
}

void TFormTethering::controlsMoved()
{
    if (!m_client)
        return;
    // The area is as large as what the script placed on it, so the scroll bars reach it all.
    QRect used;
    for (QWidget *w : m_client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            used |= w->geometry();
    m_client->setMinimumSize(used.isEmpty() ? QSize() : QSize(used.right() + 9, used.bottom() + 9));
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
    const Running running(this);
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
