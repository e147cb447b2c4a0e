#include "support/scripteddialogs.h"

#include "core/script/tqscript.h"
#include "tools/tethering/tformtethering.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using qv::tethering::TetheringSettings;

class tst_TFormTethering : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pairsAndExchangesTexts();
    void sendBeforePairingSendsNothing();
    void anotherSecretStaysDisconnected();
    void closedPeerGivesDisconnected();

private:
    TetheringSettings settings(const QString &text, const QByteArray &secret) const;
    std::unique_ptr<TFormTethering> window(const QString &text, const QByteArray &secret, const QString &script);

    QTemporaryDir m_dir;
    std::unique_ptr<qv::test::ScriptedDialogs> m_dialogs;
};

namespace {
// The first window's script keeps what it receives; the second answers every text.
const char *const kKeeper = "var recibido = '';\n"
                            "function ResourceReceived(s) { recibido = s; }\n";
const char *const kEcho = "var recibido = '';\n"
                          "function Main() { recibido = qSendString('prueba', 'antes de emparejar'); }\n"
                          "function ResourceReceived(s) { recibido = s; qSendString('eco', 'eco: ' + s); }\n";
} // namespace

void tst_TFormTethering::init()
{
    m_dialogs = std::make_unique<qv::test::ScriptedDialogs>();
}

void tst_TFormTethering::cleanup()
{
    m_dialogs.reset();
}

TetheringSettings tst_TFormTethering::settings(const QString &text, const QByteArray &secret) const
{
    TetheringSettings s;
    s.text = text;
    s.group = QStringLiteral("MORVANE");
    s.secret = secret;
    s.bindAddress = QHostAddress::LocalHost;
    s.discoveryPort = quint16(44000 + (QCoreApplication::applicationPid() % 2000) * 8);
    s.discoveryPorts = 4;
    s.announceTo = {QHostAddress::LocalHost};
    s.announceIntervalMs = 100;
    s.timeoutMs = 2000;
    return s;
}

std::unique_ptr<TFormTethering> tst_TFormTethering::window(const QString &text, const QByteArray &secret, const QString &script)
{
    const QString file = m_dir.filePath(text + QStringLiteral(".tet"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(script.toUtf8());
    out.close();
    auto w = std::make_unique<TFormTethering>(settings(text, secret));
    if (!w->BuildForm(file))
        return {};
    return w;
}

void tst_TFormTethering::pairsAndExchangesTexts()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kEcho));
    QVERIFY(a && b);
    QCOMPARE(a->windowTitle(), QStringLiteral("Desconectado"));
    a->show();
    b->show();
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Almacén"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(b->windowTitle(), QStringLiteral("Caja"), 5000);
    const QString text = QStringLiteral("Señal «ñ» 𝄞 😀");
    QCOMPARE(a->qSendString(QStringLiteral("texto"), text), QString());
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), text, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(a->qScript()->GetVariable(QStringLiteral("recibido")).toString(),
                              QStringLiteral("eco: ") + text, 3000);
    // A stream resource arrives as its UTF-8 text.
    QVERIFY(a->Tethering->sendStream(QStringLiteral("flujo"), QStringLiteral("Ávila, año ñ").toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(),
                              QStringLiteral("Ávila, año ñ"), 3000);
    // An empty stream is an empty text, not a call without argument.
    QVERIFY(a->Tethering->sendStream(QStringLiteral("flujo"), QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), QString(), 3000);
}

void tst_TFormTethering::sendBeforePairingSendsNothing()
{
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kEcho));
    QVERIFY(b);
    // Main ran qSendString with nobody paired: empty result, nothing sent, nothing said.
    QCOMPARE(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), QString());
    QVERIFY(b->Tethering->remoteProfiles().isEmpty());
}

void tst_TFormTethering::anotherSecretStaysDisconnected()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    auto b = window(QStringLiteral("Intruso"), "otro", QString::fromUtf8(kKeeper));
    QVERIFY(a && b);
    a->show();
    b->show();
    QTest::qWait(1500);
    QCOMPARE(a->windowTitle(), QStringLiteral("Desconectado"));
    QCOMPARE(b->windowTitle(), QStringLiteral("Desconectado"));
}

void tst_TFormTethering::closedPeerGivesDisconnected()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kKeeper));
    QVERIFY(a && b);
    a->show();
    b->show();
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Almacén"), 5000);
    b->close();
    b.reset();
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Desconectado"), 3000);
}

QTEST_MAIN(tst_TFormTethering)
#include "tst_tformtethering.moc"
