/*
 * Builds the in-memory key and self-signed certificate for the simulator's https port, and writes
 * the certificate out as PEM. MakeLoopbackIdentity fills a TTlsIdentity step by step. On any
 * OpenSSL failure it hands back an empty identity, with the text of OpenSSL's error queue in
 * `error`. WriteCertificatePem needs only the certificate half.
 */
#include "tlscert.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace sim {
namespace {

// Reads the earliest entry of OpenSSL's per-thread error queue, so the message names the first
// step that failed rather than a later consequence.
std::string OpenSslError(const char *what)
{
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

bool AddExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here, so the subject key identifier's "hash"
    // value is computed from this certificate's own public key.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

TTlsIdentity MakeLoopbackIdentity(std::string &error)
{
    TTlsIdentity id;
    id.key.reset(EVP_EC_gen("P-256"));
    id.cert.reset(X509_new());
    if (!id.key || !id.cert) {
        error = OpenSslError("key generation");
        // Returning a fresh empty identity lets the unique_ptrs free whatever half was made.
        return TTlsIdentity();
    }
    X509 *cert = id.cert.get();
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);

    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("vantor-operator-sim"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Self-signed and marked as its own authority, so a client can trust it as a root: the
    // certificate is its whole chain.
    if (!serialOk || X509_set_version(cert, 2) != 1 || X509_set_issuer_name(cert, name) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(cert), -3600) || !X509_gmtime_adj(X509_getm_notAfter(cert), 86400) ||
        X509_set_pubkey(cert, id.key.get()) != 1 ||
        !AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !AddExtension(cert, NID_subject_key_identifier, "hash") || X509_sign(cert, id.key.get(), EVP_sha256()) <= 0) {
        // The || chain stops at the first failing step. X509_set_pubkey comes before the subject
        // key identifier, which needs the key. X509_sign comes last, so the signature covers every
        // extension.
        error = OpenSslError("certificate");
        return TTlsIdentity();
    }
    return id;
}

bool WriteCertificatePem(const TTlsIdentity &identity, const std::string &path, std::string &error)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    const bool ok = PEM_write_X509(f, identity.cert.get()) == 1;
    // fclose runs even when the write failed, and its result counts because buffered PEM text
    // reaches the disk only when the file is closed.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed)
        error = "cannot write " + path;
    return ok && closed;
}

} // namespace sim
