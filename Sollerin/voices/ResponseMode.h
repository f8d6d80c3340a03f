#pragma once

#include "Sollerin/voices/LocalHost.h"
#include "platform/core/Defaults.h"

namespace sollerin {

// When a spoken question is recognised.
enum class ResponseMode { responsive, standard };

inline constexpr auto responseModeWords =
    words<ResponseMode>({{ResponseMode::responsive, "responsive"}, {ResponseMode::standard, "standard"}});

QString titleOf(ResponseMode mode);

// The host's stored mode; responsive when there is none.
ResponseMode currentResponseMode(LocalHost host, const Defaults& defaults = Defaults::standard());
void storeResponseMode(ResponseMode mode, LocalHost host, Defaults& defaults = Defaults::standard());

} // namespace sollerin
