#pragma once

#include "platform/tethering/tetheringmanager.h"

#include <QDialog>

#include <memory>

class TQScript;

// An empty window whose contents and behaviour a stored ".tet" script writes: it links the
// program with other instances of the same group, sends texts with the script function
// qSendString and hands received ones to the script's ResourceReceived.
class TFormTethering : public QDialog
{
    Q_OBJECT
public:
    explicit TFormTethering(QWidget *parent = nullptr);
    TFormTethering(qv::tethering::TetheringSettings settings, QWidget *parent = nullptr);
    ~TFormTethering() override;

    // Compiles the script file (a relative name under the data folder) and runs its main block.
    // False when the file cannot be read or does not compile (the script host has said why).
    bool BuildForm(const QString &sScript);
    // Sends the text to the first paired peer; nothing when none is paired. Always "".
    QString qSendString(const QString &sDescription, const QString &sValue);

    qv::tethering::TetheringManager *Tethering = nullptr;
    TQScript *qScript() const { return m_script.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ResourceReceived(const QString &value);

    std::unique_ptr<TQScript> m_script;
    bool m_started = false;
};

namespace qv::tethering {
// The class by name for scripts and the class look-up, and the data module's ".tet" entry point.
void registerWindowClasses();
void installEntryPoint();
} // namespace qv::tethering
