#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace sollerin::bench {

// Makes the build's bundle this program's own. Call it first.
void adoptBuildBundle();

// The milliseconds that each of `count` calls took.
std::vector<double> timeEach(int count, const std::function<void()>& work);
// `fraction` 0.5 is the median.
double percentile(std::vector<double> values, double fraction);

struct Figure {
    QString name;
    double value;
    QString unit;
    // As it should be read: "at most 8".
    QString target;
    // The bare dependency's figure from the same run, in the same unit.
    std::optional<double> baseline;
};

// Prints one row of the table that scripts/bench shows.
void report(const Figure& figure);

} // namespace sollerin::bench
