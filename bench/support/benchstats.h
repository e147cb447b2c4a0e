#pragma once

#include <QStringList>

#include <vector>

namespace qv::bench {

// The middle value; with an even count, the mean of the two middle ones. Empty gives 0.
double median(std::vector<double> values);

// Runs this benchmark's own executable with `arguments` and returns the number it prints (a time in
// ms). Starting in a fresh process is the only fair way to time a start-up: nothing is warm but the
// disk cache. Exits the benchmark with the child's error output when the child fails.
double timeInOwnProcess(const QStringList &arguments);

} // namespace qv::bench
