/*
 * Checks how the rights of a user's group shape the main window: which actions, ribbon pages and
 * groups remain. Each test builds a window that is never shown, writes rights rows, logs a user in
 * and applies the rights through loginWith, then looks at the widgets. Rights refuse by explicit
 * row: an action or page without one stays available, and an action outside the rights ignores its
 * row. The last test covers the catalogue of what can be governed, which is drawn from the living
 * window.
 */
#include "../forms/base/formstestkit.h"

#include "forms/rightscatalogue.h"
#include "platform/data/query.h"
#include "platform/ui/ribbon.h"
#include "shell/formmain.h"

#include <QAction>
#include <QTest>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

// What a user's group may see of the main window after the login.
class tst_FormMainRights : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<qv::test::FormsFixture> m_f;
    std::unique_ptr<TFormMain> m_main;

    // Group 02 with the given rights, user 000002 logged in, the rights applied.
    void loginWith(const QList<std::pair<QString, bool>> &rights)
    {
        m_f->exec(u"INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"_s);
        // The object's name fills both Objeto and Texto, hence the one value bound to two places.
        for (const auto &[objeto, permitir] : rights)
            m_f->exec(u"INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES ('02', :o, :o, :p)"_s,
                      {{u"o"_s, objeto}, {u"p"_s, permitir}});
        m_f->exec(u"INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES ('000002', 'ana', 'x', '02')"_s);
        m_f->login(u"000002"_s);
        // Works from the user query that the login has filled, so the rows and the login have to
        // come first.
        m_main->ApplyRights(*m_f->dm().QueryUsuario);
    }
    // Looks a page up by object name, since its position is what the ribbon's calls take; -1 when
    // there is none.
    int tabIndex(const QString &name) const
    {
        for (int i = 0; i < m_main->dxRibbon1->tabCount(); ++i)
            if (m_main->dxRibbon1->tabName(i) == name)
                return i;
        return -1;
    }
    // Captions are searched within one page only; null when no group there has it.
    qv::ui::RibbonGroup *group(const QString &tab, const QString &caption) const
    {
        for (qv::ui::RibbonGroup *g : m_main->dxRibbon1->groups(tabIndex(tab)))
            if (g->caption() == caption)
                return g;
        return nullptr;
    }

private slots:
    void init()
    {
        m_f = std::make_unique<qv::test::FormsFixture>(u"sqlite"_s);
        m_main = std::make_unique<TFormMain>();
    }
    void cleanup()
    {
        m_main.reset();
        m_f.reset();
    }

    void rightsDecideActionsTabsAndGroups_data()
    {
        QTest::addColumn<QString>("objeto");
        QTest::addColumn<bool>("permitir");
        QTest::addColumn<bool>("actionShown");
        QTest::newRow("action refused") << u"ActionListClientes"_s << false << false;
        QTest::newRow("action allowed") << u"ActionListClientes"_s << true << true;
        // The control case: refusing one action must leave the customers action alone.
        QTest::newRow("other action refused") << u"ActionListGastos"_s << false << true;
    }
    void rightsDecideActionsTabsAndGroups()
    {
        QFETCH(QString, objeto);
        QFETCH(bool, permitir);
        QFETCH(bool, actionShown);
        loginWith({{objeto, permitir}});
        QAction *clientes = m_main->action(u"ActionListClientes"_s);
        QCOMPARE(clientes->isVisible(), actionShown);
        QCOMPARE(clientes->isEnabled(), actionShown);
        // Products stay in the sales group, so the group stays whatever happens to customers.
        QVERIFY(!group(u"dxRibbon1Tab3"_s, u"Archivos de venta"_s)->isHidden());
    }

    void aGroupWithoutVisibleItemsAndARefusedTabDisappear()
    {
        // Refusing ActionListGastos empties the Documentos group, one page is refused, one is
        // allowed, and dxRibbon1Tab2 has no row at all.
        loginWith({{u"ActionListGastos"_s, false}, {u"dxRibbon1Tab4"_s, false}, {u"dxRibbon1Tab3"_s, true}});
        QVERIFY(group(u"dxRibbon1Tab2"_s, u"Documentos"_s)->isHidden());
        QVERIFY(!group(u"dxRibbon1Tab2"_s, u"Archivos de compra"_s)->isHidden());
        QVERIFY(!m_main->dxRibbon1->isTabVisible(tabIndex(u"dxRibbon1Tab4"_s)));
        QVERIFY(m_main->dxRibbon1->isTabVisible(tabIndex(u"dxRibbon1Tab3"_s)));
        QVERIFY(m_main->dxRibbon1->isTabVisible(tabIndex(u"dxRibbon1Tab2"_s))); // no row: as designed
    }

    void actionsOutsideTheRightsAreNeverTouched()
    {
        // ActionAyuda is not governed by rights: a row naming it changes nothing.
        loginWith({{u"ActionAyuda"_s, false}});
        QVERIFY(m_main->action(u"ActionAyuda"_s)->isVisible());
        QVERIFY(!m_main->dxRibbon1->quickAccess()->isHidden());
    }

    void aGovernedActionWithoutARowStaysAvailable()
    {
        auto *command = new QAction(u"Visitas"_s, m_main.get());
        command->setObjectName(u"Visitas"_s);
        // Object name, Tag and the window as parent make this look like a user command. It has to
        // exist before loginWith applies the rights.
        command->setProperty("Tag", 1);
        loginWith({{u"ActionListClientes"_s, false}});
        QVERIFY(command->isVisible());
        QVERIFY(command->isEnabled());
    }

    void catalogueListsTheGovernedActionsAndTheTabs()
    {
        const QList<qv::forms::RightItem> items = qv::forms::rightsCatalogue();
        const auto has = [&items](const QString &objeto, bool isTab) {
            return std::any_of(items.cbegin(), items.cend(),
                               [&](const qv::forms::RightItem &i) { return i.objeto == objeto && i.isTab == isTab; });
        };
        QVERIFY(has(u"ActionListClientes"_s, false));
        QVERIFY(has(u"ActionCrearCopia"_s, false));
        QVERIFY(!has(u"ActionAyuda"_s, false));
        QVERIFY(has(u"dxRibbon1Tab6"_s, true));
        // Pages and actions share one list, told apart by isTab.
        QCOMPARE(std::count_if(items.cbegin(), items.cend(), [](const auto &i) { return i.isTab; }), 7);
        m_main.reset();
        // Without a main window there is nothing to list, so the catalogue comes back empty
        // instead of holding old entries.
        QVERIFY(qv::forms::rightsCatalogue().isEmpty());
    }
};

QTEST_MAIN(tst_FormMainRights)
#include "tst_formmainrights.moc"
