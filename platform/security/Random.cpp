/*
 * Fills an array of the asked size through OpenSSL's RAND_bytes, which reports success by 1 alone.
 */
#include "platform/security/Random.h"

#include <openssl/rand.h>

namespace sollerin {

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1)
        qFatal("The secure random generator failed.");
    return bytes;
}

} // namespace sollerin
