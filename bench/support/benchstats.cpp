/*
 * Summarises timing samples, and times a start-up by running the current executable again as a
 * child that prints one number.
 */
#include "benchstats.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv::bench {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double timeInOwnProcess(const QStringList &arguments)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), arguments);
    // A child still running after 60 seconds counts as failed.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "run in its own process failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace qv::bench
