#pragma once

#include <QObject>
#include <QString>

// The central data module: created before the main window, owns the connection, the shared
// queries and the service objects, and carries the program's identity and data folder.
class TDataModuleMain : public QObject
{
    Q_OBJECT
public:
    explicit TDataModuleMain(QObject *parent = nullptr);
    ~TDataModuleMain() override;

    static TDataModuleMain *instance();

    QString sSoftware = QStringLiteral("Quorvel Cloud");
    QString sVersion = QStringLiteral("2026.1");
    QString sPath;            // data folder, without a trailing separator
    QString sLang;
    QString sWLUser;
    QString sWLPass;
    QString sIDInstalacion;
    bool bFirstTime = false;
};
