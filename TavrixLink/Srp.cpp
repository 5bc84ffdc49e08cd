// OpenSSL 3 keeps its SRP functions only as deprecated ones; this file alone
// is built with their deprecation warnings silenced.

#include "Srp_p.h"

#include "SrpNumbers_p.h"

#include <QCryptographicHash>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/srp.h>

#include <mutex>

#include <sys/random.h>

namespace Tavrix::Srp {

using namespace SrpNumbers;

namespace {

// Number of bytes taken from the operating system for the one-time seeding.
constexpr int SeedSize = 32;
constexpr int ChallengeHeaderSize = 8; // id and step
// The salt length is a single byte, so a salt holds at most 255 bytes.
constexpr int SaltLengthSize = 1;

QByteArray hash(const QByteArray &bytes)
{
    // SHA-1, so every digest here is HashSize (20) bytes.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// H(bytes(N)) xor H(bytes(g)).
QByteArray groupHash(const SRP_gN &group)
{
    QByteArray modulusHash = hash(bytesOf(group.N));
    const QByteArray generatorHash = hash(bytesOf(group.g));
    // Both digests are 20 bytes long, so the byte-wise xor covers them completely.
    for (int i = 0; i < modulusHash.size(); ++i)
        modulusHash[i] = char(modulusHash.at(i) ^ generatorHash.at(i));
    return modulusHash;
}

// The premaster secret hashed into K; S itself is wiped.
QByteArray sharedKeyOf(const BIGNUM *premasterSecret)
{
    // bytesOf drops leading zero bytes, so K is the hash of the minimal big-endian form of S.
    QByteArray secretBytes = bytesOf(premasterSecret);
    const QByteArray key = hash(secretBytes);
    wipe(secretBytes);
    return key;
}

} // namespace

void seedRandomGenerator()
{
    static std::once_flag seeded;
    // std::call_once runs the lambda once per process, even when several threads call at the same
    // time.
    std::call_once(seeded, [] {
        unsigned char seed[SeedSize];
        // Results are not checked: OpenSSL seeds itself from the system as well.
        if (getrandom(seed, sizeof seed, 0) == ssize_t(sizeof seed))
            RAND_seed(seed, sizeof seed);
        // The seed buffer is cleared whether or not getrandom filled it.
        OPENSSL_cleanse(seed, sizeof seed);
    });
}

bool parseChallenge(const QByteArray &message, Challenge &challenge)
{
    // Layout: 8 header bytes, a salt-length byte at offset 8, the salt, the group id ended by a
    // zero byte, then B up to the end. For example, a salt length of 4 puts the salt at bytes 9 to
    // 12 and starts the group id at byte 13.
    const int saltStart = ChallengeHeaderSize + SaltLengthSize;
    if (message.size() < saltStart)
        return false;
    const int saltLength = uchar(message.at(ChallengeHeaderSize));
    const int groupStart = saltStart + saltLength;
    // A salt that runs past the end fails here; a salt ending exactly at the end fails next, at
    // the zero search.
    if (groupStart > message.size())
        return false;
    const int groupEnd = message.indexOf('\0', groupStart);
    if (groupEnd < 0)
        return false;
    challenge.salt = message.mid(saltStart, saltLength);
    challenge.groupId = message.mid(groupStart, groupEnd - groupStart);
    // Everything after the zero byte is B, which may be empty.
    challenge.serverPublic = message.mid(groupEnd + 1);
    return true;
}

bool answer(const Challenge &challenge, const QByteArray &userName, const QByteArray &password, Answer &answer)
{
    // The lookup reads the group id as a zero-terminated string and fails for a name OpenSSL does
    // not know.
    const SRP_gN *group = SRP_get_default_gN(challenge.groupId.constData());
    if (!group)
        return false;
    const BigNumber a = own(BN_new());
    if (!a || !BN_rand(a.get(), PrivateValueBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY))
        return false;
    const BigNumber A = own(SRP_Calc_A(a.get(), group->N, group->g));
    const BigNumber salt = fromBytes(challenge.salt);
    const BigNumber B = fromBytes(challenge.serverPublic);
    if (!A || !salt || !B)
        return false;
    const BigNumber u = own(SRP_Calc_u(A.get(), B.get(), group->N));
    // A B that fails the check modulo N, or a zero u, ends the exchange before any secret is
    // derived from the password.
    if (!u || !SRP_Verify_B_mod_N(B.get(), group->N) || BN_is_zero(u.get()))
        return false;
    // Both strings are read up to their terminating zero, which QByteArray keeps.
    const BigNumber x = own(SRP_Calc_x(salt.get(), userName.constData(), password.constData()));
    if (!x)
        return false;
    const BigNumber S = own(SRP_Calc_client_key(group->N, B.get(), group->g, x.get(), a.get(), u.get()));
    if (!S)
        return false;

    // The fields of answer are written only after every check has passed, so a false return leaves
    // answer as the caller passed it.
    answer.sharedKey = sharedKeyOf(S.get());
    answer.clientPublic = bytesOf(A.get());
    // B goes into M1 as received rather than re-encoded, so any leading zero bytes from the server
    // stay in the hash.
    answer.clientProof = hash(groupHash(*group) + userName + challenge.salt + answer.clientPublic
        + challenge.serverPublic + answer.sharedKey);
    // M2 is the proof the server has to return to show it derived the same K.
    answer.serverProof = hash(answer.clientPublic + answer.clientProof + answer.sharedKey);
    return true;
}

// Different lengths return false at once; equal lengths always compare every byte.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    // The length of a proof is no secret; its content is.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void wipe(QByteArray &secret)
{
    // A shared buffer is only released, not overwritten, because overwriting it would alter the
    // other copies that hold the same bytes.
    if (secret.isDetached() && !secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.clear();
}

void wipe(QString &secret)
{
    // A QString stores 16-bit units, so the byte count is the length times sizeof(QChar).
    if (secret.isDetached() && !secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

} // namespace Tavrix::Srp
