// OpenSSL 3 keeps its SRP functions only as deprecated ones; this file alone
// is built with their deprecation warnings silenced.

#include "SrpServer.h"

#include <TavrixLink/SrpNumbers_p.h>

#include <QCryptographicHash>
#include <QtEndian>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/srp.h>

namespace TavrixSim {

using namespace Tavrix::SrpNumbers;

namespace {

// The private value b is drawn with 256 bits and BN_RAND_TOP_ONE sets its top bit, so b always has
// exactly 256 bits.
constexpr int PrivateValueBits = 256;
// Length of a SHA-1 digest in bytes; the client's proof M1 must be exactly this long and ends the
// proof body.
constexpr int HashSize = 20;

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

// The state of one exchange between the challenge and the client's proof.
struct SrpServer::Exchange
{
    SrpUser user;
    // Starts empty; challenge() fills it and verifyClientProof() needs it to compute the server's
    // premaster secret.
    BigNumber b = own(nullptr);
    // Kept as the exact bytes sent to the client, so that u and M1 are computed over the same B
    // the client saw.
    QByteArray serverPublic; // bytes(B)
    QByteArray sharedKey;
};

SrpServer::SrpServer(const QByteArray &groupId)
    : m_groupId(groupId)
{
}

SrpServer::~SrpServer()
{
    // Wipes the agreed key before the exchange's memory is released.
    if (m_exchange)
        OPENSSL_cleanse(m_exchange->sharedKey.data(), size_t(m_exchange->sharedKey.size()));
}

bool SrpServer::isValid() const
{
    return SRP_get_default_gN(m_groupId.constData()) != nullptr;
}

SrpUser SrpServer::createUser(const QString &name, const QString &password) const
{
    const SRP_gN *group = SRP_get_default_gN(m_groupId.constData());
    SrpUser user { name.toUtf8(), {}, {} };
    QByteArray secret = password.toUtf8();
    BIGNUM *salt = nullptr;
    BIGNUM *verifier = nullptr;
    // Without a known group, salt and verifier stay empty and the returned user carries only its
    // name.
    if (group
        && SRP_create_verifier_BN(user.name.constData(), secret.constData(), &salt, &verifier, group->N, group->g)) {
        user.salt = bytesOf(salt);
        user.verifier = bytesOf(verifier);
    }
    BN_clear_free(salt);
    BN_clear_free(verifier);
    // Only the UTF-8 copy of the password is wiped here; the salt and verifier BIGNUMs were
    // already freed with BN_clear_free, which also clears them.
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    return user;
}

QByteArray SrpServer::challenge(const SrpUser &user)
{
    const SRP_gN *group = SRP_get_default_gN(m_groupId.constData());
    // Each call replaces any earlier exchange, so only the latest challenge can be answered and
    // any earlier shared key is dropped.
    m_exchange = std::make_unique<Exchange>();
    m_exchange->user = user;
    m_exchange->b = own(BN_new());
    const BigNumber v = fromBytes(user.verifier);
    // On any failure the body is empty and serverPublic stays empty, which makes
    // verifyClientProof() refuse.
    if (!group || !m_exchange->b || !v || !BN_rand(m_exchange->b.get(), PrivateValueBits, BN_RAND_TOP_ONE, 0))
        return {};
    const BigNumber B = own(SRP_Calc_B(m_exchange->b.get(), group->N, group->g, v.get()));
    if (!B)
        return {};
    m_exchange->serverPublic = bytesOf(B.get());
    // The salt length takes one byte. Example: a 16-byte salt and group id "2048" give 1 + 16 + 4
    // + 1 + bytes(B).
    return char(user.salt.size()) + user.salt + m_groupId + '\0' + m_exchange->serverPublic;
}

bool SrpServer::verifyClientProof(const QByteArray &body, QByteArray &serverProof)
{
    const SRP_gN *group = SRP_get_default_gN(m_groupId.constData());
    if (!group || !m_exchange || m_exchange->serverPublic.isEmpty() || body.size() < 2)
        return false;
    // The first two bytes are A's length, little-endian. Example: publicSize 256 requires a body
    // of 2 + 256 + 20 = 278 bytes.
    const int publicSize = qFromLittleEndian<quint16>(body.constData());
    if (body.size() != 2 + publicSize + HashSize)
        return false;
    const QByteArray clientPublic = body.mid(2, publicSize);
    const QByteArray clientProof = body.right(HashSize);
    const BigNumber A = fromBytes(clientPublic);
    const BigNumber B = fromBytes(m_exchange->serverPublic);
    const BigNumber v = fromBytes(m_exchange->user.verifier);
    // SRP_Verify_A_mod_N rejects an A that is zero modulo N.
    if (!A || !B || !v || !SRP_Verify_A_mod_N(A.get(), group->N))
        return false;
    const BigNumber u = own(SRP_Calc_u(A.get(), B.get(), group->N));
    // A zero u is refused before the server key is computed.
    if (!u || BN_is_zero(u.get()))
        return false;
    const BigNumber S = own(SRP_Calc_server_key(A.get(), v.get(), u.get(), m_exchange->b.get(), group->N));
    if (!S)
        return false;
    QByteArray premaster = bytesOf(S.get());
    const QByteArray key = sha1(premaster);
    OPENSSL_cleanse(premaster.data(), size_t(premaster.size()));

    // groupHash is turned in place into H(bytes(N)) xor H(bytes(g)), byte by byte.
    QByteArray groupHash = sha1(bytesOf(group->N));
    const QByteArray generatorHash = sha1(bytesOf(group->g));
    for (int i = 0; i < HashSize; ++i)
        groupHash[i] = char(groupHash.at(i) ^ generatorHash.at(i));
    const QByteArray expected = sha1(
        groupHash + m_exchange->user.name + m_exchange->user.salt + bytesOf(A.get()) + m_exchange->serverPublic + key);
    // CRYPTO_memcmp compares in time that does not depend on where the bytes differ.
    if (CRYPTO_memcmp(expected.constData(), clientProof.constData(), HashSize) != 0)
        return false;
    // The key is stored only after the proof matched, so sharedKey() stays empty for an exchange
    // that has not succeeded.
    m_exchange->sharedKey = key;
    serverProof = sha1(bytesOf(A.get()) + clientProof + key);
    return true;
}

QByteArray SrpServer::sharedKey() const
{
    return m_exchange ? m_exchange->sharedKey : QByteArray();
}

} // namespace TavrixSim
