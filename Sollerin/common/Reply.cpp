/*
 * Builds the two kinds of reply and tests them; a reply without "ok" counts as not succeeded.
 */
#include "Sollerin/common/Reply.h"

namespace sollerin {

Reply succeed(const Json& members)
{
    return merged(members, {{"ok", true}});
}

Reply refuse(Refusal refusal, const Json& members)
{
    return merged(members, {{"ok", false}, {"error", refusalWords.word(refusal)}});
}

bool succeeded(const Reply& reply)
{
    return boolAt(reply, "ok") == true;
}

} // namespace sollerin
