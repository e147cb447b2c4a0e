#pragma once

#include "platform/data/connection.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The backends a benchmark runs on: SQLite in a temporary folder always, PostgreSQL when the
// test cluster's QV_TEST_PG_* variables are set (scripts/pg-test-cluster start prints them).
struct BenchBackend
{
    QString name;
    std::unique_ptr<QTemporaryDir> dir;
    QString pgDatabase;
    qv::data::ConnectionParams params;
};

std::vector<BenchBackend> benchBackends();
void dropBenchBackend(BenchBackend &backend);

struct Timing
{
    double median = 0;
    double fastest = 0;   // the least disturbed run, on a machine busy with other work
};

// Milliseconds of each of several pieces of work, run in turns so that drift (caches,
// background writes) weighs on all of them alike; one warm-up round first.
inline std::vector<Timing> timeInTurns(int runs, const std::vector<std::function<void()>> &works)
{
    std::vector<std::vector<double>> times(works.size());
    for (int i = 0; i <= runs; ++i) {
        for (size_t w = 0; w < works.size(); ++w) {
            QElapsedTimer t;
            t.start();
            works[w]();
            if (i > 0)
                times[w].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::vector<Timing> timings;
    for (auto &v : times) {
        std::sort(v.begin(), v.end());
        timings.push_back({v[v.size() / 2], v.front()});
    }
    return timings;
}

// Median milliseconds of runs of work, each after setup (not timed).
inline double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
