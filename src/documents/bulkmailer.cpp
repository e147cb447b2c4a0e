/*
 * Sends one message per call by a route chosen once, in the constructor: the MAPI library if it is
 * enabled and loads, otherwise SMTP through TQEmail. Copy addresses, priority and read receipt are
 * also read just once, so they stay the same for the whole run. On the SMTP route, settings pass
 * through FlagsRow, which answers two columns itself and leaves the others to the configuration
 * row.
 */
#include "documents/bulkmailer.h"

#include "core/datamodulemain.h"
#include "core/services/datasethelpers.h"
#include "core/services/tqemail.h"
#include "documents/windowhelpers.h"
#include "mail/mapilibrary.h"
#include "platform/data/query.h"

#include <QCoreApplication>

namespace {

// The configuration row with the run's own priority and read receipt in place of the stored ones.
class FlagsRow : public ConfigurationRow
{
public:
    // Holds `base` by reference, so the base row must outlive this object.
    FlagsRow(ConfigurationRow &base, bool highPriority, bool readReceipt)
        : m_base(base)
        , m_highPriority(highPriority)
        , m_readReceipt(readReceipt)
    {
    }
    QVariant value(const QString &column) const override
    {
        if (column == QLatin1String("SMTPPrioridadAlta"))
            return m_highPriority;
        if (column == QLatin1String("SMTPConfirmacion"))
            return m_readReceipt;
        return m_base.value(column);
    }
    // Writes reach the stored row even for the two overlaid columns, yet value() keeps returning
    // the run's flags for those.
    bool setValue(const QString &column, const QVariant &value) override { return m_base.setValue(column, value); }
    void refresh() override { m_base.refresh(); }

private:
    ConfigurationRow &m_base;
    bool m_highPriority;
    bool m_readReceipt;
};

} // namespace

BulkMailer::BulkMailer(TDataModuleMain &dm, const Flags &flags)
{
    m_cc = dm.ConfigValue(QStringLiteral("SMTPEmailCC")).toString();
    m_bcc = dm.ConfigValue(QStringLiteral("SMTPEmailBCC")).toString();
    // An explicit false in `flags` beats a stored true; the stored value counts only when the flag
    // is unset.
    m_highPriority = flags.highPriority.value_or(dm.ConfigValue(QStringLiteral("SMTPPrioridadAlta")).toBool());
    m_readReceipt = flags.readReceipt.value_or(dm.ConfigValue(QStringLiteral("SMTPConfirmacion")).toBool());
    if (dm.ConfigValue(QStringLiteral("SMTPNativo")).toBool()) {
        auto library = std::make_unique<qv::mail::MapiLibrary>(QCoreApplication::applicationDirPath());
        if (library->loaded())
            m_library = std::move(library);
    }
    if (m_library)
        return;
    // Built in this order because each object refers to the one before it.
    m_row = std::make_unique<DataSetConfigurationRow>(dm.QueryConfiguracion);
    m_overlay = std::make_unique<FlagsRow>(*m_row, m_highPriority, m_readReceipt);
    m_smtp = std::make_unique<TQEmail>(m_overlay.get(), dm.sPath);
}

BulkMailer::~BulkMailer() = default;

bool BulkMailer::send(const QString &to, const QString &subject, const QString &body, const QString &files,
                      QString *error, bool *refused)
{
    // Cleared first so the caller never reads a stale value; on the MAPI route it stays false even
    // when sending fails.
    if (refused)
        *refused = false;
    if (m_library) {
        qv::mail::MapiMessage message{to, m_cc, m_bcc, subject, body, files, m_highPriority, m_readReceipt, false};
        const std::optional<int> result = m_library->sendEmail(message);
        // Both no result and a result of 0 count as failure.
        if (result && *result != 0)
            return true;
        if (error)
            *error = m_library->error().isEmpty() ? qv::documents::localized("El programa de correo no aceptó el mensaje.")
                                                  : m_library->error();
        return false;
    }
    if (m_smtp->SendCKEmail(to, subject, body, files, m_cc, m_bcc))
        return true;
    if (error)
        *error = m_smtp->lastError();
    if (refused)
        *refused = m_smtp->lastRecipientRefused();
    return false;
}
