#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// A provider's error in words from fixed lists. Anything else that the worker reports becomes "unknown", so that no
// text of the provider's reaches the user or the assistant.
struct ProviderError {
    QString label;
    QString code;
    QString parameter;

    // None unless the worker's "error" message has a detail.
    static std::optional<ProviderError> vetted(const Json& message);

    Json fields() const { return {{"detail", label}, {"errorCode", code}, {"errorParam", parameter}}; }
};

} // namespace sollerin
