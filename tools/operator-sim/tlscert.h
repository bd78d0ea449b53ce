#pragma once
// A certificate made at run time for the simulator's https port: a fresh P-256 key and a
// self-signed certificate for 127.0.0.1 and localhost, valid for a day. The key never leaves
// memory; the certificate is written as PEM so that a client can be told to trust it.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace sim {

struct TTlsIdentity {
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

// Nullopt-like: an empty identity with `error` set on failure.
TTlsIdentity MakeLoopbackIdentity(std::string &error);
// Writes the certificate (not the key) as PEM; false with `error` set on failure.
bool WriteCertificatePem(const TTlsIdentity &identity, const std::string &path, std::string &error);

} // namespace sim
