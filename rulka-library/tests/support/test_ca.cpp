/*
 * Uses OpenSSL to create a P-256 key and a self-signed CA certificate, then optionally signs a
 * server certificate with that key, and writes the results as PEM files into a fresh temporary
 * folder. The constructor runs this twice, with a server certificate for the first CA and without
 * one for the second. CA keys are freed after signing and never written out, so nothing more can
 * be issued later. The folder lives as long as its TestCa object.
 */
#include "support/test_ca.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace rulka::library::testing {
namespace {

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The "hash" and "keyid:always" values are computed from these two certificates, so the
  // subject's public key must already be set.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension failed");
  // Adding stores a copy, so the extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const char* common_name, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

void make_ca(const std::filesystem::path& folder, const char* ca_name, const char* ca_file, bool with_server) {
  EVP_PKEY* ca_key = new_key();
  X509* ca = new_cert(ca_key, ca_name, 1);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  // The signature covers every field, so signing comes after the last extension.
  X509_sign(ca, ca_key, EVP_sha256());
  write_pem(folder / ca_file, ca, nullptr);
  if (with_server) {
    EVP_PKEY* key = new_key();
    X509* cert = new_cert(key, "127.0.0.1", 2);
    X509_set_issuer_name(cert, X509_get_subject_name(ca));
    add_extension(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(cert, ca, NID_ext_key_usage, "serverAuth");
    add_extension(cert, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Copies the CA's subject key identifier, which must therefore have been added before.
    add_extension(cert, ca, NID_authority_key_identifier, "keyid:always");
    X509_sign(cert, ca_key, EVP_sha256());
    write_pem(folder / "server.pem", cert, nullptr);
    write_pem(folder / "server-key.pem", nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  X509_free(ca);
  EVP_PKEY_free(ca_key);
}

}  // namespace

TestCa::TestCa() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rulka-test-ca-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the folder name is only known afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  make_ca(folder_, "Rulka Test CA", "ca.pem", true);
  make_ca(folder_, "Unrelated Test CA", "other-ca.pem", false);
}

TestCa::~TestCa() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

const TestCa& shared_test_ca() {
  static const TestCa ca;
  return ca;
}

}  // namespace rulka::library::testing
