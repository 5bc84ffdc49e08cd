#ifndef TAVRIXLINK_SRPNUMBERS_P_H
#define TAVRIXLINK_SRPNUMBERS_P_H

#include <QByteArray>

#include <openssl/bn.h>

#include <memory>

// Big numbers of an SRP exchange as owned values and as the big-endian bytes
// that travel. Header-only, so that the simulator's server side shares it
// without the library exporting it.
namespace Tavrix::SrpNumbers {

// Freed with BN_clear_free, which wipes the number first: every number of the
// exchange is treated as a secret.
using BigNumber = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;

inline BigNumber own(BIGNUM *number)
{
    return BigNumber(number, &BN_clear_free);
}

inline BigNumber fromBytes(const QByteArray &bytes)
{
    return own(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), nullptr));
}

// bytes(v): big-endian, without leading zero bytes.
inline QByteArray bytesOf(const BIGNUM *number)
{
    QByteArray bytes(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

} // namespace Tavrix::SrpNumbers

#endif
