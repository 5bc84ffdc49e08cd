#ifndef TAVRIXLINK_SRP_P_H
#define TAVRIXLINK_SRP_P_H

#include <QByteArray>
#include <QString>

// The client's side of the SRP-6a login, on OpenSSL's SRP and big-number
// functions: A, u, x and the premaster secret S as RFC 5054 computes them,
// the key and both proofs as the traffic-control server defines them, with H
// being SHA-1:
//   K  = H(bytes(S))
//   M1 = H((H(bytes(N)) xor H(bytes(g))) | user name | salt | bytes(A) | B as received | K)
//   M2 = H(bytes(A) | M1 | K)
namespace Tavrix::Srp {

// What the server's challenge (the login message of step 0) carries.
struct Challenge
{
    QByteArray salt;
    QByteArray groupId; // as OpenSSL names the RFC 5054 groups: "1024" ... "8192"
    QByteArray serverPublic; // B, big-endian
};

// The client's answer to a challenge, and what the rest of the login needs.
struct Answer
{
    QByteArray clientPublic; // bytes(A)
    QByteArray clientProof; // M1
    QByteArray sharedKey; // K
    QByteArray serverProof; // M2, the proof the server must send back
};

constexpr int HashSize = 20; // SHA-1
constexpr int PrivateValueBits = 256;

// Seeds OpenSSL's generator with 32 bytes of the operating system's secure
// random source; only the first call in the process does anything.
void seedRandomGenerator();

// Reads a challenge message; false when it is too short to hold its salt or
// has no zero byte ending the group id.
bool parseChallenge(const QByteArray &message, Challenge &challenge);

// Computes the answer to \a challenge for \a userName and \a password (UTF-8).
// False, with \a answer untouched, for a group OpenSSL does not know, a B that
// fails the check modulo N, or a zero u. The secret values a, x and S are
// wiped before returning.
bool answer(const Challenge &challenge, const QByteArray &userName, const QByteArray &password, Answer &answer);

// Compares two proofs without letting the time taken tell where they differ.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);

// Overwrites the bytes of \a secret when no other copy shares them, then empties it.
void wipe(QByteArray &secret);
void wipe(QString &secret);

} // namespace Tavrix::Srp

#endif
