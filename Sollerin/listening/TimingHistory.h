#pragma once

#include "Sollerin/common/Reply.h"

#include <QStringList>
#include <QUuid>

namespace sollerin {

// For each host, a small private log of comparisons between two backchannel timings. The assistant must have read the
// log as it is now before it may change it. Main thread.
class TimingHistory {
public:
    static inline const QStringList verbs = {"backchannel_history", "backchannel_compare", "backchannel_log_configure"};
    static constexpr std::size_t limit = 30;

    // Without a root the log lies in the application support folder. Nothing is made until logging is switched on.
    explicit TimingHistory(const std::optional<QString>& root = std::nullopt);

    Reply dispatch(const QString& action, const Json& params, const QString& profile,
                   const std::optional<QUuid>& pairing);

private:
    struct Log;
    // Edits the log, or says why not.
    using Change = std::function<std::optional<Refusal>(Log&)>;

    void select(const QString& fileName, const std::optional<QUuid>& pairing);
    Reply compare(const Json& row);
    Reply configure(const Json& options);
    // Reads the log under the folder's lock and, given a change, writes it back.
    Reply access(const Change& change);
    std::optional<Refusal> store(const Log& log);

    const QString folder_;
    QString selection_;
    std::optional<QUuid> owner_;
    std::int64_t revision_ = 1;
    QString session_;
    // Of the file as it was last read or written.
    std::optional<QByteArray> digest_;
};

} // namespace sollerin
