#pragma once

#include "platform/tethering/tetheringmanager.h"
#include "tools/tethering/scriptcontrols.h"

#include <QDialog>

#include <memory>

class QScrollArea;
class TQScript;

// An empty window whose contents and behaviour a stored ".tet" script writes: it links the
// program with other instances of the same group, sends texts with the script function
// qSendString and hands received ones to the script's ResourceReceived. The script builds its
// controls on the window (TButton.Create(FormTethering), or FormTethering.CreateControl) and
// attaches its functions to their events.
class TFormTethering : public QDialog, public qv::tethering::ScriptControlHost
{
    Q_OBJECT
    // The window's size as the script sets it; never beyond the screen.
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)
public:
    explicit TFormTethering(QWidget *parent = nullptr);
    TFormTethering(qv::tethering::TetheringSettings settings, QWidget *parent = nullptr);
    ~TFormTethering() override;

    // Compiles the script file (a relative name under the data folder) and runs its main block.
    // False when the file cannot be read or does not compile (the script host has said why).
    bool BuildForm(const QString &sScript);
    // Sends the text to the first paired peer; nothing when none is paired. Always "".
    QString qSendString(const QString &sDescription, const QString &sValue);

    // A control of that class (TLabel, TButton, TEdit, ...) named sName on the window or on a
    // panel of it; an unknown class, a name in use or a parent that holds no controls fail the
    // script with the reason.
    Q_INVOKABLE QObject *CreateControl(const QString &sClassName, const QString &sName = QString(), QObject *pParent = nullptr);
    // The control of that name (case ignored), or null.
    Q_INVOKABLE QObject *FindComponent(const QString &sName) const;
    void SetWidth(int width);
    void SetHeight(int height);

    qv::tethering::TetheringManager *Tethering = nullptr;
    TQScript *qScript() const { return m_script.get(); }

    QWidget *clientArea() override { return m_client; }
    void runHandler(qv::tethering::ScriptControl *sender, const QString &function) override;
    void controlsMoved() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ResourceReceived(const QString &value);

    void fail(const QString &message) const;
    // The size the window may take on this screen.
    QSize room() const;

    std::unique_ptr<TQScript> m_script;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_client = nullptr;
    bool m_started = false;
    bool m_closing = false;
};

namespace qv::tethering {
// The class by name for scripts and the class look-up, and the data module's ".tet" entry point.
void registerWindowClasses();
void installEntryPoint();
} // namespace qv::tethering
