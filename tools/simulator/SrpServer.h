#ifndef TAVRIXSIM_SRPSERVER_H
#define TAVRIXSIM_SRPSERVER_H

#include <QByteArray>
#include <QString>

#include <memory>

namespace TavrixSim {

// What the server keeps of a user: the salt and the SRP verifier, never the password.
struct SrpUser
{
    QByteArray name; // UTF-8
    QByteArray salt;
    QByteArray verifier;
};

// The server's side of one SRP-6a login (RFC 5054 group by OpenSSL's id, H
// being SHA-1), with the key and proofs of the traffic-control server:
//   K  = H(bytes(S))
//   M1 = H((H(bytes(N)) xor H(bytes(g))) | user name | salt | bytes(A) | bytes(B) | K)
//   M2 = H(bytes(A) | M1 | K)
class SrpServer
{
public:
    explicit SrpServer(const QByteArray &groupId);
    ~SrpServer();
    SrpServer(const SrpServer &) = delete;
    SrpServer &operator=(const SrpServer &) = delete;

    // Whether OpenSSL knows the group.
    bool isValid() const;
    // A new user of the group with a random salt; the password is not kept.
    SrpUser createUser(const QString &name, const QString &password) const;

    // The body of the challenge (after id and step) for \a user: salt length,
    // salt, group id ended by a zero byte, B.
    QByteArray challenge(const SrpUser &user);
    // Checks the body of the client's proof (length of A, A, M1). On success
    // returns true and sets \a serverProof to M2; the key is then sharedKey().
    bool verifyClientProof(const QByteArray &body, QByteArray &serverProof);
    QByteArray sharedKey() const;

private:
    struct Exchange;
    const QByteArray m_groupId;
    std::unique_ptr<Exchange> m_exchange;
};

} // namespace TavrixSim

#endif
