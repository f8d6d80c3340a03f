#pragma once

#include <QByteArray>

// Each fuzz target defines this. It must survive any input, and calls std::abort when a promise is broken.
void fuzzOne(const QByteArray& input);
