#pragma once

#include <QByteArray>

namespace sollerin {

// Bytes from the system's secure generator. Without one the process stops, since nothing weaker may stand in for it.
QByteArray randomBytes(qsizetype count);

} // namespace sollerin
