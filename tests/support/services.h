#pragma once

#include <QTest>

// A test that needs an outside peer (PostgreSQL, azurite, an SMTP server) skips when the peer
// was not started, unless QV_REQUIRE_SERVICES is set (scripts/test sets it): there a missing
// peer is a failure, never a silently skipped test.
#define QV_REQUIRE_SERVICE(available, what)                                                     \
    do {                                                                                        \
        if (!(available)) {                                                                     \
            if (qEnvironmentVariableIntValue("QV_REQUIRE_SERVICES"))                            \
                QFAIL(qPrintable(QStringLiteral("%1 is not running").arg(QStringLiteral(what)))); \
            QSKIP(qPrintable(QStringLiteral("%1 is not running").arg(QStringLiteral(what))));     \
        }                                                                                       \
    } while (false)
