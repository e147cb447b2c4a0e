#pragma once

#include <QString>

namespace qv::ini {

// Deployment settings and outside secrets: deploy.ini beside the program, each key overridable
// by the environment variable QUORVEL_<SECTION>_<KEY> (upper case) so tests can point the
// program at local peers. QUORVEL_DEPLOY_INI names another file in place of deploy.ini.
class DeploySettings
{
public:
    static QString value(const QString &section, const QString &key, const QString &defaultValue = {});
    static QString fileName();
    static QString environmentName(const QString &section, const QString &key);
};

} // namespace qv::ini
