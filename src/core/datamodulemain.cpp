#include "core/datamodulemain.h"

namespace {
TDataModuleMain *g_dataModule = nullptr;
}

TDataModuleMain::TDataModuleMain(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DataModuleMain"));
    g_dataModule = this;
}

TDataModuleMain::~TDataModuleMain()
{
    if (g_dataModule == this)
        g_dataModule = nullptr;
}

TDataModuleMain *TDataModuleMain::instance()
{
    return g_dataModule;
}
