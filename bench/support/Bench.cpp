/*
 * Times work in milliseconds, picks a percentile from the times and prints figures as rows of a
 * Markdown table.
 */
#include "bench/support/Bench.h"

#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"

#include <QDir>
#include <algorithm>
#include <cstdio>

namespace sollerin::bench {

void adoptBuildBundle()
{
    Bundle::adopt(QDir::cleanPath(executablePath() + "/../../../Sollerin.app"));
}

std::vector<double> timeEach(int count, const std::function<void()>& work)
{
    std::vector<double> milliseconds;
    for (int index = 0; index < count; ++index) {
        const double start = uptime();
        work();
        milliseconds.push_back((uptime() - start) * 1000);
    }
    return milliseconds;
}

double percentile(std::vector<double> values, double fraction)
{
    // Besides having no percentile, an empty list would make the unsigned size() - 1 wrap round.
    if (values.empty())
        return NAN;
    std::ranges::sort(values);
    // The nearest rank is taken, without interpolation: for 20 values the median is at 0.5 * 19 =
    // 9.5, rounded to index 10.
    return values[static_cast<std::size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)))];
}

void report(const Figure& figure)
{
    const auto withUnit = [&](double value) { return QString::number(value, 'f', 2) + ' ' + figure.unit; };
    std::printf("| %-62s | %16s | %-22s | %14s |\n", qUtf8Printable(figure.name),
                qUtf8Printable(withUnit(figure.value)), qUtf8Printable(figure.target),
                qUtf8Printable(figure.baseline ? withUnit(*figure.baseline) : QString()));
    // Each row appears at once, even when the output is a pipe and the next figure takes minutes.
    std::fflush(stdout);
}

} // namespace sollerin::bench
