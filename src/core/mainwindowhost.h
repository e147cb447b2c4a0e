#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

namespace qv::core {

// What the data module and the start-up work ask of the main window. The window lives in a
// library above this one, so they reach it only through this interface.
class MainWindowHost
{
public:
    virtual ~MainWindowHost() = default;

    virtual QWidget *hostWidget() = 0;
    // Applies a look by its TEMAS identifier; empty means the configuration row's Apariencia.
    virtual void ChangeStyle(const QString &sEstilo) = 0;
    // The configured background picture; false when the bytes are no JPEG picture.
    virtual bool SetBackgroundPicture(const QByteArray &jpeg) = 0;
    // True when a tab's caption is exactly sName.
    virtual bool IsWindowOpened(const QString &sName) const = 0;
    // Brings the tab captioned exactly sName to the front; false when there is none.
    virtual bool ActivateWindowByCaption(const QString &sName) = 0;
    // A tabbed child becomes a tab, a stay-on-top window is shown, a dialog is shown modally and freed.
    virtual void ShowChildOrModal(QWidget *window) = 0;
};

// The host of `widget` when it is the main window; nullptr otherwise.
inline MainWindowHost *mainWindowHost(QObject *widget)
{
    return dynamic_cast<MainWindowHost *>(widget);
}

} // namespace qv::core
